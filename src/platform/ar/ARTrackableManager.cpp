/*
 * Holds the steps the concrete managers share: finding the rig, making nodes, noticing a session
 * reset, and removal in two stages, with Retire before the event and DropRetired after it.
 */
#include "platform/ar/ARTrackableManager.h"

#include "engine/Node.h"
#include "platform/ar/ARSessionOrigin.h"
#include "platform/ar/ARSimulation.h"
#include "platform/ar/ARTrackable.h"

namespace Mirvel::Platform::AR {

ARSessionOrigin* ARTrackableManager::Origin() const { return GetNode().GetComponentInParent<ARSessionOrigin>(true); }

ARSimulation& ARTrackableManager::Sim() const { return ARSimulation::Of(GetWorld()); }

Engine::Node* ARTrackableManager::CreateTrackableNode(const std::string& name) {
  ARSessionOrigin* origin = Origin();
  if (!origin) return nullptr;
  Engine::Node& parent = origin->TrackablesParent();
  Engine::Node* node = trackablePrefab.build ? GetWorld().Instantiate(trackablePrefab, &parent)
                                             : GetWorld().CreateNode(name, &parent);
  node->SetName(name);
  return node;
}

// The first call only records the epoch, so a manager that starts late does not take the current
// session for a reset. Epochs 3, 3, 4 on successive calls give false, false, true. Calling it uses
// up the answer, so ask once per Update.
bool ARTrackableManager::TakeReset() {
  const std::uint64_t epoch = Sim().SessionEpoch();
  const bool reset = epochSeen_ && epoch != epoch_;
  epoch_ = epoch;
  epochSeen_ = true;
  return reset;
}

void ARTrackableManager::Retire(ARTrackable& trackable) {
  trackable.trackingState_ = TrackingState::None;
  trackable.pending_ = false;
}

void ARTrackableManager::DropRetired(ARTrackable& trackable) {
  if (trackable.destroyOnRemoval) GetWorld().Destroy(&trackable.GetNode());
}

}  // namespace Mirvel::Platform::AR
