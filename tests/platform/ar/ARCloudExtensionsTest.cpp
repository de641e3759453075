// The simulated AR cloud extensions: the session's frame against the globe,
// the earth's localisation and terrain anchors, cloud anchors hosted by one
// device and resolved by another, and the anchor record's file text.
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "ARRigFixture.h"
#include "platform/ar/ARCloudAnchorManager.h"
#include "platform/ar/AREarthManager.h"
#include "platform/ar/ICloudAnchorService.h"
#include "platform/device/SimulatedLocation.h"
#include "support/RealWaits.h"

namespace Mirvel::Platform::AR::Testing {
namespace {

using Device::SimulatedLocation;

constexpr double kLat = 48.2085;
constexpr double kLon = 16.3725;

// One phone standing at the station, facing `heading`, tracking.
struct Phone : ARRigFixture {
  // TestBody is pure virtual in gtest. Overriding it lets a test create a Phone as a plain object,
  // even two at once; the runner does not call SetUp on such an object.
  void TestBody() override {}
  using ARRigFixture::rig;
  using ARRigFixture::sim;
  using ARRigFixture::world;
  void Stand(double heading) {
    // A test may hold two phones, each with its own world, so the helpers that step or pump open a
    // scope on their own world first.
    Engine::World::Scope scope(world);
    // Position and heading must be set before tracking starts, because the session's axes are
    // fixed by the heading it begins with.
    SimulatedLocation::Of(world).SetPosition(kLat, kLon);
    SimulatedLocation::Of(world).SetHeading(static_cast<float>(heading));
    StartTracking();
  }
  void Frames(int n) {
    Engine::World::Scope scope(world);
    for (int i = 0; i < n; ++i) Frame();
  }
  // Turns the phone a little more than a full circle, so the earth sees all around.
  void LookAround() {
    Engine::World::Scope scope(world);
    SimulatedLocation& location = SimulatedLocation::Of(world);
    const float start = location.TrueHeading();
    // 250 steps of 1.5 degrees make 375, so the circle closes with 15 degrees to spare. Each
    // heading is worked out from the start value and wrapped by fmod: from 0, step 240 gives 0
    // again and the last step gives 15.
    for (int i = 1; i <= 250; ++i) {
      location.SetHeading(std::fmod(start + 1.5f * i, 360.0f));
      Frame();
    }
  }
  template <class P>
  bool Pump(const std::shared_ptr<P>& promise) {
    // Waits in real time, up to the limit, for a promise that frames alone may not finish. False
    // means it is still pending, so callers check this before they read Result().
    Engine::World::Scope scope(world);
    return world.PumpUntil([&] { return promise->State() != PromiseState::Pending; },
                           Mirvel::Testing::kRealWaitSeconds);
  }
  ARSimulation::GeoPoint GeoOf(const ARAnchor& anchor) { return sim.SessionToGeo(anchor.SessionPose().position); }
};

// Straight-line distance from the ground distance and the height difference: 3 m apart and 4 m
// higher gives 5 m. An anchor at the right place but the wrong height therefore fails too.
double MetresBetween(const ARSimulation::GeoPoint& a, const ARSimulation::GeoPoint& b) {
  const double horizontal = SimulatedLocation::DistanceMeters({a.latitude, a.longitude}, {b.latitude, b.longitude});
  return std::hypot(horizontal, a.altitude - b.altitude);
}

TEST(ARSimulationGeoTest, SessionPointsGoToTheGlobeAndBackToTheMillimetre) {
  Phone phone;
  // An oblique heading mixes both horizontal axes. The round trip alone would still pass if both
  // conversions shared a mistake, so the second half checks an absolute direction and distance.
  phone.Stand(37.0);
  for (const glm::vec3 p : {glm::vec3(0, 0, 0), glm::vec3(3, 1.5f, -7), glm::vec3(-120, 0, 85), glm::vec3(400, -2, 300)}) {
    const glm::vec3 back = phone.sim.GeoToSession(phone.sim.SessionToGeo(p));
    ExpectNear(back, p, 1e-3f);
  }
  // Session +Z is the heading the session began with: 10 m ahead at 90° is 10 m east.
  Phone east;
  east.Stand(90.0);
  const ARSimulation::GeoPoint ahead = east.sim.SessionToGeo({0, 0, 10});
  EXPECT_NEAR(SimulatedLocation::BearingDegrees({kLat, kLon}, {ahead.latitude, ahead.longitude}), 90.0, 0.01);
  EXPECT_NEAR(SimulatedLocation::DistanceMeters({kLat, kLon}, {ahead.latitude, ahead.longitude}), 10.0, 1e-3);
}

TEST(AREarthManagerTest, AccuracyStartsPoorAndImprovesOnlyAsThePhoneLooksAround) {
  Phone phone;
  phone.Stand(0.0);
  AREarthManager& earth = *phone.rig.earth;
  EXPECT_EQ(earth.EarthTrackingState(), TrackingState::None) << "the geospatial mode starts disabled";
  earth.geospatialMode = GeospatialMode::Enabled;
  // The earth's values are refreshed by frames, so a few must run after the mode is enabled before
  // the starting accuracy is read.
  phone.Frames(2);
  const EarthSimulation& sim = EarthSimulation::Of(phone.world);
  GeospatialPose start = earth.CameraGeospatialPose();
  EXPECT_DOUBLE_EQ(start.horizontalAccuracy, sim.startHorizontalAccuracy);
  EXPECT_DOUBLE_EQ(start.orientationYawAccuracy, sim.startYawAccuracy);
  phone.Frames(300);  // standing still for 5 s changes nothing
  EXPECT_DOUBLE_EQ(earth.CameraGeospatialPose().horizontalAccuracy, sim.startHorizontalAccuracy);
  phone.LookAround();
  const GeospatialPose after = earth.CameraGeospatialPose();
  // Equality, not nearness: a full turn must bring the estimate to its best value exactly.
  EXPECT_DOUBLE_EQ(after.horizontalAccuracy, sim.bestHorizontalAccuracy);
  EXPECT_DOUBLE_EQ(after.orientationYawAccuracy, sim.bestYawAccuracy);
  // The reported place is off by the noise times the estimate, never more.
  const ARSimulation::GeoPoint truth = phone.sim.SessionToGeo(phone.sim.CameraPose().position);
  const double off = SimulatedLocation::DistanceMeters({truth.latitude, truth.longitude}, {after.latitude, after.longitude});
  EXPECT_NEAR(off, sim.noise * after.horizontalAccuracy, 1e-3);
  const double trueHeading = SimulatedLocation::Of(phone.world).TrueHeading();
  // The remainder folds the difference into -180 to 180, so 359 against 1 counts as 2 degrees and
  // not 358. The absolute value accepts an error to either side.
  EXPECT_NEAR(std::abs(std::remainder(after.heading - trueHeading, 360.0)), sim.noise * after.orientationYawAccuracy, 1e-3);
}

TEST(AREarthManagerTest, TwoPhonesAtOnePlacePutATerrainAnchorOnTheSameRealSpot) {
  Phone a, b;
  // With the noise off, what the two phones give can be compared to the millimetre.
  EarthSimulation::Of(a.world).noise = 0.0;
  EarthSimulation::Of(b.world).noise = 0.0;
  a.Stand(10.0);
  b.Stand(250.0);  // its session space faces elsewhere
  a.rig.earth->geospatialMode = GeospatialMode::Enabled;
  b.rig.earth->geospatialMode = GeospatialMode::Enabled;
  // 0.00005 degrees of latitude is about 5.6 m north; 0.00004 of longitude is about 3.0 m west at
  // this latitude, where a degree of longitude is only two thirds as long. Together that is about
  // 6.3 m.
  const double lat = kLat + 0.00005, lon = kLon - 0.00004;  // some 6 m away
  auto pa = a.rig.earth->ResolveAnchorOnTerrainAsync(lat, lon, 0.0, glm::quat(1, 0, 0, 0));
  auto pb = b.rig.earth->ResolveAnchorOnTerrainAsync(lat, lon, 0.0, glm::quat(1, 0, 0, 0));
  // Each phone has its own world and clock, so stepping one does not advance the other's request.
  a.Frames(60);
  b.Frames(60);
  ASSERT_EQ(pa->State(), PromiseState::Done);
  ASSERT_EQ(pb->State(), PromiseState::Done);
  ASSERT_EQ(pa->Result().state, TerrainAnchorState::Success);
  ARAnchor* anchorA = pa->Result().anchor.Get();
  ARAnchor* anchorB = pb->Result().anchor.Get();
  ASSERT_TRUE(anchorA && anchorB);
  EXPECT_LT(MetresBetween(a.GeoOf(*anchorA), b.GeoOf(*anchorB)), 1e-3);
  // Agreeing with each other is not enough, as both could be wrong alike; this ties the spot to
  // the place asked for, height included.
  EXPECT_LT(MetresBetween(a.GeoOf(*anchorA), {lat, lon, 0.0}), 1e-3);
  // The same north-facing turn in both real worlds, whatever the session's axes.
  const glm::quat ra = a.sim.SessionToEun(anchorA->SessionPose().rotation);
  const glm::quat rb = b.sim.SessionToEun(anchorB->SessionPose().rotation);
  // A quaternion and its negative are the same rotation, hence the absolute value. The dot product
  // is the cosine of half the angle between them, so this limit allows about 0.16 degrees.
  EXPECT_GT(std::abs(glm::dot(ra, rb)), 0.999999f);
}

TEST(AREarthManagerTest, ATerrainAnchorWaitsForTheEarthAndReportsScriptedFailures) {
  Phone phone;
  phone.Stand(0.0);
  auto waiting = phone.rig.earth->ResolveAnchorOnTerrainAsync(kLat, kLon, 0.0, glm::quat(1, 0, 0, 0));
  phone.Frames(120);
  EXPECT_EQ(waiting->State(), PromiseState::Pending) << "no earth tracking while the mode is disabled";
  // The scripted result must be in place before the mode is enabled, since the waiting request may
  // finish within the next frames.
  EarthSimulation::Of(phone.world).terrainResult = TerrainAnchorState::ErrorUnsupportedLocation;
  phone.rig.earth->geospatialMode = GeospatialMode::Enabled;
  phone.Frames(2);
  ASSERT_EQ(waiting->State(), PromiseState::Done);
  EXPECT_EQ(waiting->Result().state, TerrainAnchorState::ErrorUnsupportedLocation);
  // A failed request still ends as Done. The state tells the failure and the anchor stays null, so
  // callers must look at the state first.
  EXPECT_FALSE(waiting->Result().anchor);
}

// Phone b resolves through phone a's folder, as the devices of one run do.
struct TwoPhones {
  Phone a, b;
  TwoPhones(double headingA, double headingB) {
    a.Stand(headingA);
    b.Stand(headingB);
    // Both services are given this one folder, while each keeps its own phone's world. That folder
    // is the only link between the two phones.
    auto shared = a.world.DataFolder() / "CloudAnchors";
    ICloudAnchorService::Register(a.world, std::make_shared<FolderCloudAnchorService>(a.world, shared));
    ICloudAnchorService::Register(b.world, std::make_shared<FolderCloudAnchorService>(b.world, shared));
    a.rig.cloudAnchors->cloudAnchorMode = true;
    b.rig.cloudAnchors->cloudAnchorMode = true;
  }
  // Places a local anchor on phone a, hosts it and returns its cloud id, or an empty string if the
  // wait runs out or hosting fails. The place and turn kept for comparison are written only on
  // success.
  std::string Host(const Pose& worldPose) {
    Engine::World::Scope scope(a.world);
    ARAnchor* local = a.rig.anchors->AddAnchor(worldPose);
    // A new anchor is pending until a frame has run, so one is stepped before hosting.
    a.Frames(1);
    auto hosted = a.rig.cloudAnchors->HostCloudAnchorAsync(*local, 365);
    if (!a.Pump(hosted) || hosted->Result().state != CloudAnchorState::Success) return {};
    // Session coordinates mean nothing to the other phone, so the place and the turn are kept in
    // globe terms for the comparison.
    hostedGeo = a.GeoOf(*local);
    hostedEun = a.sim.SessionToEun(local->SessionPose().rotation);
    return hosted->Result().cloudAnchorId;
  }
  ARSimulation::GeoPoint hostedGeo;
  glm::quat hostedEun;
};

TEST(ARCloudAnchorManagerTest, AnAnchorHostedByOnePhoneIsResolvedByAnotherAtTheSameRealPlace) {
  // The phones face opposite ways, so a session pose handed over unconverted would end up on the
  // wrong side.
  TwoPhones phones(20.0, 200.0);
  Pose where;
  where.position = {1.5f, -1.2f, 3.0f};
  where.rotation = glm::angleAxis(glm::radians(30.0f), glm::vec3(0, 1, 0));
  const std::string id = phones.Host(where);
  ASSERT_FALSE(id.empty());
  // Only the id passes from one phone to the other here; the pose has to come from the hosted
  // record.
  auto resolved = phones.b.rig.cloudAnchors->ResolveCloudAnchorAsync(id);
  ASSERT_TRUE(phones.b.Pump(resolved));
  ASSERT_EQ(resolved->Result().state, CloudAnchorState::Success);
  ARAnchor* found = resolved->Result().anchor.Get();
  ASSERT_TRUE(found);
  EXPECT_LT(MetresBetween(phones.b.GeoOf(*found), phones.hostedGeo), 1e-3);
  EXPECT_GT(std::abs(glm::dot(phones.b.sim.SessionToEun(found->SessionPose().rotation), phones.hostedEun)), 0.999999f);
}

TEST(ARCloudAnchorManagerTest, UnknownExpiredOrUnservedRequestsFail) {
  TwoPhones phones(0.0, 0.0);
  ARCloudAnchorManager& b = *phones.b.rig.cloudAnchors;
  // This id has an acceptable form but no record, so it fails in the lookup and not when the
  // request is made.
  auto unknown = b.ResolveCloudAnchorAsync("never-hosted");
  ASSERT_TRUE(phones.b.Pump(unknown));
  EXPECT_EQ(unknown->Result().state, CloudAnchorState::ErrorResolvingCloudIdNotFound);

  const std::string id = phones.Host(Pose{{0, 0, 2}, {1, 0, 0, 0}});
  ASSERT_FALSE(id.empty());
  // A year and a day later the record's expiry has passed.
  phones.b.world.GetClock().SetWallClockStart(phones.b.world.GetClock().WallClockStart() + 366LL * 86400000);
  auto expired = b.ResolveCloudAnchorAsync(id);
  ASSERT_TRUE(phones.b.Pump(expired));
  EXPECT_EQ(expired->Result().state, CloudAnchorState::ErrorResolvingExpired);

  // Failed when made: an id that is no file name, or the mode off.
  EXPECT_EQ(b.ResolveCloudAnchorAsync("../logins")->State(), PromiseState::Done);
  // Neither this check nor the one above pumps the world, so the promise must already be done when
  // the call returns.
  b.cloudAnchorMode = false;
  EXPECT_EQ(b.ResolveCloudAnchorAsync(id)->State(), PromiseState::Done);
}

TEST(HostedAnchorRecordTest, TheFileTextRoundTripsByteForByte) {
  // The comparison is byte for byte, so key order, indentation, number form and the final newline
  // all count. 0.7071067690849304 is the float nearest to the square root of one half, written out
  // as a double.
  const std::string fixture =
      "{\n"
      "  \"id\": \"ua-0123456789abcdefghijklmn\",\n"
      "  \"latitude\": 48.2085,\n"
      "  \"longitude\": 16.3725,\n"
      "  \"altitude\": 171.25,\n"
      "  \"eunRotation\": {\n"
      "    \"x\": 0.0,\n"
      "    \"y\": 0.7071067690849304,\n"
      "    \"z\": 0.0,\n"
      "    \"w\": 0.7071067690849304\n"
      "  },\n"
      "  \"expiry\": \"2027-12-20T14-05-09Z\"\n"
      "}\n";
  HostedAnchorRecord record;
  ASSERT_TRUE(DecodeHostedAnchor(fixture, record));
  EXPECT_EQ(record.id, "ua-0123456789abcdefghijklmn");
  EXPECT_EQ(record.expiry, "2027-12-20T14-05-09Z");
  EXPECT_EQ(EncodeHostedAnchor(record), fixture);

  struct Case {
    const char* why;
    std::string text;
  };
  auto with = [&](const std::string& from, const std::string& to) {
    std::string t = fixture;
    // Replaces the first match only. The searched text must occur in the fixture: otherwise find
    // returns npos and replace throws.
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  // Each case spoils one thing in a good record. The last puts 5000 spaces in front, which JSON
  // permits as whitespace, so only the length can be the reason to refuse it.
  for (const Case& c : {Case{"a path for an id", with("ua-0123456789abcdefghijklmn", "../../etc")},
                        Case{"an expiry in another form", with("2027-12-20T14-05-09Z", "2027-12-20 14:05:09")},
                        Case{"a latitude off the globe", with("48.2085", "148.2085")},
                        Case{"a rotation missing", with("\"w\"", "\"v\"")},
                        Case{"not JSON", "{\"id\": "},
                        Case{"far too long", std::string(5000, ' ') + fixture}}) {
    HostedAnchorRecord out;
    EXPECT_FALSE(DecodeHostedAnchor(c.text, out)) << c.why;
  }
}

}  // namespace
}  // namespace Mirvel::Platform::AR::Testing
