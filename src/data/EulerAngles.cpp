#include "data/EulerAngles.h"

#include <cmath>

#include "engine/MathUtil.h"

namespace Mirvel::Data::EulerAngles {

namespace {

constexpr float kRadToDeg = 57.29578f;

float MakePositive(float degrees) {
  if (degrees < -0.005729578f) degrees += 360.0f;
  if (degrees > 359.994263f) degrees -= 360.0f;
  // asin(-0) is -0; a turn of nothing is written as 0.0, never -0.0.
  if (degrees == 0.0f) degrees = 0.0f;
  return degrees;
}

}  // namespace

glm::vec3 FromRotation(const glm::quat& rotation) {
  // The engine's decomposition, wrapped by the records' own rule instead of a
  // plain modulo.
  const glm::vec3 r = Engine::Math::QuatToEulerRadians(rotation);
  return {MakePositive(r.x * kRadToDeg), MakePositive(r.y * kRadToDeg), MakePositive(r.z * kRadToDeg)};
}

glm::quat ToRotation(const glm::vec3& degrees) { return Engine::Math::EulerToQuat(degrees); }

}  // namespace Mirvel::Data::EulerAngles
