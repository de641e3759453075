/*
 * Works out which occlusion modes are in force and reports them through one event per Update. The
 * Current... getters recompute their answer on each call from the requested fields, the enabled
 * state and the simulation's support flags, so a changed request counts from the next call.
 * Environment depth asks HumanInForce, while the human modes never ask about environment depth, so
 * the dependency runs one way. Update and OnDisable share lastFrameHadOcclusion_, which records
 * that a closing event is still owed.
 */
#include "platform/ar/AROcclusionManager.h"

#include "engine/Node.h"
#include "platform/ar/ARCameraManager.h"
#include "platform/ar/ARSimulation.h"

namespace Mirvel::Platform::AR {

OcclusionPreferenceMode AROcclusionManager::CurrentOcclusionPreferenceMode() const {
  return requestedOcclusionPreferenceMode;
}

HumanSegmentationStencilMode AROcclusionManager::CurrentHumanStencilMode() const {
  if (!IsActiveAndEnabled() || !ARSimulation::Of(GetWorld()).humanSegmentationSupported ||
      requestedOcclusionPreferenceMode == OcclusionPreferenceMode::NoOcclusion)
    return HumanSegmentationStencilMode::Disabled;
  return requestedHumanStencilMode;
}

HumanSegmentationDepthMode AROcclusionManager::CurrentHumanDepthMode() const {
  if (!IsActiveAndEnabled() || !ARSimulation::Of(GetWorld()).humanSegmentationSupported ||
      requestedOcclusionPreferenceMode == OcclusionPreferenceMode::NoOcclusion)
    return HumanSegmentationDepthMode::Disabled;
  return requestedHumanDepthMode;
}

bool AROcclusionManager::HumanInForce() const {
  return CurrentHumanStencilMode() != HumanSegmentationStencilMode::Disabled ||
         CurrentHumanDepthMode() != HumanSegmentationDepthMode::Disabled;
}

// Under PreferHumanOcclusion it is the human mode in force that counts, not the one requested:
// with a stencil requested on a device without human segmentation, HumanInForce is false and the
// requested depth mode is returned.
EnvironmentDepthMode AROcclusionManager::CurrentEnvironmentDepthMode() const {
  if (!IsActiveAndEnabled() || !ARSimulation::Of(GetWorld()).environmentDepthSupported) return EnvironmentDepthMode::Disabled;
  switch (requestedOcclusionPreferenceMode) {
    case OcclusionPreferenceMode::NoOcclusion:
      return EnvironmentDepthMode::Disabled;
    case OcclusionPreferenceMode::PreferHumanOcclusion:
      // The device runs one kind at a time.
      if (HumanInForce()) return EnvironmentDepthMode::Disabled;
      break;
    case OcclusionPreferenceMode::PreferEnvironmentOcclusion:
      break;
  }
  return requestedEnvironmentDepthMode;
}

void AROcclusionManager::Update() {
  const ARSimulation& sim = ARSimulation::Of(GetWorld());
  const ARCameraManager* camera = GetNode().GetComponent<ARCameraManager>();
  // Returning here leaves lastFrameHadOcclusion_ as it was, so an owed closing event goes out once
  // frames resume.
  if (!sim.IsRunning() || (camera && !camera->PermissionGranted())) return;
  const bool environment = CurrentEnvironmentDepthMode() != EnvironmentDepthMode::Disabled;
  const bool human = HumanInForce();
  // Tested before the flag is overwritten: modes on, off, off give a normal event, an event with
  // both keywords disabled, then nothing.
  if (!environment && !human && !lastFrameHadOcclusion_) return;
  lastFrameHadOcclusion_ = environment || human;
  AROcclusionFrameEventArgs args;
  if (environment) args.propertyNames.emplace_back(kEnvironmentDepthTexName);
  if (CurrentHumanStencilMode() != HumanSegmentationStencilMode::Disabled) args.propertyNames.emplace_back(kHumanStencilTexName);
  if (CurrentHumanDepthMode() != HumanSegmentationDepthMode::Disabled) args.propertyNames.emplace_back(kHumanDepthTexName);
  (environment ? args.enabledMaterialKeywords : args.disabledMaterialKeywords).emplace_back(kEnvironmentDepthKeyword);
  (human ? args.enabledMaterialKeywords : args.disabledMaterialKeywords).emplace_back(kHumanSegmentationKeyword);
  OnFrameReceived.Raise(args);
}

void AROcclusionManager::OnDisable() {
  if (!lastFrameHadOcclusion_) return;
  // Cleared so that the first Update after enabling again doesn't send a second closing event.
  lastFrameHadOcclusion_ = false;
  AROcclusionFrameEventArgs args;
  args.disabledMaterialKeywords = {kEnvironmentDepthKeyword, kHumanSegmentationKeyword};
  OnFrameReceived.Raise(args);
}

}  // namespace Mirvel::Platform::AR
