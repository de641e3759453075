/*
 * Answers containment queries in plane space and takes in new plane data through Apply, which
 * derives the bounding rectangle that ContainsInBounds relies on.
 */
#include "platform/ar/ARPlane.h"

#include <algorithm>
#include <utility>

#include "engine/Node.h"

namespace Mirvel::Platform::AR {

glm::vec3 ARPlane::Center() const { return GetNode().Position(); }

glm::vec3 ARPlane::Normal() const { return GetNode().Up(); }

bool ARPlane::ContainsInPolygon(glm::vec2 p) const { return BoundaryContains(boundary_, p); }

bool ARPlane::ContainsInBounds(glm::vec2 p) const {
  if (boundary_.empty()) return false;
  const glm::vec2 d = glm::abs(p - boundsCentre_);
  return d.x <= extents_.x && d.y <= extents_.y;
}

void ARPlane::Apply(const Pose& sessionPose, std::vector<glm::vec2> boundary, PlaneClassification classification) {
  SetSessionPose(sessionPose);
  alignment_ = AlignmentOfNormal(sessionPose.Up());
  classification_ = classification;
  // Compared before the move replaces the old boundary; the event waits until the bounds match the
  // new one.
  const bool boundaryChanged = boundary != boundary_;
  boundary_ = std::move(boundary);
  glm::vec2 lo(0.0f), hi(0.0f);
  if (!boundary_.empty()) {
    // Starting from a real point keeps the origin out: x from 2 to 4 gives extent 1, centre 3.
    lo = hi = boundary_.front();
    for (const glm::vec2& p : boundary_) {
      lo = glm::min(lo, p);
      hi = glm::max(hi, p);
    }
  }
  extents_ = (hi - lo) * 0.5f;
  boundsCentre_ = (hi + lo) * 0.5f;
  if (boundaryChanged) OnBoundaryChanged.Raise(*this);
}

}  // namespace Mirvel::Platform::AR
