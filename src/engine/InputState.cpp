/*
 * Clears one-frame input when a frame starts; unfinished touches and the mouse position carry
 * over.
 */
#include "engine/InputState.h"

#include <algorithm>

namespace Mirvel::Engine {

void InputState::BeginFrame() {
  scrollDelta_ = glm::vec2(0.0f);
  std::erase_if(touches_, [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; });
}

}  // namespace Mirvel::Engine
