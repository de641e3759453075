// The rendering aids in the assembled app: once calibrated at the sample
// tour's first station, the main light shines from the sun for the phone's
// place and time, the shadow plane lies just above the found floor, and the
// screen is at full brightness until AR is closed.
#include <gtest/gtest.h>

#include "TourPhones.h"
#include "ar/calibration/ARCalibrationManager.h"
#include "ar/calibration/ARGroundShadowsManager.h"
#include "ar/calibration/SceneLightManager.h"
#include "ar/calibration/SunController.h"
#include "ar/calibration/ARSetupManager.h"
#include "engine/Light.h"
#include "engine/MathUtil.h"
#include "engine/Node.h"
#include "platform/ar/ARCameraBackground.h"
#include "platform/ar/ARSessionOrigin.h"
#include "platform/ar/ARSimulation.h"
#include "platform/ar/SunPosition.h"
#include "platform/device/SimulatedLocation.h"
#include "platform/ar/ARPlane.h"
#include "platform/device/ScreenBrightness.h"

namespace Mirvel::App {
namespace {

struct LitPhone : ::testing::Test, TourPhones {
  using TourPhones::Run;
  TourPhone phone{"phone", nullptr};
  LitPhone() { phones = {&phone}; }
};

TEST_F(LitPhone, LightShadowsAndBrightnessFollowTheCalibratedSession) {
  phone.On([](Engine::World& w) {
    // 2024-06-21 10:00 in Vienna (+02:00).
    w.GetClock().SetWallClockStart(1718956800000LL);
    w.GetClock().SetUtcOffsetMinutes(120);
    Platform::Device::ScreenBrightness::Of(w).SystemSetBrightness(0.3f);
    return true;
  });
  phone.Start();
  EnterFirstStation(phone);
  Calibrate({&phone});
  Run(11.0);
  phone.On([](Engine::World& w) {
    auto* sun = w.FindComponent<ARCalibration::SunController>(true);
    auto* light = w.FindComponent<ARCalibration::SceneLightManager>(true);
    EXPECT_GT(sun->altitude, 40.0f) << "a June morning in Vienna";
    EXPECT_FALSE(light->_isInside);
    EXPECT_NEAR(light->GetNode().EulerAngles().x, sun->altitude, 0.5);
    auto* shadows = w.FindComponent<ARCalibration::ARGroundShadowsManager>(true);
    auto* ar = ARCalibration::ARCalibrationManager::Instance();
    Platform::AR::ARPlane* floor = ar->lowestGroundPlane.Get();
    EXPECT_TRUE(floor);
    if (floor) EXPECT_NEAR(shadows->GetNode().Position().y, floor->GetNode().Position().y + 0.015f, 1e-3);
    EXPECT_FLOAT_EQ(Platform::Device::ScreenBrightness::Of(w).Brightness(), 1.0f);
    return true;
  });
  ASSERT_TRUE(phone.On([](Engine::World& w) { return CloseAR(w); }));
  Run(2.0);
  phone.On([](Engine::World& w) {
    EXPECT_FLOAT_EQ(Platform::Device::ScreenBrightness::Of(w).Brightness(), 0.3f);
    return true;
  });
}

// The phone faces east: north compensation reads the device's compass
// through the location service, so the light's yaw is the real sun's in the
// AR world; the rig's light estimate reaches the light, and its background
// draws with its own camera material.
TEST_F(LitPhone, TheSunIsPlacedByTheCompassAndTheLightEstimateReachesTheLight) {
  phone.On([](Engine::World& w) {
    w.GetClock().SetWallClockStart(1718956800000LL);
    w.GetClock().SetUtcOffsetMinutes(120);
    Platform::Device::SimulatedLocation::Of(w).SetHeading(90.0f);
    Platform::AR::ARSimulation::Of(w).environmentLight.averageBrightness = 0.35f;
    return true;
  });
  phone.Start();
  EnterFirstStation(phone);
  Calibrate({&phone});
  Run(11.0);
  phone.On([](Engine::World& w) {
    auto* sun = w.FindComponent<ARCalibration::SunController>(true);
    auto* light = w.FindComponent<ARCalibration::SceneLightManager>(true);
    auto* rig = ARCalibration::ARCalibrationManager::Instance()->ARSetup();
    EXPECT_TRUE(rig);
    if (!rig) return true;
    // Geographic north in the AR world, from the simulated device's own frame.
    const glm::quat north = rig->arSessionOrigin.Get()->GetNode().Rotation() *
                            Platform::AR::ARSimulation::Of(w).EunToSession(glm::quat(1, 0, 0, 0));
    const float northYaw = Engine::Math::QuatToEuler(north).y;
    auto delta = [](float a, float b) {
      const float d = Engine::Math::WrapDegrees(a - b);
      return std::min(d, 360.0f - d);
    };
    EXPECT_LT(delta(static_cast<float>(sun->sunPosition.northDirection), northYaw), 1.0f);
    // The sun's geographic azimuth for the same place and moment.
    Platform::AR::SunPosition geo = sun->sunPosition;
    geo.northDirection = 0;
    geo.Calculate();
    EXPECT_FALSE(light->_isInside);
    EXPECT_LT(delta(light->GetNode().EulerAngles().y, static_cast<float>(geo.azimuth) + northYaw - 180.0f), 1.0f);
    EXPECT_FLOAT_EQ(light->GetLight()->intensity, 0.7f) << "twice the estimated brightness";
    auto* background = rig->arCameraBackgroundComponent.Get();
    EXPECT_TRUE(background && background->useCustomMaterial && background->customMaterial);
    return true;
  });
}

}  // namespace
}  // namespace Mirvel::App
