// ARPlane: a detected flat surface: its pose (centre, +Y the normal), its
// alignment and classification, and its boundary polygon in plane space
// (a point (x, y) lies at (x, 0, y) in the plane's frame).
//
// Made and updated by ARPlaneManager; OnBoundaryChanged is raised after the
// boundary changed, before the manager reports the update.
// Thread rules: main thread only.
#pragma once

#include <vector>

#include "engine/Event.h"
#include "platform/ar/ARTrackable.h"

namespace Mirvel::Platform::AR {

class ARPlane : public ARTrackable {
 public:
  PlaneAlignment Alignment() const { return alignment_; }
  PlaneClassification Classification() const { return classification_; }
  const std::vector<glm::vec2>& Boundary() const { return boundary_; }
  // Half the size of the boundary's rectangle, and its centre, in plane space.
  glm::vec2 Extents() const { return extents_; }
  glm::vec2 BoundsCentre() const { return boundsCentre_; }
  glm::vec2 Size() const { return extents_ * 2.0f; }
  // World space.
  glm::vec3 Center() const;
  glm::vec3 Normal() const;
  // The plane this one was merged into; none until it was.
  TrackableId SubsumedBy() const { return subsumedBy_; }

  // Plane-space point: inside the polygon, inside its rectangle.
  bool ContainsInPolygon(glm::vec2 planePoint) const;
  bool ContainsInBounds(glm::vec2 planePoint) const;

  Engine::Event<ARPlane&> OnBoundaryChanged;

 private:
  friend class ARPlaneManager;
  void Apply(const Pose& sessionPose, std::vector<glm::vec2> boundary, PlaneClassification classification);

  PlaneAlignment alignment_ = PlaneAlignment::None;
  PlaneClassification classification_ = PlaneClassification::None;
  std::vector<glm::vec2> boundary_;
  glm::vec2 extents_{0.0f};
  glm::vec2 boundsCentre_{0.0f};
  TrackableId subsumedBy_ = kInvalidTrackableId;
};

}  // namespace Mirvel::Platform::AR
