// PoseMemo: a node's world position or matrix, or a rectangle's world corners, kept
// for as long as the node's world pose stamp (and the rectangle) stay the
// same. For per-frame code that reads the same pose every frame of an idle
// screen: the stamp costs a walk up the parents, the matrix chain it saves
// costs a matrix product per parent.
//
// Holds no pointer to the node, only its id (never reused), so asking about
// another node measures again. Owner: the component that reads.
// Thread rules: main thread only.
#pragma once

#include <array>
#include <cstdint>

#include <glm/glm.hpp>

#include "engine/Rect.h"

namespace Mirvel::Engine {

class Node;
class RectTransform;

class PoseMemo {
 public:
  const glm::vec3& Position(const Node& node);
  // Node::LocalToWorldMatrix of `node`.
  const glm::mat4& LocalToWorld(const Node& node);
  // RectTransform::GetWorldCorners of `rect`.
  const std::array<glm::vec3, 4>& WorldCorners(const RectTransform& rect);
  // Forget what was kept (the next question measures again).
  void Reset() { positionStamp_ = matrixStamp_ = cornersStamp_ = 0; }

 private:
  std::uint64_t positionNode_ = 0, cornersNode_ = 0;
  std::uint64_t positionStamp_ = 0;
  glm::vec3 position_{0.0f};
  std::uint64_t matrixNode_ = 0, matrixStamp_ = 0;
  glm::mat4 matrix_{1.0f};
  std::uint64_t cornersStamp_ = 0;
  Engine::Rect cornersRect_{};
  std::array<glm::vec3, 4> corners_{};
};

}  // namespace Mirvel::Engine
