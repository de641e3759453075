// Angle helpers. Euler angles are degrees, applied in the app's order:
// Z first, then X, then Y (q = qY * qX * qZ); read back in 0..360.
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace Mirvel::Engine::Math {

glm::quat EulerToQuat(const glm::vec3& degrees);
glm::vec3 QuatToEuler(const glm::quat& q);
// The same decomposition in radians, each angle in -pi..pi, for callers
// that wrap angles by their own rule.
glm::vec3 QuatToEulerRadians(const glm::quat& q);
// Wraps an angle in degrees to 0..360.
float WrapDegrees(float degrees);
// Angle between two rotations, degrees in 0..180.
float AngleBetween(const glm::quat& a, const glm::quat& b);

}  // namespace Mirvel::Engine::Math
