/*
 * Switches occlusion by changing two things together: the modes requested from the occlusion
 * manager and the matching keywords on the camera-background material. Manager and material are
 * both optional here, and the environment paths skip whichever is absent. Two flags remember what
 * is on, and the Disable methods return early when theirs is false. Start fetches the material
 * unless one was set before, so a switch made while it is unset reaches the manager only.
 */
#include "ar/calibration/ARCameraOcclusion.h"

#include "engine/Material.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/Logger.h"
#include "platform/ar/ARCameraBackground.h"
#include "platform/ar/AROcclusionManager.h"
#include "platform/ar/ARSimulation.h"

namespace Mirvel::ARCalibration {

namespace {
using Platform::AR::AROcclusionManager;
void LogTracking(std::string_view text) { General::Logger::LogToUI(General::Logger::LogType::ARTracking, text); }
}  // namespace

void ARCameraOcclusion::Start() {
  if (material) return;
  if (auto* background = GetNode().GetComponent<Platform::AR::ARCameraBackground>())
    material = background->CurrentMaterial();
}

void ARCameraOcclusion::EnableEnvironmentOcclusion(bool force) {
  auto settings = General::ActiveProjectConfiguration::Current();
  AROcclusionManager* manager = occlusionManager.Get();
  // With force the settings are not consulted. Without it, a missing configuration counts as not
  // allowed and falls through to the switch-off below.
  if (force || (settings && settings->allowEnvironmentOcclusion)) {
    // The AR device's own capability: the app-level device info knows no depth sensors.
    if (!Platform::AR::ARSimulation::Of(GetWorld()).environmentDepthSupported) {
      // Returns with modes, keyword and flag untouched, so an unsupported device keeps the state
      // it had.
      LogTracking("device does not support AR Environment Occlusion, not enabling");
      return;
    }
    LogTracking("enabling Environment Occlusion");
    if (manager) {
      manager->SetEnabled(true);
      manager->requestedEnvironmentDepthMode = Platform::AR::EnvironmentDepthMode::Medium;
      manager->requestedOcclusionPreferenceMode = Platform::AR::OcclusionPreferenceMode::PreferEnvironmentOcclusion;
    }
    if (material) material->EnableKeyword(AROcclusionManager::kEnvironmentDepthKeyword);
    isEnvOcclusionEnabled = true;
    return;
  }
  // Goes by the manager's requested mode, not by isEnvOcclusionEnabled, so a mode that was
  // requested elsewhere is switched off too.
  if (manager && manager->requestedEnvironmentDepthMode != Platform::AR::EnvironmentDepthMode::Disabled) {
    LogTracking("disabling Environment Occlusion");
    manager->requestedEnvironmentDepthMode = Platform::AR::EnvironmentDepthMode::Disabled;
    if (material) material->DisableKeyword(AROcclusionManager::kEnvironmentDepthKeyword);
    isEnvOcclusionEnabled = false;
  }
}

void ARCameraOcclusion::DisableEnvironmentOcclusion() {
  auto settings = General::ActiveProjectConfiguration::Current();
  // Missing settings do not block the switch-off; only a matching project name does.
  if (!isEnvOcclusionEnabled || (settings && settings->projectName == kProjectKeepingOcclusion)) return;
  LogTracking("disabling Environment Occlusion");
  if (material) material->DisableKeyword(AROcclusionManager::kEnvironmentDepthKeyword);
  if (AROcclusionManager* manager = occlusionManager.Get())
    manager->requestedEnvironmentDepthMode = Platform::AR::EnvironmentDepthMode::Disabled;
  isEnvOcclusionEnabled = false;
}

void ARCameraOcclusion::DisableHumanOcclusion() {
  AROcclusionManager* manager = occlusionManager.Get();
  // Without a manager nothing changes, and the flag stays set so a later call can still do the
  // work.
  if (!isHumanSegmentationEnabled || !manager) return;
  LogTracking("disabling Human Occlusion");
  if (material) material->DisableKeyword(AROcclusionManager::kHumanSegmentationKeyword);
  manager->requestedHumanDepthMode = Platform::AR::HumanSegmentationDepthMode::Disabled;
  manager->requestedHumanStencilMode = Platform::AR::HumanSegmentationStencilMode::Disabled;
  isHumanSegmentationEnabled = false;
}

}  // namespace Mirvel::ARCalibration
