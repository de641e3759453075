// AnchorPose: the geospatial pose of a station's anchor, written by the
// geospatial calibration. `eunRotation` is a rotation in the east-up-north
// frame. A new pose is not valid.
//
// Owner: held by value in its StationRecord. Thread rules: main thread.
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace Mirvel::Data {

struct AnchorPose {
  bool isValid = false;
  double latitude = 0.0;
  double longitude = 0.0;
  double altitude = 0.0;
  double heading = 0.0;
  glm::quat eunRotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);  // w first: the identity

  bool operator==(const AnchorPose&) const = default;
};

}  // namespace Mirvel::Data
