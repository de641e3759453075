// CloudAnchorDrawing: where the calibration manager draws a station's cloud
// anchors for editors (every frame while the edit toolbar is shown, AR is on
// and the station is calibrated): the main anchor at the content origin, each
// additional one at the origin plus its offsetToMain in the origin's frame,
// turned by the origin's yaw plus its angleOffsetY. The main anchor is drawn
// at full size and alpha, the others at half of each, so any anchor mesh
// shows at about a metre (main) or half a metre (others).
// The render model draws nothing; the instances are what one instanced draw
// of the anchor mesh would be given. Thread rules: plain values, any thread.
#pragma once

#include <memory>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace Mirvel::Data {
class StationRecord;
}

namespace Mirvel::ARCalibration {

struct CloudAnchorInstance {
  glm::mat4 matrix{1.0f};
  glm::vec4 baseColor{1.0f};  // "_BaseColor"
};

// Nothing without a main anchor. An absent additional list is made empty (as
// the record would be read back); entries without an offsetToMain, and empty
// entries, are not drawn. `meshLargestEdge` is the anchor mesh's largest
// bounds edge (none or zero: taken as 1).
std::vector<CloudAnchorInstance> CloudAnchorInstances(const glm::vec3& originPosition, const glm::quat& originRotation,
                                                      Data::StationRecord& station, float meshLargestEdge);

}  // namespace Mirvel::ARCalibration
