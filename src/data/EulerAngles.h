// Euler angles of the tour records: degrees, the engine's order (about z,
// then x, then y), each brought into 0..360 the way the stored orientations
// and the database's `eulerAngles` members expect: a raw angle below
// -0.005729578 degrees gets 360 added, one above 359.994263 gets 360
// subtracted, so a hair below zero stays a hair below zero instead of
// turning into 359.99999.
//
// Owner: none (free functions). Thread rules: any thread.
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace Mirvel::Data::EulerAngles {

// The rotation's angles; a zero quaternion reads as no rotation.
glm::vec3 FromRotation(const glm::quat& rotation);
// The rotation made from angles in degrees (any range).
glm::quat ToRotation(const glm::vec3& degrees);

}  // namespace Mirvel::Data::EulerAngles
