/*
 * The tests run the location service against a simulated device and simulated permission answers,
 * with time passing only as the world is stepped. A start goes from the permission through a
 * start-up check with a time limit to the first fix; after that, changes of position and smoothed
 * compass headings are reported as events. With the mock position on, the service reports without
 * the device. The location manager listens to these events, and some tests check what it stores
 * and passes on to the map.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "LocationRig.h"

namespace Mirvel::Location::Testing {
namespace {

using Platform::Device::LocationServiceStatus;
using Platform::Device::SimulatedLocation;

TEST(MapLocationService, AGrantedPermissionStartsTheServiceAndTheFirstFixKeepsItsDigits) {
  LocationRig rig;
  rig.Allow();
  std::vector<glm::dvec2> changes;
  int inited = 0;
  auto t1 = rig.service->OnLocationChanged.Subscribe([&](glm::dvec2 p) { changes.push_back(p); });
  auto t2 = rig.service->OnLocationInited.Subscribe([&] { ++inited; });
  rig.world.StepFrames(1);
  EXPECT_TRUE(rig.service->isStarted);
  EXPECT_EQ(rig.permissions.DialogsShown().size(), 1u);

  rig.world.RunFor(4.0);
  EXPECT_TRUE(rig.service->locationServiceStarted);
  EXPECT_FALSE(rig.service->LocationServicePermissionDenied());
  EXPECT_TRUE(rig.device.CompassEnabled());
  EXPECT_FLOAT_EQ(rig.device.DesiredAccuracy(), 5.0f);
  EXPECT_FLOAT_EQ(rig.device.UpdateDistance(), 1.0f);
  EXPECT_EQ(inited, 1);
  ASSERT_EQ(changes.size(), 1u) << "a still device reports once";
  // The position has to travel as doubles all the way: a float keeps only about seven significant
  // digits, which is metres on the ground at these coordinates.
  EXPECT_DOUBLE_EQ(changes[0].x, kDeviceLat);
  EXPECT_DOUBLE_EQ(changes[0].y, kDeviceLon);
  EXPECT_FLOAT_EQ(rig.service->currentAccuracy, 5.0f) << "the larger of horizontal 5 and vertical 3";

  double lon = 0, lat = 0;
  // Longitude comes first here, while the change event carries latitude in x. Both are doubles, so
  // a swap would compile without a warning.
  rig.service->GetLocation(lon, lat);
  EXPECT_DOUBLE_EQ(lat, kDeviceLat);
  EXPECT_DOUBLE_EQ(lon, kDeviceLon);

  // Walking north reports every fix.
  rig.device.FollowPath({{kDeviceLat, kDeviceLon}, {kDeviceLat + 0.001, kDeviceLon}}, 5.0);
  rig.world.RunFor(5.0);
  EXPECT_GT(changes.size(), 10u);
  EXPECT_GT(changes.back().x, kDeviceLat);
}

TEST(MapLocationService, TheStartUpCheckWaitsUpToItsLimitThenDenies) {
  struct Case {
    const char* name;
    SimulatedLocation::StartUpOutcome outcome;
    double runFor;
    bool started;
    bool denied;
  };
  // The two cases that never finish enclose the time limit. At 29 s the outcome is still open,
  // neither started nor denied; at 31 s it counts as a denial, just like a device that fails.
  const Case cases[] = {
      {"runs", SimulatedLocation::StartUpOutcome::Run, 2.0, true, false},
      {"fails", SimulatedLocation::StartUpOutcome::Fail, 2.0, false, true},
      {"still starting at 29 s", SimulatedLocation::StartUpOutcome::NeverFinish, 29.0, false, false},
      {"timed out at 31 s", SimulatedLocation::StartUpOutcome::NeverFinish, 31.0, false, true},
  };
  for (const Case& c : cases) {
    LocationRig rig([](General::ProjectConfiguration& s) { s.showOnboardingAtStart = true; });
    rig.Grant();
    rig.device.startUpOutcome = c.outcome;
    rig.world.StepFrames(1);
    rig.service->locationServiceStarted = true;  // the check clears it first
    rig.service->CheckLocationStartup();
    EXPECT_FALSE(rig.service->locationServiceStarted) << c.name;
    rig.world.RunFor(c.runFor);
    EXPECT_EQ(rig.service->locationServiceStarted, c.started) << c.name;
    EXPECT_EQ(rig.service->LocationServicePermissionDenied(), c.denied) << c.name;
    // A denial is also sent as one message, and a start that succeeds or is still waiting sends
    // none.
    EXPECT_EQ(rig.deniedMessages, c.denied ? 1 : 0) << c.name;
  }
}

// The device heading held still for `seconds`, then the compass events counted.
struct CompassRig {
  LocationRig rig{[](General::ProjectConfiguration& s) { s.showOnboardingAtStart = true; }};
  std::vector<float> events;
  Engine::EventToken token;
  CompassRig() {
    rig.Grant();
    rig.world.StepFrames(1);
    rig.service->TryStart();
    rig.world.RunFor(3.0);
    // Listening begins only after the service has had three seconds to start, so headings from the
    // start-up are not counted. The callback captures this object, which therefore must not be
    // copied or moved.
    token = rig.service->OnCompassChanged.Subscribe([this](float h) { events.push_back(h); });
  }
  void Hold(float heading, double seconds) {
    rig.device.SetHeading(heading);
    rig.world.RunFor(seconds);
  }
};

TEST(MapLocationService, TheCompassIsSmoothedAndReportedInStepsAboveTheThreshold) {
  CompassRig c;
  ASSERT_TRUE(c.rig.device.IsRunning());
  c.Hold(90.0f, 10.0);
  EXPECT_NEAR(c.rig.service->trueHeading, 90.0f, 0.01f);
  ASSERT_FALSE(c.events.empty());
  EXPECT_GT(c.events.size(), 3u) << "a 90 degree turn comes in several steps";
  // An event comes only once the heading has moved more than 5 degrees from the last one reported,
  // so the turn to 90 can bring no more than 18 of them.
  for (std::size_t i = 1; i < c.events.size(); ++i) EXPECT_GT(c.events[i] - c.events[i - 1], 5.0f);
  EXPECT_FLOAT_EQ(c.rig.service->previousHeading, c.events.back());

  // 358 degrees shows as -2: the output is atan2's.
  c.events.clear();
  // From 90 the short way to 358 is 92 degrees back through zero, so the reported headings must
  // keep falling and end below zero.
  c.Hold(358.0f, 10.0);
  EXPECT_NEAR(c.rig.service->trueHeading, -2.0f, 0.01f);
  ASSERT_FALSE(c.events.empty());
  // The last event may trail the settled heading by up to the threshold, since a smaller remainder
  // is not reported.
  EXPECT_NEAR(c.events.back(), -2.0f, 5.0f);
  for (std::size_t i = 1; i < c.events.size(); ++i) EXPECT_LT(c.events[i], c.events[i - 1]) << "turning back";
}

TEST(MapLocationService, CrossingFrom179ToMinus179IsATwoDegreeTurnWithNoEvent) {
  CompassRig c;
  // Settled at 179 degrees, and 179 was the last heading reported.
  c.rig.device.SetHeading(179.0f);
  const float h = 179.0f * 3.14159265f / 180.0f;
  // Writing the filter's sine and cosine puts it at 179 degrees at once. Turning the device there
  // would raise events on the way and leave a different last reported heading.
  c.rig.service->lastCompassSin = std::sin(h);
  c.rig.service->lastCompassCos = std::cos(h);
  c.rig.service->previousHeading = 179.0f;
  c.rig.world.StepFrames(2);
  ASSERT_NEAR(c.rig.service->trueHeading, 179.0f, 0.01f);
  c.events.clear();
  // A heading of 181 shows as -179. Plain subtraction would make this a turn of 358 degrees and
  // raise an event; taken around the circle it is 2 degrees, below the threshold of 5.
  c.Hold(181.0f, 12.0);
  EXPECT_NEAR(c.rig.service->trueHeading, -179.0f, 0.01f);
  // The text after the check is evaluated only when the check fails, so front() is not called on
  // the empty list.
  EXPECT_TRUE(c.events.empty()) << "the first event: " << c.events.front();
}

TEST(MapLocationService, TheFirstMockUpdateReportsEvenAZeroPositionAndTheManagerTakesItOnlyFromTheStartHandler) {
  LocationRig rig;
  rig.service->useMockGPS = true;
  // Left on, this switch would turn the mock position off again before anything is reported.
  rig.service->disableMockInPublish = false;
  rig.service->mockCompass = 33.0f;
  int inited = 0, changed = 0;
  std::vector<float> headings;
  auto t1 = rig.service->OnLocationInited.Subscribe([&] { ++inited; });
  auto t2 = rig.service->OnLocationChanged.Subscribe([&](glm::dvec2) { ++changed; });
  auto t3 = rig.service->OnCompassChanged.Subscribe([&](float h) { headings.push_back(h); });
  // The mock values stay the same over the three frames, so the first of them reports and the
  // other two add nothing.
  rig.world.StepFrames(3);  // no permission answer: the device never runs
  EXPECT_EQ(inited, 1);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(headings, std::vector<float>{33.0f});
  EXPECT_FLOAT_EQ(rig.service->currentAccuracy, 10.0f);
  EXPECT_TRUE(rig.manager->isGPSInitialized);
  EXPECT_DOUBLE_EQ(rig.manager->currentLatitude, 0.0) << "the start handler takes every position";
  EXPECT_DOUBLE_EQ(rig.manager->lastGPSLatitude, kStartLat) << "the sensor handler ignores a zero position";

  // A position other than zero passes both handlers, so the current and the last GPS values now
  // agree with it, and the map receives it with latitude first.
  rig.service->mockPosition = {47.5, 9.25};
  rig.world.StepFrames(1);
  EXPECT_EQ(changed, 2);
  EXPECT_DOUBLE_EQ(rig.manager->lastGPSLatitude, 47.5);
  EXPECT_DOUBLE_EQ(rig.manager->currentLongitude, 9.25);
  ASSERT_TRUE(rig.map->userLocation.has_value());
  EXPECT_DOUBLE_EQ(rig.map->userLocation->first, 47.5);
}

TEST(MapLocationService, WithMockSwitchedOffInPublishNothingIsReportedUntilTheDeviceRuns) {
  LocationRig rig;
  rig.service->useMockGPS = true;  // disableMockInPublish stays on
  int changed = 0;
  auto t = rig.service->OnLocationChanged.Subscribe([&](glm::dvec2) { ++changed; });
  // The service turns the mock flag off by itself and, with no device running, has no position to
  // report.
  rig.world.StepFrames(3);
  EXPECT_FALSE(rig.service->useMockGPS);
  EXPECT_EQ(changed, 0);
  EXPECT_FALSE(rig.service->isPositionInited);
}

TEST(MapLocationService, StopClearsStartedAndStopsTheDevice) {
  LocationRig rig;
  rig.Allow();
  rig.world.RunFor(4.0);
  ASSERT_TRUE(rig.device.IsRunning());
  rig.service->StopLocationService();
  EXPECT_FALSE(rig.service->isStarted);
  EXPECT_EQ(rig.device.Status(), LocationServiceStatus::Stopped);
  EXPECT_FALSE(rig.service->IsLocationServiceRunning());
}

}  // namespace
}  // namespace Mirvel::Location::Testing
