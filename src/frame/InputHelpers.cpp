/*
 * Reads pointer position and wheel from an input state; the overloads without one use the current
 * world's, or give zero when there is no world.
 */
#include "frame/InputHelpers.h"

#include "engine/InputState.h"
#include "engine/World.h"

namespace Mirvel::Helpers {

glm::vec2 InputHelpers::GetMouseOrTouchPosition() {
  Engine::World* world = Engine::World::Current();
  return world ? GetMouseOrTouchPosition(world->Service<Engine::InputState>()) : glm::vec2(0.0f);
}

glm::vec2 InputHelpers::GetMouseOrTouchPosition(const Engine::InputState& input) {
  return input.TouchCount() > 0 ? input.GetTouch(0).position : input.MousePosition();
}

float InputHelpers::GetMouseScrollDelta() {
  Engine::World* world = Engine::World::Current();
  return world ? GetMouseScrollDelta(world->Service<Engine::InputState>()) : 0.0f;
}

float InputHelpers::GetMouseScrollDelta(const Engine::InputState& input) {
  // The raw units are scaled down, so 100 becomes 0.5; the sign is kept.
  return input.MousePresent() ? input.MouseScrollDelta().y / kWheelUnitsPerStep : 0.0f;
}

}  // namespace Mirvel::Helpers
