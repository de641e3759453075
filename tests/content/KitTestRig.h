// A world where AR is on, the station calibrated (or not), an AR camera on
// the rig and the AR state at the visible scene: what the interactive kit's
// components wait for.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ar/calibration/ARSetupManager.h"
#include "ar/calibration/MarkerCollaborators.h"
#include "ar/scene/ARSceneManager.h"
#include "engine/Camera.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "frame/AppStatus.h"
#include "frame/IARSwitch.h"

namespace Mirvel::Content {

struct KitAR : Engine::Component, General::IARSwitch, ARCalibration::IMarkerCalibrationState {
  bool on = true;
  bool calibrated = true;
  Engine::Event<bool> changed;
  Engine::Event<> stabilized;
  bool IsAREnabled() const override { return on; }
  Engine::Event<bool>& OnARChanged() override { return changed; }
  bool IsARPlaneDetected() const override { return true; }
  bool IsARTrackingStable() const override { return true; }
  bool IsCalibrated() const override { return calibrated; }
  Engine::Event<>& OnTrackingStabilized() override { return stabilized; }
};

class KitTest : public ::testing::Test {
 protected:
  // Before the world: handlers of its components may write here while it goes.
  std::vector<std::string> events;
  std::vector<float> progress;
  Engine::World world;
  Engine::World::Scope scope{world};
  Engine::Node* camera = nullptr;
  KitAR* ar = nullptr;

  void SetUp() override {
    ARScene::ARSceneManager* scenes = ARScene::ARSceneManager::Instance();
    ar = world.CreateNode("AR")->AddComponent<KitAR>();
    General::IARSwitch::Register(world, ar->Weak<General::IARSwitch>());
    ARCalibration::IMarkerCalibrationState::Register(world, ar->Weak<ARCalibration::IMarkerCalibrationState>());
    camera = world.CreateNode("ARCamera");
    auto* cam = camera->AddComponent<Engine::Camera>();
    auto* rig = world.CreateNode("Rig")->AddComponent<ARCalibration::ARSetupManager>();
    rig->arCamera = cam->Weak<Engine::Camera>();
    scenes->arSetupManager = [weak = rig->Weak<ARCalibration::ARSetupManager>()] { return weak.Get(); };
    SetVisible(true);
  }

  void SetVisible(bool visible) {
    General::AppStatus::Instance()->SetArState(visible ? General::AppStatus::ARState::sceneVisible
                                                       : General::AppStatus::ARState::directingToScene);
  }
};

}  // namespace Mirvel::Content
