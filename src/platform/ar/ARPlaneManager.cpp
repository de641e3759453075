/*
 * Brings planes_ into line with the simulation's surfaces on each Update and reports the
 * differences in one event. A reset is handled first, then, while tracking, updates and additions,
 * then removals. Removed planes are handed to DropRetired only after the event, so handlers
 * receive them first.
 */
#include "platform/ar/ARPlaneManager.h"

#include <string>

#include "engine/Node.h"
#include "platform/ar/ARSimulation.h"

namespace Mirvel::Platform::AR {

PlaneDetectionMode ARPlaneManager::CurrentDetectionMode() const {
  return IsActiveAndEnabled() ? requestedDetectionMode : PlaneDetectionMode::None;
}

ARPlane* ARPlaneManager::GetPlane(TrackableId id) const {
  auto it = planes_.find(id);
  return it == planes_.end() ? nullptr : it->second.plane.Get();
}

std::vector<ARPlane*> ARPlaneManager::Trackables() const {
  std::vector<ARPlane*> out;
  for (const auto& [id, entry] : planes_)
    if (ARPlane* plane = entry.plane.Get()) out.push_back(plane);
  return out;
}

bool ARPlaneManager::Detects(const SimulatedPlane& plane) const {
  switch (AlignmentOfNormal(plane.pose.Up())) {
    case PlaneAlignment::HorizontalUp:
    case PlaneAlignment::HorizontalDown:
      return Includes(requestedDetectionMode, PlaneDetectionMode::Horizontal);
    case PlaneAlignment::Vertical:
      return Includes(requestedDetectionMode, PlaneDetectionMode::Vertical);
    case PlaneAlignment::None:
    case PlaneAlignment::NotAxisAligned:
      break;
  }
  // Planes that are neither horizontal nor vertical are accepted under any mode but None, so
  // Horizontal alone also lets a NotAxisAligned surface in.
  return requestedDetectionMode != PlaneDetectionMode::None;
}

void ARPlaneManager::Update() {
  ARSimulation& sim = Sim();
  ARPlanesChangedEventArgs args;
  // Outside the tracking check, so the removals of a reset are reported even while the session
  // isn't tracking.
  if (TakeReset()) {
    for (auto& [id, entry] : planes_)
      if (ARPlane* plane = entry.plane.Get()) {
        Retire(*plane);
        args.removed.push_back(plane);
      }
    planes_.clear();
  }
  if (sim.IsTracking()) {
    // A plane whose node someone else destroyed is simply forgotten.
    std::erase_if(planes_, [](const auto& item) { return !item.second.plane; });
    const double now = sim.Now();
    for (const auto& [id, truth] : sim.Planes()) {
      auto it = planes_.find(id);
      if (it != planes_.end()) {
        if (it->second.version == truth.version) continue;
        // Not checked for null: the erase ahead of the loop dropped entries whose plane was gone,
        // so it must stay before this.
        ARPlane* plane = it->second.plane.Get();
        plane->Apply(truth.plane.pose, truth.plane.boundary, truth.plane.classification);
        it->second.version = truth.version;
        args.updated.push_back(plane);
        continue;
      }
      // Only ids without an entry get here, so the mode and the detectable time gate the first
      // detection, not later updates. A surface whose entry was just forgotten or reset can be
      // added again in this same pass.
      if (now < truth.plane.detectableFrom || !Detects(truth.plane)) continue;
      Engine::Node* node = CreateTrackableNode("ARPlane " + std::to_string(id));
      // Surfaces skipped by this break keep their old version or have no entry, so a later Update
      // picks them up.
      if (!node) break;
      ARPlane* plane = node->AddComponent<ARPlane>();
      plane->id_ = id;
      plane->trackingState_ = TrackingState::Tracking;
      plane->Apply(truth.plane.pose, truth.plane.boundary, truth.plane.classification);
      planes_[id] = Entry{plane->Weak<ARPlane>(), truth.version};
      args.added.push_back(plane);
    }
    const auto removed = sim.RemovedPlanes();
    for (const auto& [id, subsumedBy] : removed) {
      // Forgotten even when the plane was never detected here, so each removal is handled once.
      sim.ForgetRemovedPlane(id);
      auto it = planes_.find(id);
      if (it == planes_.end()) continue;
      if (ARPlane* plane = it->second.plane.Get()) {
        plane->subsumedBy_ = subsumedBy;
        Retire(*plane);
        args.removed.push_back(plane);
      }
      planes_.erase(it);
    }
  }
  if (args.added.empty() && args.updated.empty() && args.removed.empty()) return;
  // A handler may destroy nodes itself: hold the removed ones weakly.
  std::vector<Engine::WeakPtr<ARPlane>> removed;
  for (ARPlane* plane : args.removed) removed.push_back(plane->Weak<ARPlane>());
  OnPlanesChanged.Raise(args);
  for (const auto& plane : removed)
    if (plane) DropRetired(*plane.Get());
}

}  // namespace Mirvel::Platform::AR
