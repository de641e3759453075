// Calibrating where no marker is: cloud anchors hosted by a creator's phone
// and found by a visitor's, in the assembled app.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "TourPhones.h"
#include "app/CalibrationScreens.h"
#include "ar/calibration/ARCalibrationManager.h"
#include "ar/calibration/ARGroundShadowsManager.h"
#include "ar/calibration/ARSetupManager.h"
#include "ar/calibration/CloudAnchorCalibration.h"
#include "ar/calibration/FreePlacementInteraction.h"
#include "ar/calibration/GeospatialCalibrationAsync.h"
#include "ar/scene/ARSceneManager.h"
#include "data/CloudAnchorRecord.h"
#include "data/DatabaseManager.h"
#include "data/Personas.h"
#include "data/StationRecord.h"
#include "engine/Camera.h"
#include "engine/InputState.h"
#include "engine/MathUtil.h"
#include "engine/Node.h"
#include "platform/ar/ARSessionOrigin.h"
#include "platform/ar/AREarthManager.h"
#include "platform/ar/ICloudAnchorService.h"
#include "ar/calibration/GeospatialCalibration.h"
#include "ar/calibration/GeospatialPanels.h"
#include "content/AudioManager.h"
#include "engine/CanvasGroup.h"
#include "frame/ActiveProjectConfiguration.h"
#include "screens/GlimoViewController.h"
#include "editor/EditToolbar.h"
#include "editor/ManipulationGestures.h"
#include "engine/Screen.h"

