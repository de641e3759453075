// ARAnchor: a pose the app asked the framework to keep fixed to the real
// world, free or attached to a plane (then it moves with the plane and goes
// when the plane goes). Pending from AddAnchor until the anchor manager's
// next update confirms it.
// Thread rules: main thread only.
#pragma once

#include "engine/WeakPtr.h"
#include "platform/ar/ARPlane.h"
#include "platform/ar/ARTrackable.h"

namespace Mirvel::Platform::AR {

class ARAnchor : public ARTrackable {
 public:
  // The plane it is attached to; none for a free anchor or once the plane went.
  ARPlane* AttachedPlane() const { return plane_.Get(); }
  TrackableId AttachedPlaneId() const { return planeId_; }

 private:
  friend class ARAnchorManager;
  Engine::WeakPtr<ARPlane> plane_;
  TrackableId planeId_ = kInvalidTrackableId;
  Pose offsetFromPlane_;
  bool removing_ = false;
};

}  // namespace Mirvel::Platform::AR
