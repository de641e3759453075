// ARAnchorManager: anchors the app places. AddAnchor and AttachAnchor make a
// pending anchor at once; the next update confirms it (added) while the
// session tracks. Free anchors go Limited while tracking is lost and back to
// Tracking after (updated on each change); attached anchors move with their
// plane (updated when they move) and are removed when the plane goes.
// TryRemoveAnchor reports the removal at the next update.
// See ARTrackableManager for the node and removal rules.
// Thread rules: main thread only.
#pragma once

#include <map>
#include <vector>

#include "engine/Event.h"
#include "engine/WeakPtr.h"
#include "platform/ar/ARAnchor.h"
#include "platform/ar/ARTrackableManager.h"

namespace Mirvel::Platform::AR {

struct ARAnchorsChangedEventArgs {
  std::vector<ARAnchor*> added;
  std::vector<ARAnchor*> updated;
  std::vector<ARAnchor*> removed;
};

class ARAnchorManager : public ARTrackableManager {
 public:
  // A pending anchor at a world pose; none unless the manager is enabled in
  // a rig and the session tracks.
  ARAnchor* AddAnchor(const Pose& worldPose);
  // The same, kept on `plane` (at the pose given, relative to the plane from then on).
  ARAnchor* AttachAnchor(ARPlane& plane, const Pose& worldPose);
  // False for an anchor this manager does not hold.
  bool TryRemoveAnchor(ARAnchor& anchor);

  Engine::Event<const ARAnchorsChangedEventArgs&> OnAnchorsChanged;

  ARAnchor* GetAnchor(TrackableId id) const;
  std::vector<ARAnchor*> Trackables() const;

 protected:
  void Update() override;

 private:
  ARAnchor* Make(const Pose& worldPose);

  std::map<TrackableId, Engine::WeakPtr<ARAnchor>> anchors_;
};

}  // namespace Mirvel::Platform::AR