namespace Mirvel::App {
namespace {

// Goes through Global::Instance(), so it is called from inside On, for the phone whose app is
// meant. Gives null when the tour has no station 001. The record is the app's own, so changes made
// through it take effect.
std::shared_ptr<Data::StationRecord> Station001(Engine::World&) {
  for (const auto& s : Global::Instance()->databaseManager->stations())
    if (s->stationID == "001") return s;
  return nullptr;
}

// The content origin's place in the real world: geographic, and its yaw in east-up-north.
struct Place {
  // Degrees in double: near 48 degrees neighbouring float values lie about 0.4 m apart, while the
  // tests compare places to the millimetre.
  double latitude = 0, longitude = 0;
  float yaw = 0;
};
// Latitude and longitude come from ContentOriginPlace, the yaw from the pose of the objects
// origin. A place that cannot be told is recorded as a failure here, and the caller still gets a
// Place.
Place OriginPlace(Engine::World& world) {
  Place place;
  EXPECT_TRUE(ContentOriginPlace(world, place.latitude, place.longitude));
  auto* ar = ARCalibration::ARCalibrationManager::Instance();
  auto* sessionOrigin = ar->ARSetup()->arSessionOrigin.Get();
  const Platform::AR::Pose world_pose{ar->objectsOrigin->Position(), ar->objectsOrigin->Rotation()};
  // World to session, then session to east-up-north. A session's axes depend on how the phone was
  // held when it began, so yaws of two phones are comparable only after the second step.
  const glm::quat eun = Platform::AR::ARSimulation::Of(world).SessionToEun(sessionOrigin->WorldToSession(world_pose).rotation);
  // Wrapped to one turn, yet two nearly equal headings can still land on either side of the seam,
  // so callers compare the difference through std::remainder.
  place.yaw = Engine::Math::WrapDegrees(Engine::Math::QuatToEuler(eun).y);
  return place;
}

// A tap on the floor `ahead` metres in front of the phone and `right` to its side.
bool TapTheFloor(TourPhones& phones, TourPhone& phone, float ahead, float right) {
  // Turns a spot on the floor into a screen position and puts one finger there. Gives false when
  // there is no AR rig or camera yet, and callers assert on that.
  const bool tapped = phone.On([&](Engine::World& w) {
    auto* rig = ARCalibration::ARCalibrationManager::Instance()->ARSetup();
    Engine::Camera* camera = rig ? rig->arCamera.Get() : nullptr;
    if (!camera) return false;
    const Engine::Node& eye = camera->GetNode();
    glm::vec3 forward = eye.Rotation() * glm::vec3(0, 0, 1);
    // Drops the pitch, so `ahead` is measured along the floor however far the phone is tipped. The
    // view must not point straight up or down, which would leave no direction to normalise.
    forward.y = 0;
    forward = glm::normalize(forward);
    const glm::vec3 side = glm::cross(glm::vec3(0, 1, 0), forward);
    // The spot lies 1.2 m below the eye, the same drop the test gives to AddFloorBelowCamera. With
    // another floor height the tap would land nearer or further away than `ahead`.
    const glm::vec3 spot = eye.Position() + forward * ahead - side * right - glm::vec3(0, 1.2f, 0);
    const glm::vec3 screen = camera->WorldToScreenPoint(spot);
    auto& input = w.Service<Engine::InputState>();
    input.BeginFrame();
    input.SetTouches({{1, glm::vec2(screen.x, screen.y), Engine::TouchPhase::Began}});
    return true;
  });
  // The finger stays down for one frame, so the app sees the touch begin. It is lifted after that
  // without running a frame, so the app notices the lift in the next frame the caller runs.
  phones.Run(kPhoneFrame);
  phone.On([](Engine::World& w) {
    auto& input = w.Service<Engine::InputState>();
    input.BeginFrame();
    input.SetTouches({});
    return true;
  });
  return tapped;
}

TEST(CloudAnchorAppTest, AnAdditionalAnchorAloneBringsTheContentWhereTheMainAnchorPutIt) {
  TourPhone creator{"creator", std::make_shared<Data::Creator>()};
  TourPhone visitor{"visitor", std::make_shared<Data::Traveller>()};
  // Both services work on this one folder in the creator's data, which is how an anchor hosted by
  // one phone is found by the other.
  const std::filesystem::path shared = creator.d.world.DataFolder() / "CloudAnchors";
  for (TourPhone* p : {&creator, &visitor})
    p->On([&](Engine::World& w) {
      Platform::AR::ICloudAnchorService::Register(w, std::make_shared<Platform::AR::FolderCloudAnchorService>(w, shared));
      return true;
    });
  creator.Start();
  visitor.Start();
  // Done after Start, because the stations are reached through the running app's database manager.
  for (TourPhone* p : {&creator, &visitor})
    p->On([](Engine::World& w) {
      auto station = Station001(w);
      station->calibrationMode = Data::CalibrationMode::CloudAnchor;
      station->useCloudAnchors = true;
      return true;
    });
  TourPhones phones{{&creator, &visitor}};

  // The creator, at a station without anchors, hosts the main anchor and one more.
  phones.EnterFirstStation(creator);
  ASSERT_TRUE(phones.RunUntil(creator, "popup: Watch your step", 15)) << creator.Dump();
  ASSERT_TRUE(creator.On([](Engine::World& w) { return AnswerPopup(w, "OK"); }));
  ASSERT_TRUE(phones.RunUntil(creator, "ar: coaching shown", 5)) << creator.Dump();
  // The phone turned a little since the session began: a floor straight
  // along the session's axes would carry the identity turn, which no
  // calibration takes for a pose.
  creator.On([](Engine::World& w) {
    Platform::Device::SimulatedLocation::Of(w).SetHeading(20.0f);
    return true;
  });
  // Lets the new heading take effect before the floor is laid below the camera.
  phones.Run(0.1);
  // Wide enough for both taps of this test, 3 m ahead and later 2.5 m ahead with 1.5 m to the
  // side.
  creator.On([](Engine::World& w) { return Platform::AR::ARSimulation::Of(w).AddFloorBelowCamera(1.2f, {12, 12}); });
  phones.Run(4.0);  // the coaching closes, the method warms up
  ASSERT_TRUE(TapTheFloor(phones, creator, 3.0f, 0.0f));
  ASSERT_TRUE(phones.RunUntil(creator, "cloud anchors: hosted an anchor of station 001", 10)) << creator.Dump();
  ASSERT_TRUE(phones.RunUntil(creator, "popup: Cloud Anchor", 5)) << creator.Dump();
  // Taken while the content still stands where the main anchor put it, before the second anchor is
  // placed. The later places of both phones are compared with this one.
  const Place main = creator.On([](Engine::World& w) { return OriginPlace(w); });
  ASSERT_TRUE(creator.On([](Engine::World& w) { return AnswerPopup(w, "Button.Yes"); })) << creator.Dump();
  phones.Run(3.5);
  ASSERT_TRUE(TapTheFloor(phones, creator, 2.5f, 1.5f));
  // The first hosting wrote the same line and the same popup title, so a search from the start
  // would be satisfied by those. From here on only new lines count.
  const std::size_t second = creator.timed.size();
  ASSERT_TRUE(phones.RunUntil(creator, "cloud anchors: hosted an anchor of station 001", 10, second)) << creator.Dump();
  ASSERT_TRUE(phones.RunUntil(creator, "popup: Cloud Anchor", 5, second)) << creator.Dump();
  ASSERT_TRUE(creator.On([](Engine::World& w) { return AnswerPopup(w, "Button.No"); })) << creator.Dump();
  // Two lines further on, past a hosting line and a popup line written since `second`, because the
  // popup waited for now has the same title as the one just answered.
  ASSERT_TRUE(phones.RunUntil(creator, "popup: Cloud Anchor", 5, second + 2)) << creator.Dump();
  ASSERT_TRUE(creator.On([](Engine::World& w) { return AnswerPopup(w, "CloudAnchors.Resolve.Calibrate"); }))
      << creator.Dump();
  ASSERT_TRUE(phones.RunUntil(creator, "ar: calibrated", 5, second)) << creator.Dump();

  // The station record keeps the main anchor and the second with its offsets.
  std::shared_ptr<Data::CloudAnchorRecord> mainRecord, extraRecord;
  creator.On([&](Engine::World& w) {
    auto station = Station001(w);
    mainRecord = station->mainCloudAnchor;
    // Taken only when there is exactly one additional anchor, so none or several leave it null and
    // the assertion below stops the test.
    if (station->additionalCloudAnchors.size() == 1) extraRecord = station->additionalCloudAnchors.front();
    return true;
  });
  ASSERT_TRUE(mainRecord && extraRecord);
  // The offsets are kept in both directions; without them the additional anchor alone could not
  // tell where the main one stood.
  ASSERT_TRUE(extraRecord->offsetFromMain && extraRecord->offsetToMain);
  // Twenty characters is the length of a time written as 2099-01-01T00-00-00Z, the form the next
  // test stores.
  EXPECT_EQ(mainRecord->cloudAnchorExpiryDate->size(), 20u);
  // The creator's own content went back where the main anchor put it, through the offsets.
  const Place creatorAfter = creator.On([](Engine::World& w) { return OriginPlace(w); });
  // DistanceMeters gives metres, so the limit is one millimetre.
  EXPECT_LT(Platform::Device::SimulatedLocation::DistanceMeters({main.latitude, main.longitude},
                                                                {creatorAfter.latitude, creatorAfter.longitude}),
            1e-3);

  // The visitor's tour has both anchors, but the main one is gone from the service.
  visitor.On([&](Engine::World& w) {
    auto station = Station001(w);
    // Clones, so the visitor's app works on records of its own and cannot change the creator's.
    station->mainCloudAnchor = mainRecord->Clone();
    station->additionalCloudAnchors = {extraRecord->Clone()};
    return true;
  });
  // The service keeps a file per anchor, named by its id. remove gives false when there is no such
  // file, so the assertion also proves that the main anchor had been stored there. From now on the
  // visitor can succeed only through the additional anchor and its offsets.
  ASSERT_TRUE(std::filesystem::remove(shared / (mainRecord->cloudAnchorID.Text() + ".json")));
  phones.EnterFirstStation(visitor);
  ASSERT_TRUE(phones.RunUntil(visitor, "popup: Watch your step", 15)) << visitor.Dump();
  ASSERT_TRUE(visitor.On([](Engine::World& w) { return AnswerPopup(w, "OK"); }));
  ASSERT_TRUE(phones.RunUntil(visitor, "ar: coaching shown", 5)) << visitor.Dump();
  visitor.On([](Engine::World& w) {
    // The creator faced 20 degrees. With another heading the visitor's session has other axes, so
    // the two places can agree only through the real world and not by chance of equal session
    // coordinates.
    Platform::Device::SimulatedLocation::Of(w).SetHeading(300.0f);
    return Platform::AR::ARSimulation::Of(w).AddFloorBelowCamera(1.2f);
  });
  ASSERT_TRUE(phones.RunUntil(visitor, "cloud anchors: found an anchor of station 001", 10)) << visitor.Dump();
  ASSERT_TRUE(phones.RunUntil(visitor, "ar: calibrated", 5)) << visitor.Dump();
  const Place found = visitor.On([](Engine::World& w) { return OriginPlace(w); });
  EXPECT_LT(Platform::Device::SimulatedLocation::DistanceMeters({main.latitude, main.longitude},
                                                                {found.latitude, found.longitude}),
            1e-3)
      << visitor.Dump();
  // remainder brings the difference into the range from -180 to 180: 359.98 against 0.01 gives
  // -0.03 and passes, where a plain subtraction would give nearly a full turn.
  EXPECT_NEAR(std::remainder(found.yaw - main.yaw, 360.0f), 0.0f, 0.05f);
}

TEST(CloudAnchorAppTest, AFoundAnchorTheStationNoLongerRecordsFailsTheRunInsteadOfLeavingItIdle) {
  TourPhone visitor{"visitor", std::make_shared<Data::Traveller>()};
  const std::filesystem::path shared = visitor.d.world.DataFolder() / "CloudAnchors";
  visitor.On([&](Engine::World& w) {
    auto service = std::make_shared<Platform::AR::FolderCloudAnchorService>(w, shared);
    Platform::AR::ICloudAnchorService::Register(w, service);
    return true;
  });
  visitor.Start();
  visitor.On([](Engine::World& w) {
    auto station = Station001(w);
    station->calibrationMode = Data::CalibrationMode::CloudAnchor;
    station->useCloudAnchors = true;
    // Written straight into the service at the phone's own place, so there is an anchor to find
    // without a creator hosting it first.
    Platform::AR::HostedAnchorRecord hosted;
    hosted.id = "gone-from-the-tour";
    const auto here = Platform::Device::SimulatedLocation::Of(w).Position();
    hosted.latitude = here.latitude;
    hosted.longitude = here.longitude;
    hosted.altitude = Platform::Device::SimulatedLocation::Of(w).altitude;
    hosted.eunRotation = glm::angleAxis(glm::radians(30.0f), glm::vec3(0, 1, 0));
    hosted.expiry = "2099-01-01T00-00-00Z";
    Platform::AR::ICloudAnchorService::Of(w).Store(hosted, [](bool) {});
    // The station's record holds only the id, which is what links it to the stored anchor.
    auto record = std::make_shared<Data::CloudAnchorRecord>();
    record->cloudAnchorID = hosted.id;
    station->mainCloudAnchor = record;
    return true;
  });
  TourPhones phones{{&visitor}};
  phones.EnterFirstStation(visitor);
  ASSERT_TRUE(phones.RunUntil(visitor, "popup: Watch your step", 15)) << visitor.Dump();
  ASSERT_TRUE(visitor.On([](Engine::World& w) { return AnswerPopup(w, "OK"); }));
  ASSERT_TRUE(phones.RunUntil(visitor, "ar: coaching shown", 5)) << visitor.Dump();
  visitor.On([](Engine::World& w) {
    Platform::Device::SimulatedLocation::Of(w).SetHeading(300.0f);
    return Platform::AR::ARSimulation::Of(w).AddFloorBelowCamera(1.2f);
  });
  // The tour changes under the running method: the anchor it is resolving
  // leaves the station's records.
  bool cleared = false;
  // The record has to go while the anchor is being resolved. Taken away earlier there would be
  // nothing to resolve, and after the anchor is found the calibration could succeed. So the
  // resolving set is looked at after each frame, and the record is cleared on the first one that
  // shows an entry.
  for (int frame = 0; frame < 1200 && !cleared; ++frame) {
    phones.Run(kPhoneFrame);
    cleared = visitor.On([](Engine::World& w) {
      auto* method = w.FindComponent<ARCalibration::CloudAnchorCalibration>(true);
      if (!method || method->ResolvingSet.empty()) return false;
      Station001(w)->mainCloudAnchor = nullptr;
      return true;
    });
  }
  ASSERT_TRUE(cleared) << visitor.Dump();
  // The service still holds the anchor and finds it; the station is the one that no longer knows
  // it.
  ASSERT_TRUE(phones.RunUntil(visitor, "cloud anchors: found an anchor of station 001", 15)) << visitor.Dump();
  phones.Run(0.5);
  // Read from the world's log, not from the transcript that the lines before it search.
  EXPECT_TRUE(visitor.On([](Engine::World& w) { return w.GetLog().Contains("Cloud anchor calibration failed"); }))
      << "the manager heard the failure and starts the method again";
  EXPECT_TRUE(visitor.Line("ar: calibrated").empty());
}

}  // namespace
}  // namespace Mirvel::App

