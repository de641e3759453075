/*
 * Turns the simulation's markers into tracked images, one map entry per reference name. Each
 * Update handles a reset first, then dead entries, then markers taken away, and last the markers
 * present, collecting all changes into one event. Nodes of removed images are dropped only after
 * that event has been raised.
 */
#include "platform/ar/ARTrackedImageManager.h"

#include "engine/Log.h"
#include "engine/Node.h"
#include "platform/ar/ARSimulation.h"

namespace Mirvel::Platform::AR {

ARTrackedImage* ARTrackedImageManager::Find(const std::string& referenceName) const {
  auto it = images_.find(referenceName);
  return it == images_.end() ? nullptr : it->second.image.Get();
}

std::vector<ARTrackedImage*> ARTrackedImageManager::Trackables() const {
  std::vector<ARTrackedImage*> out;
  for (const auto& [name, entry] : images_)
    if (ARTrackedImage* image = entry.image.Get()) out.push_back(image);
  return out;
}

void ARTrackedImageManager::OnEnable() {
  if (!referenceLibrary && !warnedNoLibrary_) {
    warnedNoLibrary_ = true;
    Engine::Log::Warning("ARTrackedImageManager: no reference image library; set referenceLibrary to track images");
  }
}

void ARTrackedImageManager::Update() {
  ARSimulation& sim = Sim();
  ARTrackedImagesChangedEventArgs args;
  // Leaves the map alone, because one caller clears it whole and the other erases by iterator. An
  // image whose node is already gone is not reported.
  auto remove = [&](Entry& entry) {
    if (ARTrackedImage* image = entry.image.Get()) {
      Retire(*image);
      args.removed.push_back(image);
    }
  };
  // Stands outside the running check, so a reset is reported even while the session is stopped.
  if (TakeReset()) {
    for (auto& [name, entry] : images_) remove(entry);
    images_.clear();
  }
  if (sim.IsRunning()) {
    // An entry whose node was destroyed elsewhere goes without a removed event; if its marker is
    // in view it is added again below with a new id. This also lets the loop below use image.Get()
    // unchecked.
    std::erase_if(images_, [](const auto& item) { return !item.second.image; });
    for (const std::string& name : sim.RemovedMarkers()) {
      auto it = images_.find(name);
      if (it == images_.end()) continue;
      remove(it->second);
      images_.erase(it);
    }
    sim.RemovedMarkers().clear();
    const bool tracking = sim.IsTracking();
    // Stands in when there is no library, so the loop body never runs and can dereference
    // referenceLibrary.
    static const std::map<std::string, SimulatedMarker> kNone;
    for (const auto& [name, marker] : referenceLibrary ? sim.Markers() : kNone) {
      const XRReferenceImage* reference = referenceLibrary->Find(name);
      if (!reference) continue;
      const bool seen = tracking && marker.inView;
      auto it = images_.find(name);
      if (it == images_.end()) {
        if (!seen) continue;
        Engine::Node* node = CreateTrackableNode("ARTrackedImage " + name);
        // No node means no rig, so the other markers would fail as well. Nothing was stored, so
        // the next frame tries again.
        if (!node) break;
        ARTrackedImage* image = node->AddComponent<ARTrackedImage>();
        image->id_ = sim.NewTrackableId();
        image->referenceImage_ = *reference;
        Entry entry{image->Weak<ARTrackedImage>(), marker.pendingFrames};
        if (entry.pendingFramesLeft > 0) {
          image->pending_ = true;  // no pose yet: stays at the session origin
        } else {
          image->trackingState_ = TrackingState::Tracking;
          image->SetSessionPose(marker.pose);
        }
        images_[name] = entry;
        args.added.push_back(image);
        continue;
      }
      ARTrackedImage* image = it->second.image.Get();
      if (image->pending_) {
        // Only frames in view count down, since an unseen one stops at the first test. With 2
        // pending frames the image is added, the next seen frame leaves 1, and the one after
        // reaches 0 and falls through to get its pose.
        if (!seen || --it->second.pendingFramesLeft > 0) continue;
        image->pending_ = false;
      }
      if (seen) {
        image->trackingState_ = TrackingState::Tracking;
        image->SetSessionPose(marker.pose);
        args.updated.push_back(image);
      } else if (image->trackingState_ != TrackingState::Limited) {
        // The state test above makes this a single report per loss, and the pose is left as it
        // was.
        image->trackingState_ = TrackingState::Limited;
        args.updated.push_back(image);
      }
    }
  }
  if (args.added.empty() && args.updated.empty() && args.removed.empty()) return;
  // Handlers may destroy nodes during the event, so the raw pointers in args cannot be relied on
  // afterwards.
  std::vector<Engine::WeakPtr<ARTrackedImage>> removed;
  for (ARTrackedImage* image : args.removed) removed.push_back(image->Weak<ARTrackedImage>());
  OnTrackedImagesChanged.Raise(args);
  for (const auto& image : removed)
    if (image) DropRetired(*image.Get());
}

}  // namespace Mirvel::Platform::AR
