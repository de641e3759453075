/*
 * Drives the calibration manager from a found floor to a calibrated origin, with fakes that log or
 * count their starts and report a result when the test tells them to. The usual path is EnterAR,
 * then FindFloor, which starts the current station's method, then Report, after which the test
 * reads the calibrated state, the success event, the scene builds or the origin. Settings, station
 * and log live on the fixture, so a test that loops over cases sets them again or leaves AR
 * between rounds. The remaining tests cover QR codes, which hold the method back until a station
 * is identified, and the names and transfers of world map files.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "ar/calibration/ARSessionTestSupport.h"
#include "ar/calibration/ARWorldMapController.h"
#include "ar/calibration/QRCodeReader.h"
#include "platform/ar/ARPlane.h"
#include "platform/ar/ARSessionOrigin.h"

namespace Mirvel::ARCalibration::Testing {
namespace {

using Data::CalibrationMode;
using General::AppStatus;

// Counts entries equal to the whole line, not entries that merely contain it, so "begin marker"
// would not match a longer line that starts the same way.
int Count(const Log& log, const std::string& line) { return static_cast<int>(std::count(log.begin(), log.end(), line)); }

using ARCalibrationManagerCalibration = ARManagerFixture;

TEST_F(ARCalibrationManagerCalibration, CoachingEndStartsTheStationsMethodByCalibrationMode) {
  // Two rows expect no start for different reasons: an image marker station with markers switched
  // off stays uncalibrated, while free placement has nothing to wait for and is calibrated as soon
  // as the floor is found.
  const struct {
    CalibrationMode mode;
    bool markers;
    const char* expected;  // the log line that must follow, or "" for none
    bool calibratedAtOnce;
  } cases[] = {
      {CalibrationMode::ImageMarker, true, "begin marker", false},
      {CalibrationMode::ImageMarker, false, "", false},
      {CalibrationMode::Geospatial, true, "begin geospatial", false},
      {CalibrationMode::CloudAnchor, true, "begin cloud", false},
      {CalibrationMode::FreePlacement, true, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    settings->useMarkersForCalibration = c.markers;
    Station(1)->calibrationMode = c.mode;
    int successes = 0;
    // Subscribed before AR is entered, so that the success free placement raises during FindFloor
    // is counted. The lambda refers to this round's counter, hence the Remove at the end of the
    // round.
    auto token = manager->OnCalibrationSuccess().Subscribe([&] { ++successes; });
    EnterAR();
    // Entering AR may log lines of its own; clearing here leaves those that finding the floor
    // brings.
    log.clear();
    FindFloor();
    // Going through std::string compares the text, not the pointers. A row with "" matches none of
    // the three names, so each must be counted 0 times.
    for (const char* method : {"begin marker", "begin geospatial", "begin cloud"})
      EXPECT_EQ(Count(log, method), std::string(c.expected) == method ? 1 : 0) << method;
    EXPECT_EQ(manager->IsCalibrated(), c.calibratedAtOnce);
    EXPECT_EQ(successes, c.calibratedAtOnce ? 1 : 0);
    if (c.calibratedAtOnce)
      EXPECT_FLOAT_EQ(origin->Position().y, manager->lowestGroundPlane->GetNode().Position().y)
          << "an empty free-placement scene stands on the floor";
    // A rebuild of the scenes runs no second selection.
    scenes->built.Raise();
    // The log still holds the first start, so a second selection would raise that method's count
    // to 2.
    for (const char* method : {"begin marker", "begin geospatial", "begin cloud"})
      EXPECT_LE(Count(log, method), 1) << method;
    token.Remove();
    // Leaving AR drops the calibration, so the next mode starts uncalibrated.
    manager->SetAREnabled(false);
    Frames(1);
  }
}

// What counts as calibrated, by configuration and station, when no method
// has succeeded in this session (so only the marker and QR flags speak).
TEST_F(ARCalibrationManagerCalibration, IsCalibratedFollowsTheConfiguredWayOfCalibrating) {
  // Rows are filled by position, so a new field must go into each row at the same place. Example:
  // with markers and QR both on, a found marker alone gives false, but the same row with editor
  // set gives true, because the QR code is not required there.
  struct Case {
    const char* name;
    CalibrationMode mode;
    bool markers, qr, worldmaps, editor;
    bool foundMarker, foundQR;
    bool calibrated;
  } const cases[] = {
      {"markers: marker found", CalibrationMode::ImageMarker, true, false, false, false, true, false, true},
      {"markers: nothing found", CalibrationMode::ImageMarker, true, false, false, false, false, false, false},
      {"markers and QR: marker only", CalibrationMode::ImageMarker, true, true, false, false, true, false, false},
      {"markers and QR: both", CalibrationMode::ImageMarker, true, true, false, false, true, true, true},
      {"markers and QR in the editor: marker only", CalibrationMode::ImageMarker, true, true, false, true, true, false,
       true},
      {"world maps win over markers", CalibrationMode::ImageMarker, true, false, true, false, true, false, false},
      {"cloud anchors ignore a marker", CalibrationMode::CloudAnchor, true, false, false, false, true, true, false},
      {"free placement ignores a marker", CalibrationMode::FreePlacement, true, false, false, false, true, false, false},
      {"without markers a marker flag means nothing", CalibrationMode::ImageMarker, false, false, false, false, true,
       true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Station(1)->calibrationMode = c.mode;
    settings->useMarkersForCalibration = c.markers;
    settings->useQRMarkersForStationDetection = c.qr;
    settings->useWorldmapsForCalibration = c.worldmaps;
    manager->runsInEditor = c.editor;
    // The two found flags are written directly instead of running a method. Each round sets all
    // its inputs, so nothing carries over from the row before.
    manager->didInitWithMarker = c.foundMarker;
    manager->didInitWithQR = c.foundQR;
    EXPECT_EQ(manager->IsCalibrated(), c.calibrated);
  }
}

TEST_F(ARCalibrationManagerCalibration, MethodWaitsForTheScenesWhenCoachingEndsFirst) {
  // Holds the scenes back until Build is called, which makes the otherwise unusual order, coaching
  // end first, repeatable.
  scenes->buildAtOnce = false;
  manager->StartAR();
  Run(1.0);
  ASSERT_TRUE(manager->IsAREnabled());
  // The coaching ends before the scenes are built (the routine waits for them too).
  manager->OnHideOverlay();
  EXPECT_EQ(marker->begins, 0);
  // The overlay is not hidden a second time, so the manager must have remembered the earlier end
  // of coaching for this build to start the method.
  scenes->Build();
  EXPECT_EQ(marker->begins, 1);
}

TEST_F(ARCalibrationManagerCalibration, MarkerSuccessPlacesOriginAndSetsSuccessInMotion) {
  EnterAR();
  FindFloor();
  ASSERT_EQ(marker->begins, 1);
  int successes = 0;
  auto token = manager->OnCalibrationSuccess().Subscribe([&] { ++successes; });
  const glm::vec3 seen(0.5f, -1.0f, 2.0f);
  const glm::quat turned = glm::angleAxis(glm::radians(30.0f), glm::vec3(0, 1, 0));
  marker->Report(CalibrationResults::Success, seen, turned);

  EXPECT_EQ(successes, 1);
  EXPECT_TRUE(manager->IsCalibrated());
  EXPECT_EQ(AppStatus::Instance()->arState(), AppStatus::ARState::calibrated);
  EXPECT_TRUE(manager->WasCalibratedThisSession());
  EXPECT_FALSE(tutorial->shown);
  EXPECT_EQ(media->sounds, 0) << "the sound plays one frame later";
  Frames(1);
  EXPECT_EQ(media->sounds, 1);
  EXPECT_TRUE(manager->isPlaneDetectionEnabled);
  // Plane detection outlives the success: it is still on one frame later and has to be off once
  // another 5.1 seconds have run.
  Run(5.1);
  EXPECT_FALSE(manager->isPlaneDetectionEnabled);

  // Leaving AR is what sends the two analytics events, each once, the second with the station's ID
  // in its name. It also ends the calibrated state.
  manager->SetAREnabled(false);
  EXPECT_EQ(std::count(analytics->names.begin(), analytics->names.end(), "time_spent_in_station"), 1);
  EXPECT_EQ(std::count(analytics->names.begin(), analytics->names.end(), "station_finished_001"), 1);
  EXPECT_FALSE(manager->IsCalibrated());
  token.Remove();
}

TEST_F(ARCalibrationManagerCalibration, MarkerSuccessMakesTheSeenPoseTheContentOriginsPose) {
  EnterAR();
  FindFloor();
  const glm::vec3 seen(0.5f, -1.0f, 2.0f);
  const glm::quat turned = glm::angleAxis(glm::radians(30.0f), glm::vec3(0, 1, 0));
  // A probe where the picture was seen, in the real world's frame (the rig's trackables).
  Engine::Node* probe = world.CreateNode("Probe", &manager->ARSetup()->arSessionOrigin->GetNode());
  probe->SetPosition(seen);
  probe->SetRotation(turned);
  marker->Report(CalibrationResults::Success, seen, turned);
  // The probe is a child of the session origin and moves with it, so after the success it shows
  // where the seen picture ended up. It must coincide with the content origin, whichever of the
  // two was moved.
  const glm::vec3 moved = probe->Position();
  EXPECT_NEAR(glm::distance(moved, origin->Position()), 0.0f, 1e-4f);
  // A quaternion and its negative are the same rotation, hence the absolute value. The dot product
  // is the cosine of half the angle between them, so 0.9999 allows about 1.6 degrees.
  EXPECT_GT(std::abs(glm::dot(probe->Rotation(), origin->Rotation())), 0.9999f);
}

TEST_F(ARCalibrationManagerCalibration, CloudAnchorFailureRetriesAndAStartWhileRunningDoesNothing) {
  Station(1)->calibrationMode = CalibrationMode::CloudAnchor;
  EnterAR();
  FindFloor();
  ASSERT_EQ(cloud->begins, 1);
  overlay->hidden.Raise();  // a second hide while the method runs
  EXPECT_EQ(cloud->begins, 1);
  // The retry happens inside Report: the count is already 2 with no frame run in between.
  cloud->Report(CalibrationResults::Failure);
  EXPECT_EQ(cloud->begins, 2);
  EXPECT_FALSE(manager->IsCalibrated());
  // Both the height and the tilt are deliberately wrong for a floor. The 7 must give way to the
  // height of the lowest ground plane, and the axis leans, so keeping the whole rotation would
  // leave up.y near 0.94 instead of 1.
  cloud->Report(CalibrationResults::Success, {1.0f, 7.0f, 2.0f}, glm::angleAxis(0.5f, glm::normalize(glm::vec3(1, 1, 0))));
  EXPECT_TRUE(manager->IsCalibrated());
  EXPECT_FLOAT_EQ(origin->Position().y, manager->lowestGroundPlane->GetNode().Position().y);
  const glm::vec3 up = origin->Rotation() * glm::vec3(0, 1, 0);
  EXPECT_NEAR(up.y, 1.0f, 1e-4f) << "only the yaw is taken";
}

TEST_F(ARCalibrationManagerCalibration, ResetRestartsAtOnceOrAfterANewPlaneWhenFocusWasLost) {
  EnterAR();
  FindFloor();
  marker->Report(CalibrationResults::Success, {0, 0, 1}, glm::quat(1, 0, 0, 0));
  ASSERT_TRUE(manager->IsCalibrated());
  manager->ResetARCalibration(false, false, true);
  EXPECT_FALSE(manager->IsCalibrated());
  EXPECT_EQ(AppStatus::Instance()->arState(), AppStatus::ARState::init);
  EXPECT_EQ(marker->begins, 2) << "restarted at once";
  EXPECT_EQ(Count(log, "hide scenes"), 1);

  // With the first argument true the known ground plane is forgotten as well, so the method cannot
  // start until a plane is found again.
  manager->ResetARCalibration(true, false, true);
  EXPECT_EQ(marker->begins, 2) << "waits for a new plane";
  EXPECT_FALSE(manager->lowestGroundPlane.Get());
  sim.AddFloorBelowCamera(1.4f);
  Frames(2);
  EXPECT_EQ(marker->begins, 3);

  manager->ResetARCalibration(true, false, true);
  // No floor is added this time, and 10.5 seconds take the wait past its 10 second limit. The
  // manager then gives up and switches plane detection off.
  Run(10.5);
  EXPECT_EQ(marker->begins, 3) << "no new plane in 10 s: stays uncalibrated";
  EXPECT_FALSE(manager->isPlaneDetectionEnabled);
}

// A new tour or a station change in AR resets the calibration and deletes
// the scenes; the next calibration builds them again (once), while a reset
// that only hides them, or AR switched off and on, builds nothing extra.
TEST_F(ARCalibrationManagerCalibration, TheNextCalibrationBuildsTheScenesAResetDeleted) {
  EnterAR();
  FindFloor();
  marker->Report(CalibrationResults::Success, {0, 0, 1}, glm::quat(1, 0, 0, 0));
  // Later checks compare with this count, because entering AR may already have built the scenes.
  const int built = scenes->builds;
  ASSERT_GE(built, 1);

  manager->ResetARCalibration(false, false, true);
  marker->Report(CalibrationResults::Success, {0, 0, 1}, glm::quat(1, 0, 0, 0));
  EXPECT_EQ(scenes->builds, built) << "hidden scenes are still there";

  // The second argument true deletes the scenes instead of hiding them, so the next success has to
  // build them: built becomes built + 1.
  manager->ResetARCalibration(false, true, true);
  EXPECT_FALSE(scenes->AreARScenesInitialized());
  EXPECT_EQ(scenes->builds, built) << "nothing is built before the calibration";
  marker->Report(CalibrationResults::Success, {0, 0, 1}, glm::quat(1, 0, 0, 0));
  EXPECT_EQ(scenes->builds, built + 1);
  EXPECT_TRUE(scenes->AreARScenesInitialized());
  // A repeated success without a reset finds the scenes present and must not build again.
  marker->Report(CalibrationResults::Success, {0, 0, 1}, glm::quat(1, 0, 0, 0));
  EXPECT_EQ(scenes->builds, built + 1) << "once";

  manager->ResetARCalibration(false, true, true);
  manager->SetAREnabled(false);
  Frames(1);
  EnterAR();
  // Taken after EnterAR, which rebuilds the deleted scenes, so the comparison below sees only what
  // the calibration itself would add.
  const int entered = scenes->builds;
  FindFloor();
  marker->Report(CalibrationResults::Success, {0, 0, 1}, glm::quat(1, 0, 0, 0));
  EXPECT_EQ(scenes->builds, entered) << "entering AR built them; the calibration adds no second build";
}

TEST_F(ARCalibrationManagerCalibration, FakeCalibrationWhileOffOnlyStartsARAndWithoutAnyMethodChangesNothing) {
  // AR is off here, so the call starts the camera UI and reports no success. The run and the popup
  // press that follow bring AR up for the calls below.
  manager->FakeARCalibration(true);
  EXPECT_TRUE(Location::CurrentLocationManager::Instance()->isCameraUIStarted);
  EXPECT_FALSE(manager->IsCalibrated());
  Run(1.0);
  popup->Press();
  settings->useMarkersForCalibration = false;
  settings->useQRMarkersForStationDetection = false;
  int successes = 0;
  auto token = manager->OnCalibrationSuccess().Subscribe([&] { ++successes; });
  manager->FakeARCalibration(false);
  EXPECT_EQ(successes, 0);
  EXPECT_FALSE(manager->IsCalibrated());
  // Switching markers back on is the only change between the call that did nothing and the one
  // that succeeds.
  settings->useMarkersForCalibration = true;
  manager->FakeARCalibration(false);
  EXPECT_EQ(successes, 1);
  EXPECT_TRUE(manager->IsCalibrated());
  token.Remove();
}

TEST(ARCalibrationManagerQRPayload, NamesTheActiveStationByItsExactIdText) {
  std::vector<std::shared_ptr<Data::StationRecord>> stations;
  for (const char* id : {"007", "008"}) {
    auto s = std::make_shared<Data::StationRecord>();
    s->stationID = id;
    stations.push_back(s);
  }
  stations[1]->active = false;
  // The ID is the text between the first and second "#", or the whole code if there is none, so
  // "abc#007#x" gives "007". It is compared as text, not as a number: "#7" does not find "007".
  // "abc#008" names a known station but is ignored because that station is inactive.
  const struct {
    const char* code;
    const char* station;  // "" for ignored
  } cases[] = {{"abc#007", "007"}, {"007", "007"}, {"abc#007#x", "007"}, {"abc#", ""}, {"#7", ""},
               {"abc#xyz", ""},    {"abc#008", ""},  {"", ""},            {"abc#-7", ""}};
  for (const auto& c : cases) {
    auto station = ARCalibrationManager::StationForQRCode(c.code, stations);
    // A null station is turned into empty text, which is how the table writes an ignored code.
    EXPECT_EQ(station ? station->stationID.Text() : std::string(), c.station) << c.code;
  }
}

// A marker project with QR station detection, scanning at station 001.
struct QRStation : ARManagerFixture {
  QRCodeReader* reader = nullptr;
  void SetUp() override {
    ARManagerFixture::SetUp();
    // Set before AR is entered, so that finding the floor starts a scan and not the marker method.
    // If an ASSERT in SetUp fails, gtest skips the test body.
    settings->useQRMarkersForStationDetection = true;
    EnterAR();
    FindFloor();
    reader = QRCodeReader::Instance();
    ASSERT_TRUE(reader->isScanning) << "the marker waits for a QR code";
    ASSERT_EQ(marker->begins, 0);
  }
  // Puts a code in as if it had been decoded, then runs one frame, in which the manager picks it
  // up.
  void Publish(const std::string& code) {
    reader->SetLastResult(code);
    Frames(1);
  }
};

TEST_F(QRStation, ARejectedCodeLeavesTheScanRunning) {
  Publish("abc#999");
  EXPECT_TRUE(reader->isScanning);
  // The manager empties the result when it rejects a code, so the old text is not taken up again
  // on later frames.
  EXPECT_EQ(reader->LastResult(), "");
  EXPECT_FALSE(manager->didInitWithQR);
  Publish("abc#002");
  EXPECT_TRUE(manager->didInitWithQR);
  EXPECT_FALSE(reader->isScanning);
  EXPECT_EQ(marker->begins, 1);
}

TEST_F(QRStation, TheQRPathReportsItsSuccessOnceAlsoWhenTheScannedStationsScenesAreBuilt) {
  for (const char* code : {"x#001", "x#002"}) {
    SCOPED_TRACE(code);
    int successes = 0;
    auto token = manager->OnCalibrationSuccess().Subscribe([&] { ++successes; });
    // Station 001 is already current and its scenes stand, so its code adds 0 builds; 002 is a
    // change of station and adds exactly 1.
    const int buildsBefore = scenes->builds;
    Publish(code);
    ASSERT_EQ(marker->begins, 1);
    marker->Report(CalibrationResults::Success, {0, 0, 1}, glm::quat(1, 0, 0, 0));
    Frames(2);
    EXPECT_EQ(successes, 1);
    EXPECT_TRUE(manager->IsCalibrated());
    // Skips the two characters "x#" to leave the station ID.
    EXPECT_EQ(content->currentStation->stationID, std::string(code).substr(2));
    EXPECT_EQ(scenes->builds - buildsBefore, std::string(code) == "x#001" ? 0 : 1) << "a new station is rebuilt";
    token.Remove();
    if (std::string(code) == "x#001") {
      // Next round from a fresh scan at station 001.
      manager->SetAREnabled(false);
      Frames(1);
      // The fake's count runs on across sessions; without this the check for exactly 1 start would
      // see 2 in the second round.
      marker->begins = 0;
      content->currentStation = Station(1);
      EnterAR();
      FindFloor();
      ASSERT_TRUE(reader->isScanning);
    }
  }
}

TEST(ARWorldMapController, UsesOnlyPlainFileNames) {
  // Both kinds of slash are refused on every platform, as are control characters and ".." anywhere
  // in the name, even in the harmless looking "x..y".
  const struct {
    const char* name;
    bool plain;
  } cases[] = {{"station7.worldmap", true}, {"", false},        {"../prefs.json", false}, {"a/b", false},
               {"a\\b", false},             {"..", false},      {".", false},             {"x..y", false},
               {"map\x01.worldmap", false},  {"a\nb", false},    {"tab\t", false}};
  for (const auto& c : cases) EXPECT_EQ(ARWorldMapController::IsPlainFileName(c.name), c.plain) << c.name;
}

// Records each request as direction, remote name and local file name, and keeps the callback
// instead of calling it, so the test chooses when and how a transfer ends. Only the latest
// callback is kept.
struct FakeStorage : Engine::Component, IWorldMapStorage {
  std::vector<std::string> requests;
  Done pending;
  void UploadFromFile(const std::filesystem::path& file, const std::string& name, Done done) override {
    requests.push_back("up " + name + " " + file.filename().string());
    pending = std::move(done);
  }
  void DownloadToFile(const std::string& name, const std::filesystem::path& file, Done done) override {
    requests.push_back("down " + name + " " + file.filename().string());
    pending = std::move(done);
  }
};

TEST(ARWorldMapController, RefusesUnsafeNamesAndClearsTheDownloadFlagOnFailure) {
  Engine::World world;
  Engine::World::Scope scope(world);
  auto* storage = world.CreateNode("Storage")->AddComponent<FakeStorage>();
  auto* worldMap = world.CreateNode("WorldMap")->AddComponent<ARWorldMapController>();
  worldMap->storage = storage->Weak<IWorldMapStorage>();
  Data::StationRecord station;
  station.stationID = "001";

  station.worldmapFilename = "../../outside";
  worldMap->UploadWorldmap(station);
  worldMap->DownloadWorldmap(station);
  // Checked after both calls: a refused name must not reach the storage in either direction.
  EXPECT_TRUE(storage->requests.empty());
  EXPECT_FALSE(worldMap->WorldmapPathFor(station).has_value());

  station.worldmapFilename = "s1.worldmap";
  bool finished = false;
  worldMap->DownloadWorldmap(station, [&] { finished = true; });
  ASSERT_EQ(storage->requests, std::vector<std::string>{"down s1.worldmap s1.worldmap"});
  EXPECT_TRUE(worldMap->worldMapIsDownloading);
  // A failed transfer has to clear the flag, or the download would seem to run on forever, but it
  // must not call the caller's callback, which stands for success.
  storage->pending(false, "offline");
  EXPECT_FALSE(worldMap->worldMapIsDownloading);
  EXPECT_FALSE(finished);
  // The path follows from the file name alone, so it is given even though the download failed;
  // having a path does not mean the file exists.
  EXPECT_EQ(*worldMap->WorldmapPathFor(station), world.DataFolder() / "s1.worldmap");
}

}  // namespace
}  // namespace Mirvel::ARCalibration::Testing