namespace Mirvel::App {
namespace {

// Station 001 of the sample tour as a geospatial station, on one phone.
struct GeospatialPhone {
  // Stands before `phones`, which takes its address; members are built in the order they are
  // declared.
  TourPhone phone{"phone", std::make_shared<Data::Traveller>()};
  TourPhones phones{{&phone}};

  // The Earth's accuracy, horizontal in metres and yaw in degrees, is set before the app starts.
  // The station is changed afterwards, because its record is reached through the running app.
  // Tests that need another mode override it before calling Enter.
  explicit GeospatialPhone(double bestHorizontal, double bestYaw) {
    phone.On([&](Engine::World& w) {
      auto& earth = Platform::AR::EarthSimulation::Of(w);
      earth.lookAroundDegrees = 0;  // the best accuracy from the start
      earth.bestHorizontalAccuracy = bestHorizontal;
      earth.bestYawAccuracy = bestYaw;
      return true;
    });
    phone.Start();
    phone.On([](Engine::World& w) {
      auto station = Station001(w);
      station->calibrationMode = Data::CalibrationMode::Geospatial;
      station->useCloudAnchors = true;
      return true;
    });
  }
  // Into the station until the method begins (the coaching closes); the
  // moment it began.
  double Enter(bool firstTime) {
    // Marks where this visit begins, so that a second Enter is not satisfied by the lines of the
    // first.
    const std::size_t from = phone.timed.size();
    phones.EnterFirstStation(phone);
    // The warning is awaited on the first visit only; a later Enter on the same phone passes false
    // and goes straight on to the coaching.
    if (firstTime) {
      EXPECT_TRUE(phones.RunUntil(phone, "popup: Watch your step", 15, from)) << phone.Dump();
      phone.On([](Engine::World& w) { return AnswerPopup(w, "OK"); });
    }
    EXPECT_TRUE(phones.RunUntil(phone, "ar: coaching shown", 15, from)) << phone.Dump();
    // The coaching stays until there is a floor, so laying one here is what lets the method begin.
    phone.On([](Engine::World& w) {
      Platform::Device::SimulatedLocation::Of(w).SetHeading(40.0f);
      return Platform::AR::ARSimulation::Of(w).AddFloorBelowCamera(1.2f);
    });
    EXPECT_TRUE(phones.RunUntil(phone, "ar: coaching hidden", 5, from)) << phone.Dump();
    // The time is read from the transcript line itself, so it does not depend on how long the wait
    // above went on.
    return At(phone.Line("ar: coaching hidden", from));
  }
  // Gives the seconds from `begun` to the line, both taken from transcript times. The search
  // starts with lines written after this call, so call it right after Enter; a line already
  // written would not be found.
  double CalibratedAfter(double begun, const std::string& line) {
    const std::size_t from = phone.timed.size();
    EXPECT_TRUE(phones.RunUntil(phone, line, 30, from)) << phone.Dump();
    return At(phone.Line(line, from)) - begun;
  }
  void Leave() {
    ASSERT_TRUE(phone.On([](Engine::World& w) { return CloseAR(w); }));
    // Time for the AR screens to close before the station is entered again.
    phones.Run(3.0);
  }
};

TEST(GeospatialAppTest, TheFirstVisitStoresThePoseNoSoonerThanTheMinimumWaitAndTheNextResolvesIt) {
  GeospatialPhone g(0.5, 1.0);
  const double begun = g.Enter(true);
  const double first = g.CalibratedAfter(begun, "geospatial: stored the pose of station 001");
  // 0.5 m and 1 degree are better than the desired targets from the start, so the minimum wait of
  // 7.5 s is all that holds the run back.
  EXPECT_GE(first, 7.5);
  EXPECT_LT(first, 8.5);
  // A copy, which the last expectation compares with the station's pose after the second visit.
  const Data::AnchorPose stored = g.phone.On([](Engine::World& w) { return Station001(w)->anchorPose; });
  ASSERT_TRUE(stored.isValid);
  // The fix itself is only good to half a metre, so the stored place is held to within a metre and
  // not to the millimetre.
  EXPECT_LT(Platform::Device::SimulatedLocation::DistanceMeters({stored.latitude, stored.longitude}, {48.2085, 16.3725}),
            1.0);
  g.Leave();
  const double again = g.Enter(false);
  // The returned time is not needed; the wait inside fails the test if the stored pose is not
  // resolved.
  g.CalibratedAfter(again, "geospatial: resolved the stored pose of station 001");
  EXPECT_TRUE(g.phone.On([](Engine::World& w) { return Station001(w)->anchorPose; }) == stored)
      << "a later visit leaves the stored pose as it was";
}

TEST(GeospatialAppTest, AccuracyBetweenTheTargetsPassesAfterFifteenSecondsOnceAndAtTheMinimumWaitAfter) {
  // Better than the minimum targets (2 m, 3 degrees), worse than the desired ones (1 m, 2 degrees).
  GeospatialPhone g(1.5, 2.5);
  // Accuracy of 1.5 m and 2.5 degrees misses both desired targets and meets both minimum ones. The
  // first run therefore holds out for something better until 15 s have gone by.
  const double begun = g.Enter(true);
  const double first = g.CalibratedAfter(begun, "ar: calibrated");
  EXPECT_GE(first, 15.0);
  EXPECT_LT(first, 16.0);
  g.Leave();
  const double again = g.Enter(false);
  // Same phone, same accuracy: the minimum targets now count from the beginning, so the run ends
  // at the minimum wait of 7.5 s.
  const double second = g.CalibratedAfter(again, "ar: calibrated");
  EXPECT_GE(second, 7.5);
  EXPECT_LT(second, 8.5) << "the time-out reached once counts for every later run";
}

TEST(GeospatialAppTest, AStoredHeadingThatMatchesTheSessionsOwnStillCalibrates) {
  // The session begins facing 40 degrees and the stored heading is 140: the
  // terrain anchor turns by 180 - 140 = 40 degrees in east-up-north, which is
  // no turn at all in the session. The identity is a pose like any other
  // once the framework tracks the anchor; the run must not wait for ever.
  GeospatialPhone g(0.5, 1.0);
  g.phone.On([](Engine::World& w) {
    // Without noise the turn comes out as the identity itself. A little noise would move it off
    // the identity, and the test would pass without meeting the case.
    Platform::AR::EarthSimulation::Of(w).noise = 0;
    // Set before the station is entered, since the session takes its axes from the heading at its
    // start. Enter sets the same 40 degrees again, which changes nothing.
    Platform::Device::SimulatedLocation::Of(w).SetHeading(40.0f);
    auto station = Station001(w);
    // A valid pose makes even the first visit resolve instead of storing one of its own.
    station->anchorPose.isValid = true;
    station->anchorPose.latitude = station->latitude;
    station->anchorPose.longitude = station->longitude;
    station->anchorPose.heading = 140.0;
    return true;
  });
  const double begun = g.Enter(true);
  g.CalibratedAfter(begun, "geospatial: resolved the stored pose of station 001");
  // Two seconds are short against the waits of the other tests, so a run that refused the identity
  // turn would fail here.
  EXPECT_TRUE(g.phones.RunUntil(g.phone, "ar: calibrated", 2)) << g.phone.Dump();
  const Place origin = g.phone.On([](Engine::World& w) { return OriginPlace(w); });
  EXPECT_NEAR(std::remainder(origin.yaw - 40.0f, 360.0f), 0.0f, 0.5f) << "the origin faces the stored heading's turn";
}

}  // namespace
}  // namespace Mirvel::App

