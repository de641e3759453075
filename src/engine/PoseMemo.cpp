/*
 * Each getter compares the node's id and current pose stamp with those of its last measurement and
 * measures again only when one differs. The three caches are independent, and a returned reference
 * shows the new value after a later re-measure.
 */
#include "engine/PoseMemo.h"

#include "engine/Node.h"
#include "engine/RectTransform.h"

namespace Mirvel::Engine {

// Stamps start at 1 for every node, so 0 never matches.
const glm::vec3& PoseMemo::Position(const Node& node) {
  const std::uint64_t stamp = node.WorldPoseStamp();
  if (stamp != positionStamp_ || node.Id() != positionNode_) {
    position_ = node.Position();
    positionStamp_ = stamp;
    positionNode_ = node.Id();
  }
  return position_;
}

const glm::mat4& PoseMemo::LocalToWorld(const Node& node) {
  const std::uint64_t stamp = node.WorldPoseStamp();
  if (stamp != matrixStamp_ || node.Id() != matrixNode_) {
    matrix_ = node.LocalToWorldMatrix();
    matrixStamp_ = stamp;
    matrixNode_ = node.Id();
  }
  return matrix_;
}

const std::array<glm::vec3, 4>& PoseMemo::WorldCorners(const RectTransform& rect) {
  const std::uint64_t stamp = rect.GetNode().WorldPoseStamp();
  // The rectangle is compared too, so a changed rectangle is measured again even under an
  // unchanged stamp.
  const Engine::Rect r = rect.Rect();
  if (stamp != cornersStamp_ || rect.GetNode().Id() != cornersNode_ || !(r == cornersRect_)) {
    corners_ = rect.GetWorldCorners();
    cornersStamp_ = stamp;
    cornersNode_ = rect.GetNode().Id();
    cornersRect_ = r;
  }
  return corners_;
}

}  // namespace Mirvel::Engine
