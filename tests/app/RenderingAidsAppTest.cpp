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
#include "engine/Node.h"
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

}  // namespace
}  // namespace Mirvel::App
