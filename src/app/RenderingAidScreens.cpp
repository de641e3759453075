/*
 * Builds the lighting, ground-shadow and device-rest nodes of the AR view and hands their
 * components weak pointers to the calibration manager. One light node carries the light together
 * with the sun, scene-light and light-estimation components, and the scene light is also given
 * that node's sun controller. Home mode gets the shadow plane just when it is found in the world
 * at this moment, so it has to exist before this runs.
 */
#include "app/RenderingAidScreens.h"

#include "ar/calibration/ARCalibrationManager.h"
#include "ar/calibration/ARGroundShadowsManager.h"
#include "ar/calibration/DeviceRestingDetection.h"
#include "ar/calibration/HomeModeController.h"
#include "ar/calibration/LightEstimation.h"
#include "ar/calibration/SceneLightManager.h"
#include "ar/calibration/SunController.h"
#include "engine/Light.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "screens/SettingsViewController.h"

namespace Mirvel::App {

void BuildRenderingAids(Engine::World& world, Engine::Node& managers, ARCalibration::ARCalibrationManager& ar) {
  auto arWeak = ar.Weak<ARCalibration::ARCalibrationManager>();
  Engine::Node* lightNode = world.CreateNode("Directional Light");
  lightNode->AddComponent<Engine::Light>();
  auto* sun = lightNode->AddComponent<ARCalibration::SunController>();
  sun->arCalibrationManager = arWeak;
  auto* sceneLight = lightNode->AddComponent<ARCalibration::SceneLightManager>();
  sceneLight->sunController = sun->Weak<ARCalibration::SunController>();
  sceneLight->arCalibrationManager = arWeak;
  lightNode->AddComponent<ARCalibration::LightEstimation>()->arCalibrationManager = arWeak;

  Engine::Node* plane = world.CreateNode("GroundShadowPlane");
  auto* shadows = plane->AddComponent<ARCalibration::ARGroundShadowsManager>();
  shadows->arCalibrationManager = arWeak;
  // The settings screen is looked up at each call, so a changed preference shows at the next call.
  // With no settings screen the answer is false.
  shadows->environmentOcclusionEnabled = [&world] {
    auto* settings = world.FindComponent<Screens::SettingsViewController>(true);
    return settings && settings->GetOcclusionSettings(false).environmentOcclusionEnabled;
  };

  // Home mode sets placed scenes on the floor at the shadow plane's lift.
  if (auto* home = world.FindComponent<ARCalibration::HomeModeController>(true))
    home->groundShadows = shadows->Weak<ARCalibration::ARGroundShadowsManager>();

  auto* rest = world.CreateNode("DeviceRestingDetection", &managers)->AddComponent<ARCalibration::DeviceRestingDetection>();
  rest->arCalibrationManager = arWeak;
}

}  // namespace Mirvel::App
