/*
 * Creates anchors as nodes and keeps weak references to them by id. New anchors start pending and
 * removals are only marked; Update then confirms, moves or retires them and reports the pass in
 * one event. Poses are kept in session space, where an attached anchor is recomputed from its
 * plane.
 */
#include "platform/ar/ARAnchorManager.h"

#include <string>

#include "engine/Node.h"
#include "platform/ar/ARSessionOrigin.h"
#include "platform/ar/ARSimulation.h"

namespace Mirvel::Platform::AR {

namespace {
bool SamePose(const Pose& a, const Pose& b) {
  const glm::vec3 d = a.position - b.position;
  // The distance limit is squared, so 1e-10 means 0.00001 units; abs is needed because q and -q
  // are the same rotation.
  return glm::dot(d, d) < 1e-10f && std::abs(glm::dot(a.rotation, b.rotation)) > 0.999999f;
}
}  // namespace

ARAnchor* ARAnchorManager::Make(const Pose& worldPose) {
  ARSessionOrigin* origin = Origin();
  if (!IsActiveAndEnabled() || !origin || !Sim().IsTracking()) return nullptr;
  const TrackableId id = Sim().NewTrackableId();
  Engine::Node* node = CreateTrackableNode("ARAnchor " + std::to_string(id));
  if (!node) return nullptr;
  ARAnchor* anchor = node->AddComponent<ARAnchor>();
  anchor->id_ = id;
  anchor->pending_ = true;
  anchor->SetSessionPose(origin->WorldToSession(worldPose));
  anchors_[id] = anchor->Weak<ARAnchor>();
  return anchor;
}

ARAnchor* ARAnchorManager::AddAnchor(const Pose& worldPose) { return Make(worldPose); }

ARAnchor* ARAnchorManager::AttachAnchor(ARPlane& plane, const Pose& worldPose) {
  // Tested before Make, so a refused plane leaves no node or map entry behind.
  if (plane.GetTrackingState() == TrackingState::None) return nullptr;
  ARAnchor* anchor = Make(worldPose);
  if (!anchor) return nullptr;
  anchor->plane_ = plane.Weak<ARPlane>();
  anchor->planeId_ = plane.Id();
  // The pose relative to the plane, which Update applies again: an unrotated plane at x 1 and an
  // anchor at x 3 give offset 2, so moving the plane to x 4 puts the anchor at x 6.
  anchor->offsetFromPlane_ = anchor->SessionPose().In(plane.SessionPose().Inverse());
  return anchor;
}

bool ARAnchorManager::TryRemoveAnchor(ARAnchor& anchor) {
  auto it = anchors_.find(anchor.Id());
  if (it == anchors_.end() || it->second.Get() != &anchor) return false;
  // Only marked: GetAnchor still finds it until an Update gets past the running check.
  anchor.removing_ = true;
  return true;
}

ARAnchor* ARAnchorManager::GetAnchor(TrackableId id) const {
  auto it = anchors_.find(id);
  return it == anchors_.end() ? nullptr : it->second.Get();
}

std::vector<ARAnchor*> ARAnchorManager::Trackables() const {
  std::vector<ARAnchor*> out;
  for (const auto& [id, anchor] : anchors_)
    if (ARAnchor* a = anchor.Get()) out.push_back(a);
  return out;
}

void ARAnchorManager::Update() {
  ARSimulation& sim = Sim();
  // Taken before the running check, so a reset clears the anchors even while the session is
  // stopped.
  const bool reset = TakeReset();
  if (!sim.IsRunning() && !reset) return;
  const bool tracking = sim.IsTracking();
  ARAnchorsChangedEventArgs args;
  for (auto it = anchors_.begin(); it != anchors_.end();) {
    ARAnchor* anchor = it->second.Get();
    if (!anchor) {
      it = anchors_.erase(it);
      continue;
    }
    // The id tells a free anchor from one whose plane was destroyed; both have an empty plane_.
    const bool planeGone =
        anchor->planeId_ != kInvalidTrackableId &&
        (!anchor->plane_ || anchor->plane_->GetTrackingState() == TrackingState::None);
    if (reset || anchor->removing_ || planeGone) {
      // A pending anchor was never reported, so its end is not either.
      const bool reported = !anchor->pending_;
      Retire(*anchor);
      if (reported) args.removed.push_back(anchor);
      else DropRetired(*anchor);
      it = anchors_.erase(it);
      continue;
    }
    ++it;
    if (anchor->pending_) {
      if (!tracking) continue;
      anchor->pending_ = false;
      anchor->trackingState_ = TrackingState::Tracking;
      args.added.push_back(anchor);
      continue;
    }
    bool changed = false;
    if (ARPlane* plane = anchor->plane_.Get()) {
      const Pose pose = anchor->offsetFromPlane_.In(plane->SessionPose());
      // Compared with the last stored pose, so tiny plane movements add up until they pass the
      // limit.
      if (!SamePose(pose, anchor->SessionPose())) {
        anchor->SetSessionPose(pose);
        changed = true;
      }
    }
    const TrackingState state = tracking ? TrackingState::Tracking : TrackingState::Limited;
    if (state != anchor->trackingState_) {
      anchor->trackingState_ = state;
      changed = true;
    }
    if (changed) args.updated.push_back(anchor);
  }
  if (args.added.empty() && args.updated.empty() && args.removed.empty()) return;
  // Weak references, because a listener may destroy a removed anchor during Raise and leave the
  // pointer in args dangling.
  std::vector<Engine::WeakPtr<ARAnchor>> removed;
  for (ARAnchor* anchor : args.removed) removed.push_back(anchor->Weak<ARAnchor>());
  OnAnchorsChanged.Raise(args);
  for (const auto& anchor : removed)
    if (anchor) DropRetired(*anchor.Get());
}

}  // namespace Mirvel::Platform::AR
