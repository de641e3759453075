// The tap that the kit's tap components answer: a finger lifted within
// kTapSeconds and kTapPixels of where it went down, not cancelled and not
// started over the UI; and the nearest collider a tap's ray meets from the
// AR camera (trigger volumes let it through). Thread rules: main thread only.
#pragma once

#include <cstdint>
#include <optional>

#include <glm/glm.hpp>

namespace Mirvel::Engine {
class Collider;
class Node;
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

}  // namespace Mirvel::Content::Kit
