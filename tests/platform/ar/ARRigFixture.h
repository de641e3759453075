// A world with the camera granted and an AR rig made from the template, for
// the AR framework's tests. Frames are stepped by hand on the world clock.
#pragma once

#include <gtest/gtest.h>

#include "engine/Camera.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "platform/ar/ARAnchorManager.h"
#include "platform/ar/ARCameraManager.h"
#include "platform/ar/ARPlaneManager.h"
#include "platform/ar/ARRaycastManager.h"
#include "platform/ar/ARRig.h"
#include "platform/ar/ARSession.h"
#include "platform/ar/ARSessionOrigin.h"
#include "platform/ar/ARSimulation.h"
#include "platform/ar/ARTrackedImageManager.h"
#include "platform/permissions/IPermissionPlatform.h"
#include "platform/permissions/SimulatedPermissions.h"

namespace Mirvel::Platform::AR::Testing {

class ARRigFixture : public ::testing::Test {
 protected:
  static constexpr double kFrame = 1.0 / 60.0;

  Engine::World world;
  ARSimulation& sim = ARSimulation::Of(world);
  ARRigParts rig;
  Engine::Node* rigRoot = nullptr;

  void GrantCamera(bool granted = true) {
    Permissions::SimulatedPermissions::Of(world).SetState(
        Permissions::kCamera, granted ? Permissions::SimulatedPermissions::State::Granted
                                      : Permissions::SimulatedPermissions::State::Denied);
  }
  void MakeRig() {
    rigRoot = world.Instantiate(ARRigTemplate("AR Rig", [this](Engine::World&, const ARRigParts& parts) { rig = parts; }));
  }
  // Camera granted, rig made, frames stepped until the session tracks.
  void StartTracking() {
    GrantCamera();
    MakeRig();
    world.RunFor(sim.initializingSeconds + 0.05, kFrame);
    ASSERT_EQ(sim.SessionState(), ARSessionState::SessionTracking);
  }
  void Frame() { world.Step(kFrame); }
};

inline void ExpectNear(const glm::vec3& actual, const glm::vec3& expected, float tolerance = 1e-4f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

}  // namespace Mirvel::Platform::AR::Testing