namespace Mirvel::App {
namespace {

// Follows one scene through its placing: hovering while the visitor aims, dropped by the check
// mark, then woken object by object. Heights are measured from the floor plane, so the phone's own
// height does not enter.
TEST(HomeModeAppTest, TheSceneHoversOverTheFloorDropsOntoItAndWakesOneObjectPerFrame) {
  TourPhone phone{"phone", std::make_shared<Data::Traveller>()};
  TourPhones phones{{&phone}};
  phone.Start();
  phone.On([](Engine::World& w) {
    auto station = Station001(w);
    station->calibrationMode = Data::CalibrationMode::FreePlacement;
    station->tags = {Data::Tag::HomeMode};
    return true;
  });
  phones.EnterFirstStation(phone);
  ASSERT_TRUE(phones.RunUntil(phone, "popup: Watch your step", 15)) << phone.Dump();
  phone.On([](Engine::World& w) { return AnswerPopup(w, "OK"); });
  ASSERT_TRUE(phones.RunUntil(phone, "ar: coaching shown", 5)) << phone.Dump();
  // Tips the camera 40 degrees down so that its aim meets the floor: 1.3 m below the eye, that is
  // about 1.55 m ahead. The height comes from the plane the simulation made, not from a sum of its
  // own.
  const float floorY = phone.On([](Engine::World& w) {
    auto& ar = Platform::AR::ARSimulation::Of(w);
    ar.cameraOffset.rotation = glm::angleAxis(glm::radians(40.0f), glm::vec3(1, 0, 0));
    const auto id = ar.AddFloorBelowCamera(1.3f);
    return ar.FindPlane(id)->pose.position.y;
  });
  ASSERT_TRUE(phones.RunUntil(phone, "screen: HomeMode shown", 5)) << phone.Dump();
  // Reads the origin anew on each call, as it moves from frame to frame.
  auto originY = [&] {
    return phone.On([](Engine::World&) { return ARCalibration::ARCalibrationManager::Instance()->objectsOrigin->Position().y; });
  };
  // Content sits on the floor at the shadow plane's lift (no environment occlusion: 1.5 cm).
  const float lift = phone.On([](Engine::World& w) {
    return w.FindComponent<ARCalibration::ARGroundShadowsManager>(true)->shadowOffset;
  });
  EXPECT_FLOAT_EQ(lift, ARCalibration::ARGroundShadowsManager::kOffset);
  // Over four seconds the scene rises and falls once between 2 mm and 8 cm above that.
  float lowest = 1e9f, highest = -1e9f;
  for (int i = 0; i < 240; ++i) {
    phones.Run(kPhoneFrame);
    if (i < 60) continue;  // it glides in from where it was first
    // Taking away the floor and the lift leaves the hover alone, so the limits below can be
    // compared with 2 mm and 8 cm directly.
    lowest = std::min(lowest, originY() - floorY - lift);
    highest = std::max(highest, originY() - floorY - lift);
  }
  // The limits lie a little around 2 mm and 8 cm, because a frame seldom falls exactly on the
  // lowest or highest point.
  EXPECT_GT(lowest, 0.0015f);
  EXPECT_LT(lowest, 0.01f);
  EXPECT_GT(highest, 0.07f);
  EXPECT_LT(highest, 0.081f);
  EXPECT_TRUE(phone.Line("ar: calibrated").empty()) << "placing is no calibration yet";

  ASSERT_TRUE(phone.On([](Engine::World& w) { return PressButton(w, "Checkmark"); }));
  ASSERT_TRUE(phones.RunUntil(phone, "home mode: scene placed", 3)) << phone.Dump();
  // The drop and the growth back to full size need some time after the placed line is written.
  phones.Run(2.0);
  EXPECT_NEAR(originY(), floorY + lift, 1e-3f) << "dropped onto the floor";
  EXPECT_NEAR(phone.On([](Engine::World&) {
                return ARCalibration::ARCalibrationManager::Instance()->objectsOrigin->LocalScale().x;
              }),
              1.0f, 1e-3f)
      << "grown back to full size";
  std::vector<long> frames;
  // Collects the frame number of each activation. " in frame " is ten characters long, so the
  // number starts ten places further on: "in frame 412" at the end of such a line gives 412.
  for (const std::string& line : phone.timed)
    if (auto at = line.find(" in frame "); at != std::string::npos && line.find("home mode: activated") != std::string::npos)
      frames.push_back(std::stol(line.substr(at + 10)));
  ASSERT_GE(frames.size(), 1u) << phone.Dump();
  // Two objects woken in one frame differ by 0 and a skipped frame makes the difference 2, so both
  // fail. With a single object there is nothing to compare.
  for (std::size_t i = 1; i < frames.size(); ++i) EXPECT_EQ(frames[i], frames[i - 1] + 1) << "one object per frame";
  // The same line was absent while the scene hovered; calibration counts from the moment the scene
  // is placed.
  EXPECT_FALSE(phone.Line("ar: calibrated").empty());
}

}  // namespace
}  // namespace Mirvel::App

