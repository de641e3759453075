/*
 * Drives the simulated location service on world time, with no real waiting. A test sets the
 * permission and the device's switches, calls Start and runs the world past the start-up delay
 * before it expects a fix. Position and heading belong to the device itself, so the path and
 * compass tests work without starting the service. Where the service does run, LastFix follows the
 * position only in steps of the update distance.
 */
#include <gtest/gtest.h>

#include "engine/World.h"
#include "platform/device/SimulatedLocation.h"
#include "platform/permissions/IPermissionPlatform.h"
#include "platform/permissions/SimulatedPermissions.h"

namespace Mirvel::Testing {
namespace {

using Engine::World;
using Platform::Device::LocationServiceStatus;
using Platform::Device::PathPoint;
using Platform::Device::SimulatedLocation;
using Platform::Permissions::SimulatedPermissions;
using Platform::Permissions::kFineLocation;

// Each test gets a new world, so permissions and positions don't carry over. `world` must stay
// declared above `location`, which is initialised from it.
class SimulatedLocationTest : public ::testing::Test {
 protected:
  World world;
  SimulatedLocation& location = SimulatedLocation::Of(world);

  void Grant() { SimulatedPermissions::Of(world).SetState(kFineLocation, SimulatedPermissions::State::Granted); }
};

TEST_F(SimulatedLocationTest, StartRunsAfterTheStartUpDelayOnlyWithThePermission) {
  struct Case {
    const char* name;
    bool granted;
    bool enabled;
    SimulatedLocation::StartUpOutcome outcome;
    LocationServiceStatus after;
  };
  const Case cases[] = {
      {"granted", true, true, SimulatedLocation::StartUpOutcome::Run, LocationServiceStatus::Running},
      {"not granted", false, true, SimulatedLocation::StartUpOutcome::Run, LocationServiceStatus::Failed},
      {"switched off", true, false, SimulatedLocation::StartUpOutcome::Run, LocationServiceStatus::Failed},
      {"scripted failure", true, true, SimulatedLocation::StartUpOutcome::Fail, LocationServiceStatus::Failed},
      {"never finishes", true, true, SimulatedLocation::StartUpOutcome::NeverFinish,
       LocationServiceStatus::Initializing},
  };
  for (const Case& c : cases) {
    // A world of its own for each case, because a permission granted in one row would otherwise
    // still hold in the next.
    World w;
    SimulatedLocation& device = SimulatedLocation::Of(w);
    if (c.granted) SimulatedPermissions::Of(w).SetState(kFineLocation, SimulatedPermissions::State::Granted);
    device.locationEnabled = c.enabled;
    device.startUpOutcome = c.outcome;
    device.startUpDelaySeconds = 2.0;
    EXPECT_EQ(device.Status(), LocationServiceStatus::Stopped) << c.name;
    device.Start(5, 1);
    // The two runs straddle the delay of 2.0 s: at 1.9 s even the cases that will fail are still
    // initializing, and at 2.1 s the outcome shows.
    w.RunFor(1.9);
    EXPECT_EQ(device.Status(), LocationServiceStatus::Initializing) << c.name;
    w.RunFor(0.2);
    EXPECT_EQ(device.Status(), c.after) << c.name;
    // Stop is tried from each end state in the table, Running, Failed and Initializing, and must
    // lead back to Stopped from them all.
    device.Stop();
    EXPECT_EQ(device.Status(), LocationServiceStatus::Stopped) << c.name;
  }
}

TEST_F(SimulatedLocationTest, ARunningServiceFailsWhenThePermissionIsTakenAndRestartsAfresh) {
  Grant();
  location.Start(5, 1);
  world.RunFor(1.5);
  ASSERT_TRUE(location.IsRunning());
  SimulatedPermissions::Of(world).SetState(kFineLocation, SimulatedPermissions::State::Denied);
  // No world time passes between taking the permission and this check, so the failure has to show
  // at once.
  EXPECT_EQ(location.Status(), LocationServiceStatus::Failed);
  Grant();
  location.Start(5, 1);
  EXPECT_EQ(location.Status(), LocationServiceStatus::Initializing) << "a failed service starts over";
  world.RunFor(1.5);
  EXPECT_TRUE(location.IsRunning());
}

TEST_F(SimulatedLocationTest, FixesKeepDoublePrecisionAndFollowTheUpdateDistance) {
  Grant();
  location.SetPosition(48.137433123456, 11.575490987654);
  location.horizontalAccuracy = 4;
  location.verticalAccuracy = 7;
  location.altitude = 519.5;
  // The second argument is the update distance, here 10 m, which the moves below are measured
  // against.
  location.Start(5, 10);
  world.RunFor(1.5);
  Platform::Device::LocationFix fix = location.LastFix();
  // A float near 48 moves in steps of about 0.0000038 degrees, some 0.4 m, so these comparisons
  // would fail if the position passed through one.
  EXPECT_DOUBLE_EQ(fix.latitude, 48.137433123456);
  EXPECT_DOUBLE_EQ(fix.longitude, 11.575490987654);
  EXPECT_DOUBLE_EQ(fix.altitude, 519.5);
  EXPECT_FLOAT_EQ(fix.horizontalAccuracy, 4);
  EXPECT_FLOAT_EQ(fix.verticalAccuracy, 7);
  const double firstStamp = fix.timestamp;
  EXPECT_GT(firstStamp, 0);

  // About 5.6 m north: below the update distance, the fix stays.
  location.SetPosition(48.137483123456, 11.575490987654);
  world.RunFor(1.0);
  EXPECT_DOUBLE_EQ(location.LastFix().latitude, 48.137433123456);
  // About 11 m: a new fix, taken later.
  location.SetPosition(48.137533123456, 11.575490987654);
  world.RunFor(1.0);
  fix = location.LastFix();
  // Each of the two moves was only about 5.6 m. The new fix shows that distance counts from the
  // last fix (about 11 m) and not from the last position set.
  EXPECT_DOUBLE_EQ(fix.latitude, 48.137533123456);
  EXPECT_GT(fix.timestamp, firstStamp);
}

TEST_F(SimulatedLocationTest, FollowingAPathWalksItAtTheSpeedInWorldTimeAndFacesTheWay) {
  // Two legs of about 111.3 m: north, then east (at the equator).
  const PathPoint a{0.0, 0.0}, b{0.001, 0.0}, c{0.001, 0.001};
  const double leg = SimulatedLocation::DistanceMeters(a, b);
  ASSERT_NEAR(leg, 111.32, 0.01);
  // At 2 m/s a leg of 111.32 m takes about 55.7 s, and the run times below are worked out from
  // that.
  location.FollowPath({a, b, c}, 2.0);
  EXPECT_TRUE(location.IsFollowingPath());
  EXPECT_DOUBLE_EQ(location.Position().latitude, 0.0);

  world.RunFor(leg / 2.0 / 2.0);  // half the first leg
  EXPECT_NEAR(location.Position().latitude, 0.0005, 1e-5);
  EXPECT_NEAR(location.Position().longitude, 0.0, 1e-12);
  EXPECT_NEAR(location.TrueHeading(), 0.0f, 0.01f);

  // This runs about 55.7 s: the first half finishes the north leg and the other half goes 27.8 s
  // into the east leg. Time left over at a corner has to carry on into the next leg.
  world.RunFor(leg / 2.0);  // then half of the second leg
  EXPECT_NEAR(location.Position().latitude, 0.001, 1e-9);
  EXPECT_NEAR(location.Position().longitude, 0.0005, 1e-5);
  EXPECT_NEAR(location.TrueHeading(), 90.0f, 0.01f);

  // About 27.8 s of walking remain, so 100 s goes well past the end, and the device must stop on
  // the last point without overshooting.
  world.RunFor(100);
  EXPECT_FALSE(location.IsFollowingPath());
  EXPECT_DOUBLE_EQ(location.Position().latitude, 0.001);
  EXPECT_DOUBLE_EQ(location.Position().longitude, 0.001);
  EXPECT_NEAR(location.TrueHeading(), 90.0f, 0.01f) << "it stays facing the way it came";
}

TEST_F(SimulatedLocationTest, ThePathIsWhatTheServiceReportsWhileItRuns) {
  Grant();
  location.Start(5, 1);
  world.RunFor(1.5);
  location.FollowPath({{48.0, 11.0}, {48.001, 11.0}}, 10.0);
  world.RunFor(5.0);
  // In 5 s at 10 m/s the device walks 50 m of a path of about 111 m, so it is still on its way.
  // The path runs due north, so the latitude alone gives the distance.
  const double walked = SimulatedLocation::DistanceMeters({48.0, 11.0}, {location.LastFix().latitude, 11.0});
  EXPECT_NEAR(walked, 50.0, 0.5);
}

TEST_F(SimulatedLocationTest, CompassReportsOnlyWhenEnabledWithTheDeclination) {
  location.SetHeading(-30.0f);
  EXPECT_FLOAT_EQ(location.Compass().trueHeading, 0.0f) << "disabled";
  location.EnableCompass(true);
  location.magneticDeclination = 40.0f;
  const Platform::Device::CompassReading r = location.Compass();
  // The heading of -30 wraps to 330, and the magnetic one is the true heading less the
  // declination: 330 - 40 = 290.
  EXPECT_FLOAT_EQ(r.trueHeading, 330.0f);
  EXPECT_FLOAT_EQ(r.magneticHeading, 290.0f);
}

// One point gives no leg to walk, and a speed of zero would never arrive. Both put the device on
// the last point at once, with no walk left running.
TEST_F(SimulatedLocationTest, AShortOrStillPathPutsTheDeviceAtItsEnd) {
  location.FollowPath({{1.0, 2.0}}, 3.0);
  EXPECT_FALSE(location.IsFollowingPath());
  EXPECT_DOUBLE_EQ(location.Position().latitude, 1.0);
  location.FollowPath({{1.0, 2.0}, {3.0, 4.0}}, 0.0);
  EXPECT_FALSE(location.IsFollowingPath());
  EXPECT_DOUBLE_EQ(location.Position().longitude, 4.0);
}

}  // namespace
}  // namespace Mirvel::Testing
