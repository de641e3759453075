/*
 * Pose inversion, state names and the plane geometry tests behind the AR value types; nothing here
 * keeps state.
 */
#include "platform/ar/ARTypes.h"

#include <cmath>

namespace Mirvel::Platform::AR {

Pose Pose::Inverse() const {
  // The conjugate equals the inverse only for a unit quaternion, so rotation must be normalized.
  const glm::quat inv = glm::conjugate(rotation);
  return {-(inv * position), inv};
}

const char* ToString(ARSessionState state) {
  switch (state) {
    case ARSessionState::None: return "None";
    case ARSessionState::Unsupported: return "Unsupported";
    case ARSessionState::CheckingAvailability: return "CheckingAvailability";
    case ARSessionState::NeedsInstall: return "NeedsInstall";
    case ARSessionState::Installing: return "Installing";
    case ARSessionState::Ready: return "Ready";
    case ARSessionState::SessionInitializing: return "SessionInitializing";
    case ARSessionState::SessionTracking: return "SessionTracking";
  }
  return "Unknown";
}

bool IsHorizontal(PlaneAlignment alignment) {
  return alignment == PlaneAlignment::HorizontalUp || alignment == PlaneAlignment::HorizontalDown;
}

PlaneAlignment AlignmentOfNormal(const glm::vec3& normal) {
  const float length = glm::length(normal);
  // Too short to have a direction, and dividing by it below would blow up.
  if (length < 1e-6f) return PlaneAlignment::None;
  const float y = normal.y / length;
  // cos 10 degrees and sin 10 degrees.
  constexpr float kAligned = 0.9848f;
  constexpr float kLevel = 0.1737f;
  if (y >= kAligned) return PlaneAlignment::HorizontalUp;
  if (y <= -kAligned) return PlaneAlignment::HorizontalDown;
  if (std::fabs(y) <= kLevel) return PlaneAlignment::Vertical;
  return PlaneAlignment::NotAxisAligned;
}

// Casts a ray towards +X and flips at each edge crossed. In the square from (0, 0) to (2, 2),
// point (1, 1) has edges at x = 0 and x = 2 on its level; only the second lies ahead, so one flip
// gives inside.
bool BoundaryContains(const std::vector<glm::vec2>& boundary, glm::vec2 p) {
  bool inside = false;
  const std::size_t n = boundary.size();
  // For an empty boundary n - 1 wraps round, but the loop never runs and the answer is false.
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const glm::vec2 a = boundary[i];
    const glm::vec2 b = boundary[j];
    // The first test must stay first: it rejects horizontal edges, for which the division would be
    // by zero.
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}

}  // namespace Mirvel::Platform::AR