namespace Mirvel::App {
namespace {

// Runs one frame with exactly these fingers on the screen. A gesture is a series of calls: Began,
// Moved, and at the end an empty list, which lifts them all.
void Touches(TourPhones& phones, TourPhone& phone, std::vector<Engine::Touch> touches) {
  phone.On([&](Engine::World& w) {
    auto& input = w.Service<Engine::InputState>();
    input.BeginFrame();
    input.SetTouches(touches);
    return true;
  });
  phones.Run(kPhoneFrame);
}

// Station 001 as a home-mode station, entered, a floor under the aim, until
// home mode shows.
void EnterAtHome(TourPhones& phones, TourPhone& phone) {
  // Leaves the phone aiming with the scene still hovering; ConfirmAtHome takes it from there. Both
  // helpers use ASSERT, which ends just the helper, so callers wrap them in
  // ASSERT_NO_FATAL_FAILURE to stop as well.
  phone.Start();
  phone.On([](Engine::World& w) {
    auto station = Station001(w);
    station->calibrationMode = Data::CalibrationMode::FreePlacement;
    station->tags = {Data::Tag::HomeMode};
    return true;
  });
  phones.EnterFirstStation(phone);
  ASSERT_TRUE(phones.RunUntil(phone, "popup: Watch your step", 15)) << phone.Dump();
  phone.On([](Engine::World& w) { return AnswerPopup(w, "OK"); });
  ASSERT_TRUE(phones.RunUntil(phone, "ar: coaching shown", 5)) << phone.Dump();
  phone.On([](Engine::World& w) {
    auto& ar = Platform::AR::ARSimulation::Of(w);
    // The aim has to meet the floor, or home mode would have no spot for the scene.
    ar.cameraOffset.rotation = glm::angleAxis(glm::radians(40.0f), glm::vec3(1, 0, 0));
    return ar.AddFloorBelowCamera(1.3f, {8, 8});
  });
  ASSERT_TRUE(phones.RunUntil(phone, "screen: HomeMode shown", 5)) << phone.Dump();
}

void ConfirmAtHome(TourPhones& phones, TourPhone& phone) {
  // For its first second the scene glides in from where it was, so it is confirmed after that.
  phones.Run(1.0);
  ASSERT_TRUE(phone.On([](Engine::World& w) { return PressButton(w, "Checkmark"); }));
  ASSERT_TRUE(phones.RunUntil(phone, "home mode: scene placed", 3)) << phone.Dump();
}

TEST(TapToPlaceAppTest, ThePlacedSceneScalesOncePerPinchAndReadsItsScale) {
  TourPhone phone{"phone", std::make_shared<Data::Traveller>()};
  TourPhones phones{{&phone}};
  ASSERT_NO_FATAL_FAILURE(EnterAtHome(phones, phone));
  ASSERT_NO_FATAL_FAILURE(ConfirmAtHome(phones, phone));

  // Placed again by hand: in view, on the floor under the aim, confirmed.
  phone.On([](Engine::World& w) {
    w.FindComponent<ARScene::ARSceneManager>(true)->StartFreePlacement(true);
    return true;
  });
  phones.Run(1.0);
  // A plain pointer kept across frames; the component belongs to the phone's world, which lives
  // until the test ends.
  auto* placement = phone.On([](Engine::World& w) { return w.FindComponent<ARCalibration::FreePlacementInteraction>(true); });
  ASSERT_TRUE(placement->IsAiming()) << phone.Dump();
  // Tap-to-place has a check mark of its own, not the one ConfirmAtHome presses for home mode.
  ASSERT_TRUE(phone.On([](Engine::World& w) { return PressButton(w, "PlaceCheckmark"); }));
  phones.Run(kPhoneFrame);
  ASSERT_TRUE(placement->IsMoving());
  EXPECT_FALSE(phone.Line("tap-to-place: scene placed").empty());
  Engine::Node* root = placement->Selected();
  ASSERT_TRUE(root);
  // Shrunk by halves until every object was in view; the card reads against the scale it started from.
  const float shrunk = root->LocalScale().x;
  // Halves are exact in floating point, so plain equality works. The values allowed are full size
  // and one to three halvings.
  EXPECT_TRUE(shrunk == 1.0f || shrunk == 0.5f || shrunk == 0.25f || shrunk == 0.125f) << shrunk;
  // lround rounds a half away from zero: 0.25 reads "25%", and 0.125, which is 12.5 percent, reads
  // "13%". Full size has words instead of a number.
  EXPECT_EQ(placement->ScaleText(),
            shrunk == 1.0f ? std::string("Real life size") : std::to_string(std::lround(shrunk * 100)) + "%");
  // When the root has a single child the size is read there, otherwise at the root itself. The
  // root's own scale already carries the fit into view.
  Engine::Node* scaled = root->Children().size() == 1 ? root->Children().front() : root;
  const float before = scaled->LocalScale().x;
  Engine::Node* origin = phone.On([](Engine::World&) { return ARCalibration::ARCalibrationManager::Instance()->objectsOrigin.Get(); });
  ASSERT_TRUE(origin);

  // Two fingers 100 px apart spread to 200 px: twice the size, once.
  Touches(phones, phone, {{1, {300, 400}, Engine::TouchPhase::Began}, {2, {400, 400}, Engine::TouchPhase::Began}});
  Touches(phones, phone, {{1, {250, 400}, Engine::TouchPhase::Moved}, {2, {450, 400}, Engine::TouchPhase::Moved}});
  // The fingers rest for one more frame. A pinch that applied its ratio of 200 to 100 again on
  // each frame would stand at four times the size here instead of twice.
  Touches(phones, phone, {{1, {250, 400}, Engine::TouchPhase::Stationary}, {2, {450, 400}, Engine::TouchPhase::Stationary}});
  EXPECT_NEAR(scaled->LocalScale().x, before * 2.0f, 1e-4f) << "a pinch is applied once";
  // Home mode has a pinch on the origin too. Were both at work, the same two fingers would scale
  // the scene twice, once at each node.
  EXPECT_NEAR(origin->LocalScale().x, 1.0f, 0.01f) << "home mode's gestures rest under tap-to-place";
  Touches(phones, phone, {});
}

// Placed by hand as home mode drops the scene (it still bounces and grows
// back): the fit into view measures the scene at its full size, so it ends
// on the same halving at every frame rate and on the one a visitor who waits
// gets. Measured against the growing scene it ended a halving early at 120
// frames a second.
struct HandFit {
  // Scale of the node being placed once aiming begins; the halvings of the fit show here.
  float rootScale = 0;
  // Scale of the objects origin at the same moment; 1 means that the growth after the drop has
  // finished.
  float originScale = 0;
};

// Hands its result back through `fit`, because a function that uses ASSERT has to return void. The
// way into home mode runs at the usual phone frame; `fps` applies from the check mark on.
void FitByHandAfterTheDrop(double fps, double waitAfterDrop, HandFit& fit) {
  TourPhone phone{"phone", std::make_shared<Data::Traveller>()};
  TourPhones phones{{&phone}};
  ASSERT_NO_FATAL_FAILURE(EnterAtHome(phones, phone));
  phones.Run(1.0);
  Engine::World& w = phone.d.world;
  // Steps the world itself, since the frame length is what this test varies. The condition is
  // tried before each step, so no frame is spent when it already holds.
  auto stepUntil = [&](const std::function<bool()>& done, double seconds) {
    for (double t = 0; t < seconds && !done(); t += 1.0 / fps) w.Step(1.0 / fps);
    return done();
  };
  ASSERT_TRUE(phone.On([](Engine::World& world) { return PressButton(world, "Checkmark"); }));
  ASSERT_TRUE(stepUntil([&] { return !phone.Line("home mode: scene placed").empty(); }, 3.0)) << phone.Dump();
  // A condition that does not come true makes this a plain wait. Zero seconds run no frame at all,
  // so placing by hand then starts right after the drop begins.
  stepUntil([] { return false; }, waitAfterDrop);
  auto* placement = phone.On([](Engine::World& world) {
    world.FindComponent<ARScene::ARSceneManager>(true)->StartFreePlacement(false);
    return world.FindComponent<ARCalibration::FreePlacementInteraction>(true);
  });
  ASSERT_TRUE(stepUntil([&] { return placement->IsAiming(); }, 2.0)) << phone.Dump();
  ASSERT_TRUE(placement->Selected());
  // Read at once when aiming begins, before another frame can move or scale anything.
  fit.rootScale = placement->Selected()->LocalScale().x;
  fit.originScale = phone.On([](Engine::World&) {
    return ARCalibration::ARCalibrationManager::Instance()->objectsOrigin->LocalScale().x;
  });
}

TEST(TapToPlaceAppTest, TheFitIntoViewEndsOnTheSameHalvingAtEveryFrameRate) {
  HandFit settled;
  // The yardstick: after three seconds of waiting the drop and the growth are over, so the scene
  // is measured at rest.
  ASSERT_NO_FATAL_FAILURE(FitByHandAfterTheDrop(60, 3.0, settled));
  // If the scene fitted at full size, each run would end at 1 and the comparison below would prove
  // nothing.
  EXPECT_LT(settled.rootScale, 1.0f) << "the sample scene needs shrinking to fit";
  EXPECT_NEAR(settled.originScale, 1.0f, 1e-4f);
  for (const double fps : {30.0, 60.0, 90.0, 120.0}) {
    HandFit fit;
    ASSERT_NO_FATAL_FAILURE(FitByHandAfterTheDrop(fps, 0.0, fit)) << fps << " fps";
    // Exact equality holds because repeated halving brings no rounding; one halving more or less
    // would be a factor of two.
    EXPECT_EQ(fit.rootScale, settled.rootScale) << fps << " fps";
    EXPECT_NEAR(fit.originScale, 1.0f, 1e-4f) << fps << " fps: the drop has ended";
  }
}

// Once placed, one finger lifts the whole scene, two scale it (with a toast of
// its size) and turn it about the vertical; opening the edit toolbar ends that
// with the scene at full size, and closing it places the scene again.
TEST(HomeModeAppTest, ThePlacedSceneIsLiftedScaledAndTurnedUntilTheEditToolbarOpens) {
  using TP = Engine::TouchPhase;
  TourPhone phone{"phone", std::make_shared<Data::Traveller>()};
  TourPhones phones{{&phone}};
  ASSERT_NO_FATAL_FAILURE(EnterAtHome(phones, phone));
  auto* home = phone.On([](Engine::World& w) { return w.FindComponent<ARCalibration::HomeModeController>(true); });
  EXPECT_FALSE(home->IsManipulating()) << "no gestures while placing";
  ASSERT_NO_FATAL_FAILURE(ConfirmAtHome(phones, phone));
  // Gestures measure from the scene at rest; a scene still falling or growing would add its own
  // movement to the lift and the scale checked below.
  phones.Run(2.0);  // the drop and the growth are over
  ASSERT_TRUE(home->IsManipulating()) << phone.Dump();
  Engine::Node* origin = phone.On([](Engine::World&) { return ARCalibration::ARCalibrationManager::Instance()->objectsOrigin.Get(); });
  ASSERT_TRUE(origin);
  auto* pinch = origin->GetComponent<Editor::PinchScale>();
  auto* drag = origin->GetComponent<Editor::DragTranslate>();
  // The three gesture components sit on the objects origin, so they move, scale and turn the whole
  // scene together.
  ASSERT_TRUE(pinch && drag && origin->GetComponent<Editor::TwistRotateAxis>());
  EXPECT_TRUE(pinch->Enabled() && drag->Enabled() && drag->moveY);
  EXPECT_NEAR(origin->LocalScale().x, 1.0f, 1e-4f);

  // One finger 100 px along the screen's height: straight up or down by the
  // drag's rule (near objects count as 3.5 m away).
  const glm::vec3 start = origin->Position();
  // Worked out before the finger moves, because the lift depends on the camera's distance at that
  // time. For example 3.5 m, 100 dpi and a view 2000 px high give 3.5 * 4 * 100 / (1 * 2000 * 3),
  // about 0.23 m.
  const float expectedLift = phone.On([](Engine::World& w) {
    const Engine::Camera* camera = ARCalibration::ARCalibrationManager::Instance()->ARSetup()->arCamera.Get();
    const float dpi = Engine::Screen::Of(w).Dpi();
    // A screen that gives no dpi counts as 100 dpi, which leaves the drag unscaled.
    const float dpiAdjust = dpi > 0 ? dpi / 100.0f : 1.0f;
    const float distance = std::clamp(glm::distance(camera->GetNode().Position(), 
                                                    ARCalibration::ARCalibrationManager::Instance()->objectsOrigin.Get()->Position()),
                                      3.5f, 10.0f);
    return distance * 4.0f * 100.0f / (dpiAdjust * static_cast<float>(camera->pixelHeight) * 3.0f);
  });
  Touches(phones, phone, {{1, {300, 400}, TP::Began}});
  Touches(phones, phone, {{1, {300, 500}, TP::Moved}});
  Touches(phones, phone, {});
  EXPECT_NEAR(origin->Position().y - start.y, expectedLift, 1e-4f);
  // Sideways and forwards the scene stays put, so the drag is purely vertical.
  EXPECT_NEAR(origin->Position().x, start.x, 1e-5f);
  EXPECT_NEAR(origin->Position().z, start.z, 1e-5f);

  // Two fingers 100 px apart spread to 200 px: twice the size, and the toast says so.
  Touches(phones, phone, {{1, {300, 400}, TP::Began}, {2, {400, 400}, TP::Began}});
  Touches(phones, phone, {{1, {250, 400}, TP::Moved}, {2, {450, 400}, TP::Moved}});
  Touches(phones, phone, {{1, {250, 400}, TP::Stationary}, {2, {450, 400}, TP::Stationary}});
  Touches(phones, phone, {});
  EXPECT_NEAR(origin->LocalScale().x, 2.0f, 1e-4f);
  EXPECT_FALSE(phone.Line("toast: 200%").empty()) << phone.Dump();
  // The circle has a multiplier of its own, so its size has to be checked apart from the origin's
  // scale.
  EXPECT_NEAR(home->FloorCircle()->scaleMultiplier, 2.0f, 1e-4f) << "the circle grows with the scene";

  // The two fingers turn a quarter counter-clockwise on the screen: a quarter
  // turn about the downward axis, no change of size.
  const glm::quat turnedFrom = origin->Rotation();
  Touches(phones, phone, {{1, {300, 400}, TP::Began}, {2, {400, 400}, TP::Began}});
  // The fingers stay 100 px apart around the same middle, (350, 400), so the pinch sees a ratio of
  // 1 and the drag no movement. The line between them goes from (100, 0) to (0, 100), a quarter
  // turn.
  Touches(phones, phone, {{1, {350, 350}, TP::Moved}, {2, {350, 450}, TP::Moved}});
  Touches(phones, phone, {});
  // The turn is multiplied from the left, so it goes about the world's vertical and not about the
  // scene's own, perhaps tilted, axis.
  const glm::quat expectedTurn = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, -1, 0)) * turnedFrom;
  // A quaternion and its negative are the same rotation, so the sign of the dot product is
  // dropped; 1 means equal turns.
  EXPECT_NEAR(std::abs(glm::dot(origin->Rotation(), expectedTurn)), 1.0f, 1e-4f);
  EXPECT_NEAR(origin->LocalScale().x, 2.0f, 1e-4f);

