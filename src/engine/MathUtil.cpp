#include "engine/MathUtil.h"

#include <cmath>

namespace Mirvel::Engine::Math {

float WrapDegrees(float d) {
  // fmod is exact, so within one turn it would return d itself.
  float r = d > -360.0f && d < 360.0f ? d : std::fmod(d, 360.0f);
  if (r < 0) r += 360.0f;
  // fmod of a tiny negative number can round up to exactly 360.
  if (r >= 360.0f) r = 0.0f;
  return r;
}

glm::quat EulerToQuat(const glm::vec3& deg) {
  const glm::vec3 r = glm::radians(deg);
  const glm::quat qx = glm::angleAxis(r.x, glm::vec3(1, 0, 0));
  const glm::quat qy = glm::angleAxis(r.y, glm::vec3(0, 1, 0));
  const glm::quat qz = glm::angleAxis(r.z, glm::vec3(0, 0, 1));
  return qy * qx * qz;
}

glm::vec3 QuatToEulerRadians(const glm::quat& q) {
  const glm::mat3 m = glm::mat3_cast(glm::normalize(q));
  // m[col][row]; R = Ry * Rx * Rz gives row1,col2 = -sin(x).
  const float m12 = m[2][1];
  const float x = std::asin(glm::clamp(-m12, -1.0f, 1.0f));
  if (std::abs(m12) < 0.9999f) return {x, std::atan2(m[2][0], m[2][2]), std::atan2(m[0][1], m[1][1])};
  // Looking straight up or down: put the whole turn into y.
  return {x, std::atan2(-m[0][2], m[0][0]), 0.0f};
}

glm::vec3 QuatToEuler(const glm::quat& q) {
  const glm::vec3 r = QuatToEulerRadians(q);
  return {WrapDegrees(glm::degrees(r.x)), WrapDegrees(glm::degrees(r.y)), WrapDegrees(glm::degrees(r.z))};
}

float AngleBetween(const glm::quat& a, const glm::quat& b) {
  const float d = std::abs(glm::dot(glm::normalize(a), glm::normalize(b)));
  return glm::degrees(2.0f * std::acos(glm::clamp(d, 0.0f, 1.0f)));
}

}  // namespace Mirvel::Engine::Math
