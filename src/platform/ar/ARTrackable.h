// ARTrackable: what the framework tracks in the real world (a plane, a
// picture, an anchor), as a component on its own node under the session
// origin's trackables node. The node's local pose is the session-space pose,
// so its world pose follows the session origin.
//
// Made, updated and removed by its manager only; others read it. Keep
// Weak<ARPlane>() (or the id) beyond the current call: a trackable's node is
// destroyed when the framework stops tracking it, unless destroyOnRemoval was
// switched off, in which case it stays with the tracking state None.
// Thread rules: main thread only.
#pragma once

#include "engine/Component.h"
#include "platform/ar/ARTypes.h"

namespace Mirvel::Platform::AR {

class ARTrackable : public Engine::Component {
 public:
  TrackableId Id() const { return id_; }
  TrackingState GetTrackingState() const { return trackingState_; }
  // Added but not confirmed by the device yet: its pose is not to be trusted.
  bool Pending() const { return pending_; }
  // Whether the framework destroys this node when it stops tracking it.
  bool destroyOnRemoval = true;
  Pose SessionPose() const;
  Pose WorldPose() const;

 protected:
  void SetSessionPose(const Pose& pose);

 private:
  friend class ARTrackableManager;
  friend class ARPlaneManager;
  friend class ARTrackedImageManager;
  friend class ARAnchorManager;

  TrackableId id_ = kInvalidTrackableId;
  TrackingState trackingState_ = TrackingState::None;
  bool pending_ = false;
};

}  // namespace Mirvel::Platform::AR