  // The editor takes over: gestures off, the scene at full size; closing it places again.
  auto* toolbar = phone.On([](Engine::World& w) { return w.FindComponent<Editor::EditToolbar>(true); });
  ASSERT_TRUE(toolbar);
  // The line awaited at the end was already written when home mode first came up, so the search
  // has to start here.
  const std::size_t beforeToolbar = phone.timed.size();
  phone.On([&](Engine::World&) {
    toolbar->Show(true);
    return true;
  });
  phones.Run(1.0);
  EXPECT_FALSE(home->IsManipulating());
  EXPECT_FALSE(pinch->Enabled() || drag->Enabled() || drag->moveY);
  // The scene stood at twice its size after the pinch; opening the toolbar has brought it back to
  // 1.
  EXPECT_NEAR(origin->LocalScale().x, 1.0f, 1e-4f);
  // The same spread that doubled the scene before, so an unchanged scale now can only mean that
  // the pinch is off.
  Touches(phones, phone, {{1, {300, 400}, TP::Began}, {2, {400, 400}, TP::Began}});
  Touches(phones, phone, {{1, {250, 400}, TP::Moved}, {2, {450, 400}, TP::Moved}});
  Touches(phones, phone, {});
  EXPECT_NEAR(origin->LocalScale().x, 1.0f, 1e-4f) << "no pinch under the edit toolbar";
  phone.On([&](Engine::World&) {
    toolbar->Show(false);
    return true;
  });
  ASSERT_TRUE(phones.RunUntil(phone, "screen: HomeMode shown", 5, beforeToolbar)) << "placed again" << phone.Dump();
}

}  // namespace
}  // namespace Mirvel::App

