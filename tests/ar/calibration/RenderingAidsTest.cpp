/*
 * Checks the components that fit the rendering and the screen to the visitor's surroundings,
 * inside a simulated AR session: sun and scene light, the ground shadow plane, dimming of a
 * hanging device, light estimation and the camera material. Each fixture builds on
 * ARManagerFixture, adds its components after the base SetUp, links them to the shared manager by
 * weak handles and runs one frame so that they start. The tests then set an input such as the
 * clock, the acceleration or the environment light, let virtual time pass, and read the result
 * from the components' fields. Most effects depend on AR being on, so EnterAR and SetAREnabled
 * mark the turning points, and the run times are chosen to fall just before or after an update
 * interval.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <glm/geometric.hpp>

#include "ar/calibration/ARGroundShadowsManager.h"
#include "ar/calibration/CameraMaterial.h"
#include "ar/calibration/DeviceRestingDetection.h"
#include "ar/calibration/LightEstimation.h"
#include "ar/calibration/SceneLightManager.h"
#include "ar/calibration/SunController.h"
#include "ARSessionTestSupport.h"
#include "engine/Camera.h"
#include "engine/Light.h"
#include "engine/MathUtil.h"
#include "engine/Material.h"
#include "engine/RenderSettings.h"
#include "platform/ar/ARCameraBackground.h"
#include "platform/ar/ARCameraManager.h"
#include "platform/ar/ARSessionOrigin.h"
#include "frame/Messages.h"
#include "frame/MessageTypes.h"
#include "platform/ar/ARPlane.h"
#include "platform/device/ScreenBrightness.h"

namespace Mirvel::ARCalibration::Testing {
namespace {

using Platform::Device::ScreenBrightness;

// 2024-03-20 03:30 UTC, 09:00 in New Delhi (+05:30): the sun at 32.6 degrees,
// azimuth 110.4 (NOAA).
constexpr std::int64_t kDelhiMorningUtcMillis = 1710905400000LL;

struct RenderingAids : ARManagerFixture {
  Location::CurrentLocationManager* location = nullptr;
  Engine::Light* light = nullptr;
  SunController* sun = nullptr;
  SceneLightManager* sceneLight = nullptr;

  // The clock is set before the base SetUp, so everything created there and below already sees the
  // Delhi morning. 330 minutes is the offset of 5 h 30 min.
  void SetUp() override {
    world.GetClock().SetWallClockStart(kDelhiMorningUtcMillis);
    world.GetClock().SetUtcOffsetMinutes(330);
    ARManagerFixture::SetUp();
    world.Build([this] {
      location = world.CreateNode("CurrentLocationManager")->AddComponent<Location::CurrentLocationManager>();
      manager->currentLocationManager = location->Weak<Location::CurrentLocationManager>();
      Engine::Node* node = world.CreateNode("Directional Light");
      light = node->AddComponent<Engine::Light>();
      sun = node->AddComponent<SunController>();
      sun->arCalibrationManager = manager->Weak<ARCalibrationManager>();
      sceneLight = node->AddComponent<SceneLightManager>();
      sceneLight->sunController = sun->Weak<SunController>();
      sceneLight->arCalibrationManager = manager->Weak<ARCalibrationManager>();
    });
    Frames(1);
    // Set after the components have started, so the sun's angles for this place appear only after
    // the next update, either by a direct UpdateSunLight or by the ten-second one.
    location->currentLatitude = 28.6139;
    location->currentLongitude = 77.2090;
  }
};

TEST_F(RenderingAids, SunTakesTheOffsetsMinutesFromTheClock) {
  EXPECT_EQ(sun->sunPosition.utcOffsetMinutes, 330);
  // 31 days of January, 29 of February in a leap year and 20 of March make 80.
  EXPECT_EQ(sun->sunPosition.dayOfYear, 80);
  EXPECT_TRUE(sun->sunPosition.leapYear);
  sun->UpdateSunLight(false);
  EXPECT_NEAR(sun->altitude, 32.60, 0.5);
  EXPECT_NEAR(sun->azimuth, 110.41, 0.5);
  EXPECT_TRUE(sun->isBrightEnoughOutside);
}

TEST_F(RenderingAids, MainLightShinesFromTheSunEveryTenSecondsWhileAROn) {
  const glm::quat before = light->GetNode().Rotation();
  Run(10.5);
  // The dot product of two unit quaternions is 1 when they describe the same rotation, so this
  // bound means the light did not turn.
  EXPECT_GT(glm::dot(before, light->GetNode().Rotation()), 0.999999f) << "AR off: the light stays";
  EnterAR();
  Run(10.5);
  const glm::vec3 euler = light->GetNode().EulerAngles();
  EXPECT_NEAR(euler.x, sun->altitude, 0.01);
  // The light points away from the sun, so its heading is the opposite one: 110.4 - 180 = -69.6
  // degrees, normalised to compare with the Euler angle.
  EXPECT_NEAR(euler.y, SunController::NormalizeAngle(sun->azimuth - 180.0f), 0.01);
  EXPECT_FALSE(sceneLight->_isInside);
  EXPECT_FLOAT_EQ(light->shadowStrength, 1.0f);
}

// SetWallClockStart gives the time at the world's start, so the time already elapsed is subtracted
// to make the clock read the wanted hour now. 09:00 plus 8 h 45 min gives 17:45. The sun is still
// up then, but too low for the outdoor light.
TEST_F(RenderingAids, LowSunAndIndoorScenesHoldTheIndoorLight) {
  EnterAR();
  // 2024-03-20 17:45 IST: the sun near 10 degrees.
  world.GetClock().SetWallClockStart(kDelhiMorningUtcMillis + (8 * 60 + 45) * 60000LL -
                                     static_cast<std::int64_t>(world.GetClock().UnscaledTime() * 1000));
  Run(10.5);
  EXPECT_TRUE(sceneLight->_isInside);
  EXPECT_FLOAT_EQ(light->shadowStrength, 0.85f);
  EXPECT_NEAR(light->GetNode().LocalEulerAngles().x, 75.0f, 0.01);
  // Morning again: the light stays inside until the scene changes.
  world.GetClock().SetWallClockStart(kDelhiMorningUtcMillis -
                                     static_cast<std::int64_t>(world.GetClock().UnscaledTime() * 1000));
  Run(10.5);
  EXPECT_TRUE(sceneLight->_isInside);
  // No time passes between the event and the check: the scene change itself makes the manager
  // decide again, and the morning sun is high enough for outdoors.
  content->OnCurrentSceneChanged.Raise();
  EXPECT_FALSE(sceneLight->_isInside);
  // The scene's own flag wins over the sun, which has not changed since the check above.
  content->currentScene->indoorShadows = true;
  content->OnCurrentSceneChanged.Raise();
  EXPECT_TRUE(sceneLight->_isInside);
}

TEST_F(RenderingAids, TooDarkWarnsOnceAfterCalibrationUntilTheNextARChange) {
  world.GetClock().SetWallClockStart(kDelhiMorningUtcMillis + 14 * 3600000LL);  // 23:00 IST
  sun->UpdateSunLight(false);
  // The rest of the test means nothing unless 23:00 counts as too dark, hence ASSERT.
  ASSERT_FALSE(sun->isBrightEnoughOutside);
  auto& daylight = MessageBus::Messages::Of(world).Get<MessageBus::CheckDaylightMsg>();
  EnterAR();
  daylight.Send();
  EXPECT_TRUE(sun->_tooDarkNotificationId.empty()) << "not before calibration";
  // Calibration needs both the floor and a successful marker report, and the two frames let the
  // manager take them in.
  FindFloor();
  marker->Report(CalibrationResults::Success, glm::vec3(0, 0, 2), glm::quat(1, 0, 0, 0));
  Frames(2);
  ASSERT_TRUE(manager->IsCalibrated());
  // A baseline, so that toasts shown earlier do not count towards the one expected below.
  const auto before = std::count(toasts->terms.begin(), toasts->terms.end(), "Popup.TooDark");
  daylight.Send();
  daylight.Send();
  EXPECT_EQ(std::count(toasts->terms.begin(), toasts->terms.end(), "Popup.TooDark") - before, 1);
  EXPECT_FALSE(sun->_tooDarkNotificationId.empty());
  manager->SetAREnabled(false);
  // Switching AR off clears the id, which is what marks the warning as already given.
  EXPECT_TRUE(sun->_tooDarkNotificationId.empty());
}

struct GroundShadows : ARManagerFixture {
  ARGroundShadowsManager* shadows = nullptr;
  bool occlusion = false;
  void SetUp() override {
    ARManagerFixture::SetUp();
    world.Build([this] {
      shadows = world.CreateNode("GroundShadowPlane")->AddComponent<ARGroundShadowsManager>();
      shadows->arCalibrationManager = manager->Weak<ARCalibrationManager>();
      // Reads the fixture's flag at each call, so a test can switch occlusion without rebuilding
      // the plane.
      shadows->environmentOcclusionEnabled = [this] { return occlusion; };
    });
    Frames(1);
  }
  // Valid only after EnterAR, because the rig with its camera exists only while AR is on.
  Engine::Node& Camera() { return manager->ARSetup()->arCamera.Get()->GetNode(); }
};

TEST_F(GroundShadows, PlaneFollowsTheCameraEveryHalfSecondAfterTwo) {
  EnterAR();
  // Enabled before AR: its first move came 2 s after it started, so restart it here.
  shadows->GetNode().SetActive(false);
  shadows->GetNode().SetActive(true);
  // A place far from where the camera would put the plane, so any move shows up. It is used again
  // below to time the second move.
  shadows->GetNode().SetPosition({50, 0, 50});
  Run(1.9);
  EXPECT_EQ(shadows->GetNode().Position(), glm::vec3(50, 0, 50)) << "nothing before 2 s";
  // 1.9 s and 0.15 s make 2.05 s, just past the first move.
  Run(0.15);
  const glm::vec3 cam = Camera().Position();
  // Five units ahead of the camera. Only x and z are compared, because the height comes from the
  // floor and not from the camera.
  const glm::vec3 ahead = cam + Camera().Forward() * 5.0f;
  EXPECT_NEAR(shadows->GetNode().Position().x, ahead.x, 1e-3);
  EXPECT_NEAR(shadows->GetNode().Position().z, ahead.z, 1e-3);
  const glm::vec3 euler = shadows->GetNode().EulerAngles();
  // The plane has to stay level however the camera is tilted; only its turn about the vertical
  // axis is left free.
  EXPECT_NEAR(euler.x, 0, 1e-2);
  EXPECT_NEAR(euler.z, 0, 1e-2);
  shadows->GetNode().SetPosition({50, 0, 50});
  // The next move is due at 2.5 s: this ends at about 2.35 s, and the 0.25 s below at about 2.6 s.
  Run(0.3);
  EXPECT_EQ(shadows->GetNode().Position(), glm::vec3(50, 0, 50)) << "not before the next half second";
  Run(0.25);
  EXPECT_NE(shadows->GetNode().Position(), glm::vec3(50, 0, 50));
}

TEST_F(GroundShadows, OffsetAboveTheLowestFloorFollowsEnvironmentOcclusion) {
  // The starting value, which holds until a ground update picks one of the two below.
  EXPECT_FLOAT_EQ(shadows->shadowOffset, 0.1f);
  EnterAR();
  float announced = 0;
  shadows->Listen(shadows->OnShadowOffsetChanged, [&announced](float v) { announced = v; });
  struct Case {
    bool occlusion;
    float offset;
  };
  // Both cases run on the same plane, so the second also shows that a change of the setting is
  // picked up and announced.
  for (const Case c : {Case{false, 0.015f}, Case{true, 0.075f}}) {
    SCOPED_TRACE(c.occlusion);
    occlusion = c.occlusion;
    FindFloor(1.2f);
    Platform::AR::ARPlane* floor = manager->lowestGroundPlane.Get();
    ASSERT_NE(floor, nullptr);
    // Called directly, so the check does not depend on when the plane's own update is due.
    shadows->GroundUpdate();
    EXPECT_FLOAT_EQ(shadows->shadowOffset, c.offset);
    EXPECT_FLOAT_EQ(announced, c.offset);
    // The offset is added to the floor's height: a floor at y = -1 gives -0.985 without occlusion
    // and -0.925 with it.
    EXPECT_NEAR(shadows->_planeHeight, floor->GetNode().Position().y + c.offset, 1e-5);
  }
}

struct RestingDevice : ARManagerFixture {
  DeviceRestingDetection* rest = nullptr;
  // The setting and the visitor's brightness of 0.4 come before the base SetUp, so they are in
  // place when the detector is created and remembers the brightness to return to.
  void SetUp() override {
    settings->useRestDetection = true;
    ScreenBrightness::Of(world).SystemSetBrightness(0.4f);
    ARManagerFixture::SetUp();
    world.Build([this] {
      rest = world.CreateNode("DeviceRestingDetection")->AddComponent<DeviceRestingDetection>();
      rest->arCalibrationManager = manager->Weak<ARCalibrationManager>();
    });
    Frames(1);
  }
  ScreenBrightness& Screen() { return ScreenBrightness::Of(world); }
};

TEST_F(RestingDevice, HangingDimsAndRaisingRestoresAndLeavingARReturnsToTheVisitorsBrightness) {
  EXPECT_TRUE(Screen().neverSleep);
  EnterAR();
  EXPECT_FLOAT_EQ(Screen().Brightness(), 1.0f);
  // Slightly off the hanging vector on purpose: the detector has to accept a device that does not
  // hang exactly straight.
  Screen().acceleration = rest->hangingVector + glm::vec3(0.1f, 0, 0);
  Run(1.5);
  EXPECT_FALSE(rest->isHanging) << "not within the first second";
  Run(1.5);
  EXPECT_TRUE(rest->isHanging);
  EXPECT_FLOAT_EQ(Screen().Brightness(), 0.0f);
  // Points away from the hanging vector, so the device counts as raised again.
  Screen().acceleration = {0, 0, -1};
  Run(1.1);
  EXPECT_FALSE(rest->isHanging);
  EXPECT_FLOAT_EQ(Screen().Brightness(), 1.0f) << "back to the brightness before dimming";
  manager->SetAREnabled(false);
  // Two levels are remembered: 1.0 is restored after dimming, 0.4 when AR ends. Mixing them up
  // would leave the visitor with a screen at full brightness.
  EXPECT_FLOAT_EQ(Screen().Brightness(), 0.4f) << "the visitor's own brightness, not the AR one";
}

TEST_F(RestingDevice, NoDimmingWhileAROff) {
  Screen().acceleration = rest->hangingVector;
  // As long as the time that led to dimming in the test above, so only the missing AR session
  // explains the difference.
  Run(3);
  EXPECT_FALSE(rest->isHanging) << "only while AR is on";
  EXPECT_FLOAT_EQ(Screen().Brightness(), 0.4f);
}

TEST_F(RestingDevice, KeepsOtherBrightnessListenersAndFollowsTheUsersChoice) {
  // Brightness runs from 0 to 1, so -1 means that the listener has not been called.
  float seen = -1;
  // Subscribed before the old detector goes, so a detector that cleared the whole event on leaving
  // would silence this listener and fail the check below.
  auto other = Screen().OnSystemBrightnessChanged.Subscribe([&seen](float v) { seen = v; });
  // A rebuilt detector (a new instance) removes only its own listener.
  rest->GetNode().SetActive(false);
  world.Destroy(&rest->GetNode());
  Frames(1);
  world.Build([this] {
    rest = world.CreateNode("DeviceRestingDetection")->AddComponent<DeviceRestingDetection>();
    rest->arCalibrationManager = manager->Weak<ARCalibrationManager>();
  });
  Frames(1);
  EnterAR();
  EXPECT_FLOAT_EQ(rest->brightnessAtStart, 0.4f) << "the rebuild keeps the visitor's brightness";
  // A change made by the user during AR replaces the value to return to, so leaving AR ends at 0.7
  // and not at 0.4.
  Screen().SystemSetBrightness(0.7f);
  EXPECT_FLOAT_EQ(seen, 0.7f);
  EXPECT_FLOAT_EQ(rest->brightnessAtStart, 0.7f);
  manager->SetAREnabled(false);
  EXPECT_FLOAT_EQ(Screen().Brightness(), 0.7f);
  // The listener writes to a local variable and the world outlives this test body, so it has to be
  // removed before that variable goes out of scope.
  other.Remove();
}

TEST_F(RestingDevice, QuitReportsTheAverageFrameRate) {
  // Gives the average some frames to work with before quitting sends it.
  Run(1.0);
  world.Quit();
  EXPECT_NE(std::find(analytics->names.begin(), analytics->names.end(), "average_fps"), analytics->names.end());
}

struct LightEstimate : ARManagerFixture {
  Engine::Light* light = nullptr;
  LightEstimation* estimation = nullptr;
  void SetUp() override {
    ARManagerFixture::SetUp();
    world.Build([this] {
      Engine::Node* node = world.CreateNode("Directional Light");
      light = node->AddComponent<Engine::Light>();
      estimation = node->AddComponent<LightEstimation>();
      estimation->arCalibrationManager = manager->Weak<ARCalibrationManager>();
    });
    Frames(1);
  }
};

TEST_F(LightEstimate, AppliedAtMostFiveTimesASecondOnlyWhileAROn) {
  sim.environmentLight.averageBrightness = 0.3f;
  Run(0.5);
  // The estimate is an optional value, still empty because the camera that would deliver it comes
  // with the rig.
  EXPECT_FALSE(estimation->brightness) << "no rig, no estimate";
  EnterAR();
  Platform::AR::ARCameraManager* camera = manager->ARSetup()->arCameraManager.Get();
  EXPECT_TRUE(Platform::AR::Includes(camera->requestedLightEstimation, Platform::AR::LightEstimation::AmbientIntensity));
  EXPECT_TRUE(Platform::AR::Includes(camera->requestedLightEstimation, Platform::AR::LightEstimation::AmbientColor));
  Frames(2);
  ASSERT_TRUE(estimation->brightness);
  // The intensity is twice the average brightness, 0.3 * 2 = 0.6, while the ambient colour takes
  // the 0.3 as it is.
  EXPECT_FLOAT_EQ(light->intensity, 0.6f);
  EXPECT_FLOAT_EQ(Engine::RenderSettings::Of(world).ambientLight.r, 0.3f);
  // Two estimates 0.1 s apart: only the first counts.
  sim.environmentLight.averageBrightness = 0.5f;
  // Steps frame by frame until 0.5 * 2 = 1.0 is applied, so the timing below starts right at an
  // applied estimate. The limit of 20 frames keeps a failure from looping forever.
  for (int i = 0; i < 20 && light->intensity != 1.0f; ++i) Frames(1);
  ASSERT_FLOAT_EQ(light->intensity, 1.0f);
  const double applied = estimation->lastFrameTime;
  sim.environmentLight.averageBrightness = 0.1f;
  // 0.1 s is within the 0.2 s between two estimates, so the new brightness must wait. The further
  // 0.12 s brings the total to 0.22 s, and 0.1 * 2 = 0.2 is applied.
  Run(0.1);
  EXPECT_FLOAT_EQ(light->intensity, 1.0f);
  EXPECT_EQ(estimation->lastFrameTime, applied);
  Run(0.12);
  EXPECT_FLOAT_EQ(light->intensity, 0.2f);
  manager->SetAREnabled(false);
  Frames(2);
  EXPECT_FALSE(manager->ARSetup());
}

TEST_F(LightEstimate, MainLightValuesWinOverAmbientOnes) {
  settings->projectName = "Sample";
  // The ambient and main light values differ on purpose, so the result shows its source: the
  // average brightness would give an intensity of 0.5, the main light gives 1.7.
  sim.environmentLight.averageBrightness = 0.25f;
  sim.environmentLight.colorCorrection = glm::vec4(0.5f, 0.5f, 0.5f, 1.0f);
  sim.environmentLight.mainLightColor = glm::vec4(1.0f, 0.9f, 0.8f, 1.0f);
  sim.environmentLight.mainLightDirection = glm::vec3(0.0f, -1.0f, 1.0f);
  sim.environmentLight.mainLightIntensityLumens = 1200.0f;
  sim.environmentLight.averageMainLightBrightness = 1.7f;
  std::array<float, 27> harmonics{};
  // One non-zero coefficient is enough to recognise the harmonics in the ambient probe.
  harmonics[0] = 0.8f;
  sim.environmentLight.ambientSphericalHarmonics = harmonics;
  EnterAR();
  Platform::AR::ARCameraManager* camera = manager->ARSetup()->arCameraManager.Get();
  // Widens the request to the main light and the harmonics as well, so that the camera reports
  // them.
  camera->requestedLightEstimation = Platform::AR::LightEstimation::Everything;
  Run(0.3);
  EXPECT_EQ(light->color, glm::vec4(1.0f, 0.9f, 0.8f, 1.0f));
  EXPECT_FLOAT_EQ(light->intensity, 1.7f);
  EXPECT_FLOAT_EQ(*estimation->mainLightIntensityLumens, 1200.0f);
  const glm::vec3 along = light->GetNode().Forward();
  // The estimate is given relative to the session, so the origin's rotation takes it into the
  // world. It is normalised because (0, -1, 1) has a length of about 1.41, and the dot product is
  // compared with 1.
  const glm::vec3 expected = glm::normalize(manager->ARSetup()->arSessionOrigin.Get()->GetNode().Rotation() *
                                            glm::vec3(0.0f, -1.0f, 1.0f));
  EXPECT_NEAR(glm::dot(along, expected), 1.0f, 1e-4) << "the light looks along the estimate, in the world";
  EXPECT_EQ(Engine::RenderSettings::Of(world).ambientMode, Engine::RenderSettings::AmbientMode::Skybox);
  EXPECT_FLOAT_EQ(Engine::RenderSettings::Of(world).ambientProbe[0], 0.8f);
}

TEST_F(LightEstimate, TheRigsBackgroundDrawsWithItsOwnCopyOfTheCameraMaterial) {
  EnterAR();
  Platform::AR::ARCameraBackground* background = manager->ARSetup()->arCameraBackgroundComponent.Get();
  ASSERT_TRUE(background);
  auto* copy = manager->ARSetup()->GetNode().GetComponentInChildren<CameraMaterial>(true);
  ASSERT_TRUE(copy && copy->cameraMaterial && copy->customCameraMaterial);
  EXPECT_TRUE(background->useCustomMaterial);
  EXPECT_EQ(background->CurrentMaterial(), copy->customCameraMaterial);
  EXPECT_NE(copy->customCameraMaterial, copy->cameraMaterial) << "a private copy";
  EXPECT_EQ(copy->customCameraMaterial->Name(), copy->cameraMaterial->Name());
  // Writing to the copy and finding the source without the property proves that the two share no
  // state; different pointers alone would not.
  copy->customCameraMaterial->SetFloat("_Brightness", 2.0f);
  EXPECT_FALSE(copy->cameraMaterial->HasProperty("_Brightness"));
}

}  // namespace
}  // namespace Mirvel::ARCalibration::Testing
