// The tap that the kit's tap components answer: a finger lifted within
// kTapSeconds and kTapPixels of where it went down, not cancelled and not
// started over the UI; and the nearest collider a tap's ray meets from the
// AR camera (trigger volumes let it through). Thread rules: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <glm/glm.hpp>

#include "engine/Event.h"

namespace Mirvel::Engine {
class Collider;
class Node;
class World;
}  // namespace Mirvel::Engine
namespace Mirvel::Platform::Gestures {
struct Finger;
}

namespace Mirvel::Content::Kit {

inline constexpr double kTapSeconds = 0.5;
inline constexpr float kTapPixels = 20.0f;

bool IsTap(const Platform::Gestures::Finger& finger);

struct TapHit {
  Engine::Collider* collider = nullptr;
  glm::vec3 point{0.0f};
};
// Nothing without a camera on `cameraNode` or when the ray meets nothing.
std::optional<TapHit> NearestTapHit(Engine::Node* cameraNode, glm::vec2 screenPosition, float maxDistance,
                                    std::uint32_t layerMask);

// (Re)subscribes `onFingerUp` to every finger lift and, with
// `followEditMode`, `onEditModeChange` to the edit toolbar showing and
// hiding (and calls it once now, so the component starts with the current mode).
void ListenForTaps(Engine::World& world, bool followEditMode,
                   std::function<void(const Platform::Gestures::Finger&)> onFingerUp,
                   const std::function<void()>& onEditModeChange, Engine::EventToken& tapToken,
                   Engine::EventToken& editToken, Engine::EventToken& hideToken);

}  // namespace Mirvel::Content::Kit