namespace Mirvel::App {
namespace {

TEST(GeospatialAppTest, AnEarthThatCannotLocaliseEndsTheRunWithTheFailurePanelWhereItSaysSo) {
  struct Case {
    const char* what;
    Platform::AR::FeatureSupported support;
    Platform::AR::EarthState state;
    // An unsupported device ends the run without the panel; the three error states end it with the
    // panel shown.
    bool failurePanel;
  };
  using FS = Platform::AR::FeatureSupported;
  using ES = Platform::AR::EarthState;
  for (const Case& c : {Case{"not supported", FS::Unsupported, ES::Enabled, false},
                        Case{"not authorised", FS::Supported, ES::ErrorNotAuthorized, true},
                        Case{"an internal error for good", FS::Supported, ES::ErrorInternal, true},
                        Case{"out of resources", FS::Supported, ES::ErrorResourceExhausted, true}}) {
    // A new phone for each case, with accuracy good enough to calibrate, so the Earth's support or
    // state is the one thing that can stop the run.
    GeospatialPhone g(0.5, 1.0);
    g.phone.On([&](Engine::World& w) {
      auto& earth = Platform::AR::EarthSimulation::Of(w);
      earth.geospatialSupport = c.support;
      earth.state = c.state;
      return true;
    });
    g.Enter(true);
    // With this accuracy a working Earth calibrates soon after 7.5 s, so after 12 s a missing line
    // means failure and not merely a run still under way.
    g.phones.Run(12.0);
    EXPECT_TRUE(g.phone.Line("ar: calibrated").empty()) << c.what;
    EXPECT_EQ(!g.phone.Line("screen: LocateEcaStepFailed shown").empty(), c.failurePanel) << c.what << g.phone.Dump();
    auto* geo = g.phone.On([](Engine::World& w) { return w.FindComponent<ARCalibration::GeospatialCalibrationAsync>(true); });
    EXPECT_FALSE(geo->IsCalibrating()) << c.what << ": the run ended";
  }
}

}  // namespace
}  // namespace Mirvel::App

