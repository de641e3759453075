/*
 * Turns a station record into one transform and colour per drawable anchor, working only from the
 * content origin's pose and the stored offsets. Both kinds of anchor go through one list with the
 * main anchor at index 0, so the index alone decides which placement, size and alpha an entry
 * gets.
 */
#include "ar/calibration/CloudAnchorDrawing.h"

#include <glm/gtc/matrix_transform.hpp>

#include "data/CloudAnchorRecord.h"
#include "data/StationRecord.h"
#include "engine/MathUtil.h"

namespace Mirvel::ARCalibration {

std::vector<CloudAnchorInstance> CloudAnchorInstances(const glm::vec3& originPosition, const glm::quat& originRotation,
                                                      Data::StationRecord& station, float meshLargestEdge) {
  std::vector<CloudAnchorInstance> out;
  if (!station.mainCloudAnchor) return out;
  // Dividing by the largest edge makes the drawn size independent of the mesh: an edge of 2 gives
  // scale 0.5 for the main anchor and 0.25 for the others.
  const float s = meshLargestEdge > 0.0f ? meshLargestEdge : 1.0f;
  const float originYaw = Engine::Math::QuatToEuler(originRotation).y;
  std::vector<std::shared_ptr<Data::CloudAnchorRecord>> anchors{station.mainCloudAnchor};
  anchors.insert(anchors.end(), station.additionalCloudAnchors.begin(), station.additionalCloudAnchors.end());
  for (std::size_t i = 0; i < anchors.size(); ++i) {
    const auto& anchor = anchors[i];
    // The main anchor's record carries no offset of its own; it is drawn all the same.
    if (!anchor || (i > 0 && !anchor->offsetToMain)) continue;
    glm::vec3 position = originPosition;
    glm::quat rotation = originRotation;
    float scale = 1.0f / s;
    glm::vec4 color(1.0f, 1.0f, 1.0f, 1.0f);
    if (i > 0) {
      const Data::PoseRecord& to = *anchor->offsetToMain;
      position = originPosition + originRotation * glm::vec3(to.x, to.y, to.z);
      const float angle = anchor->offsetFromMain ? anchor->offsetFromMain->angleOffsetY : 0.0f;
      // Built from yaw alone, so pitch or roll in the origin's rotation moves the offset position
      // above but doesn't tilt the mesh.
      rotation = glm::angleAxis(glm::radians(originYaw + angle), glm::vec3(0, 1, 0));
      scale = 0.5f / s;
      color.a = 0.5f;
    }
    CloudAnchorInstance instance;
    instance.matrix = glm::translate(glm::mat4(1.0f), position) * glm::mat4_cast(rotation) *
                      glm::scale(glm::mat4(1.0f), glm::vec3(scale));
    instance.baseColor = color;
    out.push_back(instance);
  }
  return out;
}

}  // namespace Mirvel::ARCalibration