namespace Mirvel::App {
namespace {

// The frame-polled geospatial method, started by hand at a station whose own
// method stays out of the way (cloud anchors, nothing to resolve).
TEST(GeospatialAppTest, TheFramePolledMethodStoresThePlaceAndHeadingThenResolvesThemWithAGeospatialAnchor) {
  GeospatialPhone g(0.5, 1.0);
  g.phone.On([](Engine::World& w) {
    // Replaces the geospatial mode that GeospatialPhone gave the station. It has no anchors, so
    // its own method does not calibrate beside the one started by hand.
    Station001(w)->calibrationMode = Data::CalibrationMode::CloudAnchor;
    General::ActiveProjectConfiguration::Current()->cloudAnchorsMode = General::CloudAnchorsMode::PerStation;
    return true;
  });
  g.Enter(true);
  // The phone held off where the session began: an anchor at the camera's
  // own place and height would stand on the session's zero, which no
  // framework reports as a placed pose.
  g.phone.On([](Engine::World& w) {
    Platform::AR::ARSimulation::Of(w).cameraOffset.position = glm::vec3(0.3f, 0.0f, 0.4f);
    return true;
  });
  auto* polled = g.phone.On([](Engine::World& w) { return w.FindComponent<ARCalibration::GeospatialCalibration>(true); });
  ASSERT_TRUE(polled);
  EXPECT_TRUE(polled->IsAvailable()) << "in AR, with cloud anchors in use";
  EXPECT_FLOAT_EQ(polled->desiredAccuracyTargets.targetYawAccuracy, 1.3f);
  EXPECT_FLOAT_EQ(polled->minimumAccuracyTargets.targetYawAccuracy, 2.35f);

  // What one run reported. `reports` counts the calls, so a method that reported twice would be
  // caught; `at` holds the clock time of the report and is made relative to the start afterwards.
  struct Run {
    int reports = 0;
    ARCalibration::CalibrationData data;
    double at = 0;
  };
  // Starts the method and steps frames until the first report, for at most 1800 of them. The
  // callback writes into `run` by reference, so the Run has to outlive the calibration.
  auto calibrate = [&](Run& run) {
    const double begun = g.phone.On([](Engine::World& w) { return w.GetClock().Time(); });
    g.phone.On([&](Engine::World& w) {
      polled->BeginCalibration([&run, &w](const ARCalibration::CalibrationData& d) {
        ++run.reports;
        run.data = d;
        run.at = w.GetClock().Time();
      });
      return true;
    });
    for (int i = 0; i < 30 * 60 && run.reports == 0; ++i) g.phones.Run(kPhoneFrame);
    // Turns the clock time into seconds since the start. Without a report the value means nothing,
    // so callers check the count first.
    run.at -= begun;
  };
  Run first;
  calibrate(first);
  ASSERT_EQ(first.reports, 1) << g.phone.Dump();
  EXPECT_EQ(first.data.results, ARCalibration::CalibrationResults::Success);
  EXPECT_GE(first.at, ARCalibration::GeospatialCalibration::kPrepareSeconds) << "the mode settles first";
  EXPECT_TRUE(polled->IsLocalized());
  const Data::AnchorPose stored = g.phone.On([](Engine::World& w) { return Station001(w)->anchorPose; });
  ASSERT_TRUE(stored.isValid);
  // The turn is kept as a heading alone, so the rotation field still holds the identity.
  EXPECT_TRUE(ARCalibration::IsIdentityRotation(stored.eunRotation)) << "place, altitude and heading only";
  EXPECT_NEAR(stored.heading, 40.0, 2.0);
  EXPECT_LT(Platform::Device::SimulatedLocation::DistanceMeters({stored.latitude, stored.longitude}, {48.2085, 16.3725}),
            1.0);

  Run second;
  // The station now has a valid pose, so the same call takes the other road and resolves it
  // instead of storing one.
  calibrate(second);
  ASSERT_EQ(second.reports, 1) << g.phone.Dump();
  EXPECT_EQ(second.data.results, ARCalibration::CalibrationResults::Success);
  // Each run carries its own error of fix, so the two agree to within 1.5 m and 3 degrees and not
  // exactly.
  EXPECT_LT(glm::distance(second.data.position, first.data.position), 1.5f) << "the stored place found again";
  EXPECT_LT(Engine::Math::AngleBetween(second.data.rotation, first.data.rotation), 3.0f);
  EXPECT_TRUE(g.phone.On([](Engine::World& w) { return Station001(w)->anchorPose; }) == stored);

  // Ended in the middle: nothing is reported and the geospatial mode goes off.
  Run ended;
  g.phone.On([&](Engine::World&) {
    polled->BeginCalibration([&](const ARCalibration::CalibrationData&) { ++ended.reports; });
    return true;
  });
  // One second in, the run is still going when it is ended.
  g.phones.Run(1.0);
  g.phone.On([&](Engine::World&) {
    polled->EndCalibration();
    return true;
  });
  // Ample time for a late report, since a run left alone would be able to finish in the meantime.
  g.phones.Run(10.0);
  EXPECT_EQ(ended.reports, 0);
  EXPECT_FALSE(polled->IsLocalizing());
  EXPECT_EQ(g.phone.On([](Engine::World&) {
              return ARCalibration::ARCalibrationManager::Instance()->ARSetup()->arEarthManager->geospatialMode;
            }),
            Platform::AR::GeospatialMode::Disabled);
}

// A placed home-mode scene: its audio starts once when the project and the
// scene ask for it, the capture view fades the floor circle out, and coming
// back to the app places the scene again.
TEST(HomeModeAppTest, APlacedScenePlaysItsAudioHidesItsCircleForTheCaptureViewAndIsPlacedAgainAfterTheBackground) {
  TourPhone phone{"phone", std::make_shared<Data::Traveller>()};
  TourPhones phones{{&phone}};
  phone.On([](Engine::World&) {
    // Switched on before the station is entered, so the setting already holds when home mode
    // places the scene.
    General::ActiveProjectConfiguration::Current()->autoPlaySceneAudio = true;
    return true;
  });
  ASSERT_NO_FATAL_FAILURE(EnterAtHome(phones, phone));
  auto* audio = phone.On([](Engine::World& w) { return w.FindComponent<Content::AudioManager>(true); });
  ASSERT_TRUE(audio);
  // The panel's own autoplay stays out of it: the start is home mode's.
  audio->hasAutoPlayed = true;
  EXPECT_FALSE(audio->isAudioStarted) << "no audio while placing";
  ASSERT_NO_FATAL_FAILURE(ConfirmAtHome(phones, phone));
  phones.Run(2.0);
  int starts = 0;
  // Each comparison adds 1 when the line is there and 0 when not, so the sum is the number of
  // starts; a second start would make it 2.
  for (const std::string& line : phone.timed) starts += line.find("home mode: scene audio started") != std::string::npos;
  EXPECT_EQ(starts, 1) << phone.Dump();
  EXPECT_TRUE(audio->isAudioStarted) << "the scene's audio plays once the scene stands";

  auto* home = phone.On([](Engine::World& w) { return w.FindComponent<ARCalibration::HomeModeController>(true); });
  // Gives -1 when the circle has no canvas group, so a missing group fails the check for 0 instead
  // of passing as invisible.
  auto alpha = [&] {
    auto* group = home->FloorCircle()->GetNode().GetComponent<Engine::CanvasGroup>();
    return group ? group->Alpha() : -1.0f;
  };
  auto* capture = phone.On([](Engine::World& w) { return w.FindComponent<Screens::GlimoViewController>(true); });
  ASSERT_TRUE(capture);
  phone.On([&](Engine::World&) {
    capture->Show();
    return true;
  });
  phones.Run(1.0);
  EXPECT_NEAR(alpha(), 0.0f, 1e-3f) << "out of the picture";
  // The circle is also barred from fading in again while the capture view is open; the bar is
  // lifted once the view is hidden.
  EXPECT_FALSE(home->FloorCircle()->allowFadeIn);
  phone.On([&](Engine::World&) {
    capture->Hide();
    return true;
  });
  phones.Run(1.0);
  EXPECT_TRUE(home->FloorCircle()->allowFadeIn);

  // The HomeMode line from the first placing is already in the transcript, so just the lines after
  // this point can show a second one.
  const std::size_t before = phone.timed.size();
  phone.On([](Engine::World& w) {
    // Losing and regaining focus stands for the visitor leaving the app and coming back, with a
    // second of running in between.
    w.SetFocus(false);
    return true;
  });
  phones.Run(1.0);
  phone.On([](Engine::World& w) {
    w.SetFocus(true);
    return true;
  });
  ASSERT_TRUE(phones.RunUntil(phone, "screen: HomeMode shown", 5, before)) << "placed again" << phone.Dump();
  phones.Run(1.0);
  // Showing the screen is not enough: the controller itself has to be in its placing state again,
  // waiting for the check mark.
  EXPECT_TRUE(home->IsPlacing());
}

}  // namespace
}  // namespace Mirvel::App
