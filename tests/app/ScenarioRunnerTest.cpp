/*
 * Runs parsed scenario steps against simulated devices and checks the outcome, the transcript and
 * the state they leave. ScenarioRunner steps a world in frames of fixed length, so waiting costs
 * virtual time and a run repeats exactly. The tests build up in three layers: a bare world for
 * single kinds of step, the app brought to its map for steps that need its screens, and the run
 * command called through Main for exit codes and printed output. A runner remembers the transcript
 * line it matched last, so the order of runs on the same runner matters.
 */
#include <gtest/gtest.h>

#include "ar/calibration/ARSetupManager.h"
#include "frame/ActiveProjectConfiguration.h"
#include "platform/ar/XRReferenceImageLibrary.h"

#include <cstdlib>

#include <unistd.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/AppTestDevice.h"
#include "host/Host.h"
#include "host/Scenario.h"
#include "host/ScenarioRunner.h"
#include "app/Transcript.h"
#include "data/Personas.h"
#include "data/UserManager.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "platform/ar/ARSimulation.h"
#include "platform/device/SimulatedLocation.h"
#include "platform/permissions/IPermissionPlatform.h"
#include "platform/permissions/SimulatedPermissions.h"
#include "platform/qr/QrCodeDecoder.h"

namespace Mirvel::App {
namespace {

using Platform::Permissions::PermissionAnswer;
using Platform::Permissions::SimulatedPermissions;

// Length of one virtual frame in seconds. The tolerances on the clock below are given in multiples
// of it or allow for a few frames.
constexpr double kFrame = 1.0 / 60;

// Wraps a bare list of steps into a scenario and returns what was parsed. It uses EXPECT because
// ASSERT returns without a value and so does not compile in a function that returns one. After a
// failure the caller still goes on with whatever steps are there.
std::vector<ScenarioStep> Steps(const std::string& stepsJson) {
  Scenario scenario;
  std::string error;
  EXPECT_EQ(ParseScenario("{\"steps\": " + stepsJson + "}", scenario, error), ScenarioLoadResult::Success) << error;
  return scenario.steps;
}

// The runner on a world without the app: transcript, clock and the
// simulated device are all it needs for these steps.
struct ScenarioRunnerOnAWorld : ::testing::Test {
  // Uses the fixture's one runner each time, so the place reached in the transcript carries over
  // from one call to the next within a test.
  ScenarioOutcome Run(const std::string& stepsJson) { return runner.Run(Steps(stepsJson)); }
  // Asks the transcript directly and not the runner, so looking here does not move the runner's
  // place in it.
  bool Said(const std::string& line) { return Transcript::Of(world).Contains(line); }
  // The order of these members matters: the runner is built from the world and the options, so
  // both come first. Destruction goes the other way round, and the world outlives the runner and
  // the scope that refer to it.
  Engine::World world;
  Engine::World::Scope scope{world};
  // The second part is a callback called as the run goes from frame to frame; it is left empty
  // here and used by the tests that need to act or look in between.
  ScenarioRunOptions options{kFrame, {}};
  ScenarioRunner runner{world, options};
};

TEST_F(ScenarioRunnerOnAWorld, TranscriptExpectationsMatchInOrderAndNeverTheirOwnCheckLines) {
  Transcript::Of(world).Write("gate: let in");
  Transcript::Of(world).Write("ar: on");
  EXPECT_EQ(Run(R"([{"expect": {"transcript": "gate"}}, {"expect": {"transcript": "ar: on"}}])").result,
            ScenarioResult::Passed);
  // Each check leaves its own line in the transcript, quoting the text it looked for. Without an
  // exception for such lines, an expectation would find itself and could not fail.
  EXPECT_TRUE(Said("check: transcript line \"gate\""));

  // "gate" was matched already; the check line written for it names it too.
  const ScenarioOutcome again = Run(R"([{"expect": {"transcript": "gate"}}])");
  // A new call to Run, yet the first "gate" line is no longer found: the search goes on after "ar:
  // on", which the previous call matched last.
  ASSERT_EQ(again.result, ScenarioResult::Failed);
  EXPECT_EQ(again.Message(),
            "step 1 failed: expected transcript line \"gate\", found no such line after the line matched before, "
            "\"ar: on\"");
}

TEST_F(ScenarioRunnerOnAWorld, WithinWaitsOnVirtualTimeUntilItHoldsAndNoLonger) {
  // Stands in for an app that writes its line after one second. The test with Said keeps it to a
  // single line, since the callback comes again on later frames.
  ScenarioRunner lateRunner(world, {kFrame, [this] {
                                      if (world.GetClock().Time() >= 1.0 && !Said("late line"))
                                        Transcript::Of(world).Write("late line");
                                    }});
  ASSERT_EQ(lateRunner.Run(Steps(R"([{"expect": {"transcript": "late line"}, "within": 5}])")).result,
            ScenarioResult::Passed);
  // The line is written in the first frame at or after 1.0 s and has to be noticed at once. One
  // and a half frames, 0.025 s, leave room for that but not for the full 5 s.
  EXPECT_NEAR(world.GetClock().Time(), 1.0, 1.5 * kFrame) << "the wait ends when the line is there";

  // The clock is not set back between runs, so the second run is measured as a difference from
  // here.
  const double before = world.GetClock().Time();
  const ScenarioOutcome outcome =
      Run(R"([{"wait": 0.5}, {"expect": {"transcript": "never"}, "within": 2}, {"wait": 9}])");
  ASSERT_EQ(outcome.result, ScenarioResult::Failed);
  EXPECT_EQ(outcome.where, "step 2");
  EXPECT_EQ(outcome.expected, "transcript line \"never\" within 2 s");
  // 0.5 s of waiting and the full 2 s of the failed expectation make 2.5 s. With a tolerance of
  // half a frame, a single frame too many or too few fails.
  EXPECT_NEAR(world.GetClock().Time() - before, 2.5, kFrame / 2) << "the failing step stops the run";
  // An act is announced in the transcript when it is carried out, so the absence of this line
  // shows that the third step did not start.
  EXPECT_FALSE(Said("visitor: waits 9 s"));
}

// Follows two permission requests: one dialog is left open for the scenario's steps to answer, the
// other is answered by a standing rule.
TEST_F(ScenarioRunnerOnAWorld, PermissionStepsAnswerTheSimulatedDialogs) {
  auto& permissions = SimulatedPermissions::Of(world);
  // A default of Allow would answer the dialog without a step. The "wait" below has to come before
  // the request to leave the dialog open.
  permissions.defaultChoice = SimulatedPermissions::Choice::Allow;
  // Filled in by the callbacks; an empty value means that no answer has arrived yet.
  std::optional<PermissionAnswer> location, camera;
  ASSERT_EQ(Run(R"([{"permissionAnswers": "wait"}])").result, ScenarioResult::Passed);
  Platform::Permissions::IPermissionPlatform::Of(world)->RequestPermission(Platform::Permissions::kFineLocation,
                                                                           [&](PermissionAnswer a) { location = a; });

  // The first step waits for the location dialog to show, so the second one surely meets it and
  // fails over the wrong permission, not over a missing dialog.
  const ScenarioOutcome wrong = Run(R"([
      {"expect": {"permissionDialog": "location"}, "within": 1},
      {"answerPermission": "allow", "permission": "camera"}])");
  ASSERT_EQ(wrong.result, ScenarioResult::Failed);
  EXPECT_EQ(wrong.Message(),
            "step 2 failed: the visitor allows the camera asked for, but found the location permission dialog");
  EXPECT_TRUE(permissions.ShowingDialog().has_value()) << "a refused act answers nothing";

  // The dialog is still the one requested above, as the world lives on between runs. The wait lets
  // six frames pass for the answer to arrive, and the last step sets the rule for later requests.
  ASSERT_EQ(Run(R"([{"answerPermission": "never", "permission": "location"}, {"wait": 0.1},
                    {"permissionAnswers": "deny"}])")
                .result,
            ScenarioResult::Passed);
  EXPECT_EQ(location, PermissionAnswer::DeniedDontAskAgain);
  EXPECT_EQ(permissions.GetState(Platform::Permissions::kFineLocation),
            SimulatedPermissions::State::DeniedDontAskAgain);

  // From now on the visitor denies without a step of the scenario.
  Platform::Permissions::IPermissionPlatform::Of(world)->RequestPermission(Platform::Permissions::kCamera,
                                                                           [&](PermissionAnswer a) { camera = a; });
  // The short wait gives the standing answer time to reach the callback. Setting the microphone's
  // state takes no request and no dialog.
  ASSERT_EQ(Run(R"([{"wait": 0.1}, {"setPermission": "microphone", "to": "granted"}])").result, ScenarioResult::Passed);
  EXPECT_EQ(camera, PermissionAnswer::Denied);
  EXPECT_EQ(permissions.GetState(Platform::Permissions::kRecordAudio), SimulatedPermissions::State::Granted);
  // The camera's dialog has already been answered by the rule, so nothing is open now. With no
  // permission named in the step, the message speaks of the permission asked for in general.
  EXPECT_EQ(Run(R"([{"answerPermission": "allow"}])").Message(),
            "step 1 failed: the visitor allows the permission asked for, but found no permission dialog");
}

TEST_F(ScenarioRunnerOnAWorld, DeviceStepsMoveTurnAndWalkTheDeviceAndScriptTheCamera) {
  auto& location = Platform::Device::SimulatedLocation::Of(world);
  // 0.001 degrees of latitude are 111.3 m: 11.1 s at 10 m/s.
  ASSERT_EQ(Run(R"([{"moveTo": {"lat": 48.2, "lon": 16.37}}, {"turn": 90},
                    {"walk": [{"lat": 48.201, "lon": 16.37}], "speed": 10}])")
                .result,
            ScenarioResult::Passed);
  EXPECT_NEAR(location.Position().latitude, 48.201, 1e-9);
  // The distance of about 111.3 m at 10 m/s gives 11.13 s, so the move and the turn before it add
  // next to nothing. The tolerance covers three frames.
  EXPECT_NEAR(world.GetClock().Time(), 11.13, 0.05) << "the step lasts as long as the walk";
  EXPECT_FALSE(location.IsFollowingPath());
  ASSERT_EQ(Run(R"([{"turn": 270}])").result, ScenarioResult::Passed);
  EXPECT_FLOAT_EQ(location.TrueHeading(), 270.0f);

  auto& ar = Platform::AR::ARSimulation::Of(world);
  // Marker images are named from the project's marker library.
  auto settings = std::make_shared<General::ProjectConfiguration>();
  // Links the project to its images by name: the configuration names the library, and the same
  // name is the key under which it is registered below. If the two differ, the marker's name
  // cannot be looked up.
  settings->ARMarkerAssetAndroid.name = "Markers";
  world.Service<General::ActiveProjectConfiguration>().Publish(settings);
  auto library = std::make_shared<Platform::AR::XRReferenceImageLibrary>();
  library->images.push_back({"g", "station-marker", glm::vec2(0.2f, 0.2f), "StationMarker"});
  world.Service<ARCalibration::ARMarkerLibraries>().byAssetName["Markers"] = library;
  // Nothing is shown for an unknown name; the letters are swapped on purpose. The message lists
  // the images there are, so a slip in a scenario can be put right from the output alone.
  EXPECT_EQ(Run(R"([{"showMarker": "station-makrer"}])").found,
            "no marker image \"station-makrer\" in the library \"Markers\" (its images: \"station-marker\")");
  ASSERT_EQ(Run(R"([{"showFloor": 1.5}, {"showMarker": "station-marker", "distance": 0.8},
                    {"showQrCode": "tour#002"}])")
                .result,
            ScenarioResult::Passed);
  EXPECT_EQ(ar.Planes().size(), 1u);
  // Asserted first, because at() throws for a name that is not there.
  ASSERT_EQ(ar.Markers().count("station-marker"), 1u);
  EXPECT_TRUE(ar.Markers().at("station-marker").inView);
  ASSERT_TRUE(ar.CameraImagePixels());
  // Reads the camera picture back with the app's own decoder. This proves that the step drew a
  // readable code and did not merely note the text.
  EXPECT_EQ(Platform::Qr::DecodeQrCode(*ar.CameraImagePixels(), ar.CameraImageWidth(), ar.CameraImageHeight(),
                                       Platform::Qr::QrPixelLayout::RGBA),
            "tour#002");
  ASSERT_EQ(Run(R"([{"hideMarker": "station-marker"}])").result, ScenarioResult::Passed);
  // Hiding takes the marker out of view but keeps its entry in the map, so the lookup by name
  // still works.
  EXPECT_FALSE(ar.Markers().at("station-marker").inView);
  // Hiding it a second time is a failed act and is not passed over in silence.
  EXPECT_EQ(Run(R"([{"hideMarker": "station-marker"}])").found, "the marker station-marker is not in view");
  EXPECT_EQ(Run(R"([{"closeAR": true}])").found, "AR off: there is nothing to close");
}

TEST_F(ScenarioRunnerOnAWorld, PreferenceExpectationsCompareTypeAndValue) {
  world.Prefs().SetInt("count", 3);
  world.Prefs().SetFloat("volume", 0.3f);
  world.Prefs().SetString("name", "guest");
  // 0.3 has no exact binary form. The match works because the expected number is held as a float
  // too, so both sides are rounded in the same way.
  EXPECT_EQ(Run(R"([{"expect": {"preference": "count", "int": 3}}, {"expect": {"preference": "volume", "float": 0.3}},
                    {"expect": {"preference": "name", "string": "guest"}}])")
                .result,
            ScenarioResult::Passed);
  // The stored type counts, not just the look of the value: the text "3" does not match the number
  // 3. What was found is reported with its type for that reason.
  EXPECT_EQ(Run(R"([{"expect": {"preference": "count", "string": "3"}}])").found, "int 3");
  EXPECT_EQ(Run(R"([{"expect": {"preference": "count", "int": 4}}])").found, "int 3");
  // The expected 0 would match a default, but a missing entry is reported as missing and is not
  // read as 0.
  EXPECT_EQ(Run(R"([{"expect": {"preference": "missing", "int": 0}}])").found, "no value stored under missing");
}

// The app started up to its map on the sample tour.
struct ScenarioRunnerOnTheApp : ::testing::Test {
  // Permissions and position are set before the first scene loads, so they are in place from the
  // first frame of start-up and no camera dialog stands in the way.
  ScenarioRunnerOnTheApp() {
    SimulatedPermissions::Of(d.world).defaultChoice = SimulatedPermissions::Choice::Allow;
    SimulatedPermissions::Of(d.world).SetState(Platform::Permissions::kCamera, SimulatedPermissions::State::Granted);
    Platform::Device::SimulatedLocation::Of(d.world).SetPosition(48.2085, 16.3725);
    EXPECT_TRUE(d.world.LoadScene("Splashscreen", Engine::LoadSceneMode::Single));
    // Gives the start-up at most 1800 frames, 30 virtual seconds, and stops as soon as the map is
    // there. The check after the loop tells arriving from running out of frames.
    for (int i = 0; i < 60 * 30 && !OnMap(); ++i) d.world.Step(kFrame);
    EXPECT_TRUE(OnMap());
  }
  bool OnMap() {
    // The order of the conditions matters: the instance is asked for its state only once it is
    // known to exist, which is not the case early in start-up.
    return !d.world.GetSceneByName("Splashscreen") && AppStatus::isInstantiated() &&
           AppStatus::Instance()->appUIState() == AppStatus::AppUIState::map;
  }
  Device d;
};

TEST_F(ScenarioRunnerOnTheApp, ExpectationsReadTheAppsToastsStatesAndButtons) {
  // Tests that expect a pass compare the message with an empty text where they can: a passed run
  // has no message, and a failed one then prints which step went wrong.
  ScenarioRunner runner(d.world, {kFrame, {}});
  // Station 003 is locked: its toast by term, then by its shown text.
  EXPECT_EQ(runner
                .Run(Steps(R"([{"expect": {"uiState": "map"}}, {"expect": {"ar": false}},
                               {"expect": {"arState": "init"}}, {"tapStation": "003"},
                               {"expect": {"toast": "Info.StationNotUnlocked"}, "within": 1},
                               {"expect": {"toast": "not unlocked yet"}}])"))
                .Message(),
            "");
  const ScenarioOutcome noPopup = runner.Run(Steps(R"([{"expect": {"popup": "Watch your step"}}])"));
  EXPECT_EQ(noPopup.found, "no popup");
  const ScenarioOutcome noButton = runner.Run(Steps(R"([{"press": "Start the tour"}])"));
  ASSERT_EQ(noButton.result, ScenarioResult::Failed);
  // Set because the step that failed is something the visitor does. The message of such a failure
  // speaks of the visitor and not of something expected.
  EXPECT_TRUE(noButton.act);
  // A button that is not there is answered with the ones that could be pressed, so the list has to
  // contain the sheet's own button.
  EXPECT_NE(noButton.found.find("pressable: "), std::string::npos) << noButton.found;
  EXPECT_NE(noButton.found.find("Go"), std::string::npos) << "the sheet's Go button is there: " << noButton.found;
  EXPECT_EQ(runner.Run(Steps(R"([{"tapStation": "999"}])")).found, "no marker of station 999 on the map");
  // The state is looked at until the half second is over, then the failure names the state found
  // at the end.
  EXPECT_EQ(runner.Run(Steps(R"([{"expect": {"uiState": "AR"}, "within": 0.5}])")).Message(),
            "step 1 failed: expected ui state AR within 0.5 s, found map");
}

// The shipped sample walk passes on a fresh device, and takes the whole road
// in order: marker, gate, AR behind the loading screen, the caution popup,
// coaching until the floor, the marker, calibrated, the scene and its audio,
// closed, the map again and the next station: walked to, tapped, entered,
// calibrated and finished, and the last one unlocked.
TEST_F(ScenarioRunnerOnTheApp, TheSampleTourScenarioWalksTheWholeRoadAndPasses) {
  Scenario scenario;
  std::string error;
  ASSERT_EQ(
      LoadScenarioFile(std::filesystem::path(MIRVEL_RESOURCES_DIR) / "scenarios" / "CityTour.json", scenario, error),
      ScenarioLoadResult::Success)
      << error;
  // The transcript already holds the lines of the start-up done by the fixture. Counting from here
  // keeps them from standing in for steps of the walk.
  const std::size_t first = Transcript::Of(d.world).Lines().size();
  // While the scene is visible its picture stands where the tour put it.
  bool sawScene = false;
  ScenarioRunner runner(d.world,
                        {kFrame, [&] {
                           // Called again and again through the run, so it leaves early until the
                           // scene is visible and again once the picture has been checked.
                           if (sawScene || AppStatus::Instance()->arState() != AppStatus::ARState::sceneVisible) return;
                           Engine::Node* picture = d.world.FindNode("sample-image-001");
                           // The state can be visible a little before the picture is active, so a
                           // missing or inactive node means trying again on a later frame and not
                           // a failure.
                           if (!picture || !picture->ActiveInHierarchy()) return;
                           sawScene = true;
                           EXPECT_EQ(picture->Parent()->Name(), "001") << "under its scene root";
                           EXPECT_EQ(picture->Tag(), "varevedodoObjectPrefab");
                           // Local coordinates, measured from the parent and not from the world:
                           // 1.5 up and 3 away along negative z.
                           EXPECT_NEAR(picture->LocalPosition().y, 1.5f, 1e-4f);
                           EXPECT_NEAR(picture->LocalPosition().z, -3.0f, 1e-4f);
                         }});
  const ScenarioOutcome outcome = runner.Run(scenario.steps);
  ASSERT_EQ(outcome.result, ScenarioResult::Passed) << outcome.Message();
  // The checks inside the callback are skipped when the picture is not found, so without this line
  // a run with no picture at all would pass.
  EXPECT_TRUE(sawScene) << "the scene never showed its picture";
  EXPECT_EQ(d.world.FindNode("001"), nullptr) << "closing AR deletes the scenes";
  // Independent of the file's own expectations, so a weakened file is caught.
  const std::vector<std::string> road = {
      "visitor: taps the marker of station 001",
      "map: marker 001 tapped",
      "gate: station 001 handed over",
      "tour: setCurrentStation 001",
      "ar: on",
      "screen: LoadingScreen shown",
      // the station's content alone is warmed up, so its intro starts before the gate's 0.5 s answer
      "screen: FullscreenMedia shown",
      "video: playing station001-intro at 0.0 s",
      "gate: let in",
      "screen: LoadingScreen hidden",
      "video: paused at",
      "video: playing station001-intro at",
      // the station's scenes are built once its intro video has ended
      "scenes: built",
      "video: ended",
      // AR waits for the viewer to close before its caution popup
      "screen: FullscreenMedia hidden",
      "popup: Watch your step",
      "visitor: answers the popup with OK",
      "screen: CameraView shown",
      "ar: coaching shown",
      "visitor: points the phone at the floor",
      "ar: coaching hidden",
      "ar: marker tutorial shown",
      "ar: calibrated",
      "ar state: directingToScene",
      "visitor: follows the guiding line",
      "guiding line: target reached",
      "ar state: sceneVisible",
      "panel: rows [scene progress] [selector] [audio: content/audio/scene001.wav]",
      "visitor: presses Play",
      "audio: playing at 0.0 s",
      "visitor: presses Forward",
      "audio: paused at 13.0 s",
      "visitor: closes AR",
      "progress: station 001 finished",
      "scenes: deleted",
      "ar: off",
      "screen: Map shown",
      "progress: current station 002",
      // the markers come back for the next station, which is now unlocked
      "marker: 002 Neutral, unlocked",
      "marker: 003 Neutral, locked",
      "visitor: taps the marker of station 002",
      "map: marker 002 tapped",
      "gate: station 002 handed over",
      "tour: setCurrentStation 002",
      "ar: on",
      "ar: calibrated",
      "guiding line: target reached",
      "visitor: presses Next",
      "progress: station 002 finished",
      "ar: off",
      "marker: 003 Neutral, unlocked",
      "progress: current station 003",
  };
  const auto& lines = Transcript::Of(d.world).Lines();
  // Walks through the transcript once and never goes back. For each entry of the road it moves on
  // to the next line containing that text, so other lines may lie in between, but an entry that
  // only appears earlier counts as missing.
  std::size_t at = first;
  for (const std::string& step : road) {
    while (at < lines.size() && lines[at].find(step) == std::string::npos) ++at;
    ASSERT_LT(at, lines.size()) << "missing, or out of order: " << step;
  }
  EXPECT_EQ(AppStatus::Instance()->appUIState(), AppStatus::AppUIState::map);
}

// `mirvel run --scenario`: exit codes and what it says, start-up included.
struct MirvelRunScenario : ::testing::Test {
  // The folder's path is already set when this body runs, although it is declared further down,
  // because member initialisers come before the constructor body.
  MirvelRunScenario() { std::filesystem::create_directories(folder); }
  ~MirvelRunScenario() override { std::filesystem::remove_all(folder); }
  // Writes the text to a file and calls Main as the command line would, but within the test's
  // process. The output of the latest call replaces that of the one before.
  int Run(const std::string& scenarioText) {
    const auto file = folder / "walk.json";
    { std::ofstream(file) << scenarioText; }
    std::ostringstream o, e;
    // The data folder lies inside the test's own folder, so the run leaves nothing elsewhere and
    // goes away with the fixture. Two runs in one test are given the same data folder.
    const int code = Main({"run", "--scenario", file.string(), "--data", (folder / "data").string(), "--quiet"}, o, e);
    out = o.str();
    err = e.str();
    return code;
  }
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("mirvel-scenario-" + std::to_string(::getpid()));
  std::string out, err;
};

TEST_F(MirvelRunScenario, AScenarioThatHoldsExitsZeroAndAWrongExpectationExitsThreeNamingIt) {
  EXPECT_EQ(Run(R"({"name": "tiny", "startUp": [{"expect": {"uiState": "onboarding"}, "within": 3}],
                   "steps": [{"expect": {"uiState": "map"}}, {"wait": 0.5},
                             {"expect": {"transcript": "onboarding: page Welcome.Intro"}}]})"),
            0)
      << err;
  // The name comes from the JSON here; the second run below has none and is called "walk" after
  // its file.
  EXPECT_NE(out.find("scenario \"tiny\" done: every expectation held"), std::string::npos) << out;

  // The map is showing, so the AR state does not come within its second. The exit code 3 stands
  // for a scenario that ran and did not hold, apart from the 2 used for one that cannot be read.
  EXPECT_EQ(Run(R"({"steps": [{"wait": 0.5}, {"expect": {"uiState": "AR"}, "within": 1}, {"tapStation": "001"}]})"), 3);
  // Compared as a whole, so the error output consists of this one line and nothing else.
  EXPECT_EQ(err, "mirvel: scenario \"walk\" step 2 failed: expected ui state AR within 1 s, found map\n");
  EXPECT_EQ(out.find("visitor: taps"), std::string::npos) << "nothing runs after the failing step";
}

TEST_F(MirvelRunScenario, AMalformedScenarioExitsTwoBeforeTheAppStarts) {
  // "maps" is not a known state. The valid first step must not run either, because the whole file
  // is checked before anything starts.
  EXPECT_EQ(Run(R"({"steps": [{"wait": 1}, {"expect": {"uiState": "maps"}}]})"), 2);
  EXPECT_NE(err.find("walk.json: step 2 (\"expect uiState\")"), std::string::npos) << err;
  EXPECT_EQ(out.find("ran "), std::string::npos) << "no frame may run on a bad scenario";
}

}  // namespace
}  // namespace Mirvel::App

namespace Mirvel::App {
namespace {

// The default walk: a new phone, the permission onboarding at start-up, then
// the whole road of the sample tour; the new phone's folder goes with the run.
TEST(MirvelRunDefault, TheSampleWalkStartsOnANewDeviceWithTheOnboardingAndLeavesNoFolderBehind) {
  // A temporary folder of this test's own, so other tests' runs cannot mix in.
  const auto tmp = std::filesystem::temp_directory_path() / ("mirvel-default-walk-" + std::to_string(::getpid()));
  // Starts from an empty folder, since the test later takes anything left in it as a leftover of
  // the run.
  std::filesystem::remove_all(tmp);
  std::filesystem::create_directories(tmp);
  // Remembered so that it can be put back. An unset variable gives a null pointer, which must not
  // be turned into a std::string, so it is kept as an empty text. The standard library looks at
  // TMPDIR for its temporary folder, so setting it moves the run's files to where the test can see
  // them.
  const std::string oldTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
  ::setenv("TMPDIR", tmp.c_str(), 1);
  std::ostringstream out, err;
  // No scenario and no data folder are given, which is what makes this the default walk on a new
  // device.
  ASSERT_EQ(Main({"run", "--quiet"}, out, err), 0) << err.str() << out.str();
  const std::string text = out.str();
  EXPECT_NE(text.find("on a new simulated device (a new data folder, removed after the run)"), std::string::npos)
      << "the first line names no temporary folder, so it is the same on every run";
  // The temporary folder has a different name each time, so it must not appear in the output.
  EXPECT_EQ(text.find("mirvel-new-device-"), std::string::npos);
  // Has to be checked before the folder itself is removed below.
  EXPECT_TRUE(std::filesystem::is_empty(tmp)) << "the new phone's folder goes with the run";
  // An empty text stands for a variable that was not set, so it is unset again and not left behind
  // as empty.
  if (oldTmp.empty()) ::unsetenv("TMPDIR");
  else ::setenv("TMPDIR", oldTmp.c_str(), 1);
  std::filesystem::remove_all(tmp);
  for (const char* line : {"onboarding: page Welcome.Intro", "onboarding: page Camera.Prompt",
                           "onboarding: page Complete.Page", "onboarding: hidden", "check: preference showStartOnboarding = 0",
                           "map: 3 station markers placed", "video: ended", "progress: station 001 finished",
                           "scenario \"CityTour\" done: every expectation held"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

}  // namespace
}  // namespace Mirvel::App

namespace Mirvel::App {
namespace {

// Without the permission onboarding the camera onboarding stands between the
// gate and AR until the visitor goes on and allows the camera; a guest's
// closing of AR goes through the idle screen.
TEST(AppScreens, TheCameraOnboardingGatesARAndAGuestClosesARThroughTheIdleScreen) {
  // Builds its own device and not the fixture's, because the setting has to be changed before the
  // app starts. The camera is not granted in advance either, as allowing it is part of what is
  // tested.
  Device d([](General::ProjectConfiguration& s) { s.permissionBasedOnboarding = false; });
  SimulatedPermissions::Of(d.world).defaultChoice = SimulatedPermissions::Choice::Allow;
  Platform::Device::SimulatedLocation::Of(d.world).SetPosition(48.2085, 16.3725);
  ASSERT_TRUE(d.world.LoadScene("Splashscreen", Engine::LoadSceneMode::Single));
  ScenarioRunner runner(d.world, {kFrame, {}});
  // AR is still off after three seconds and the stored flag is still 0, which shows that the
  // onboarding really holds the gate. After Continue the default choice allows the camera, AR
  // comes on, and the flag changes to 1.
  EXPECT_EQ(runner
                .Run(Steps(R"([{"expect": {"transcript": "map: 3 station markers placed"}, "within": 10},
                               {"wait": 4}, {"tapStation": "001"}, {"wait": 1.5}, {"press": "Go"},
                               {"expect": {"transcript": "screen: CameraOnboarding shown"}, "within": 2},
                               {"wait": 3}, {"expect": {"ar": false}},
                               {"expect": {"preference": "camOnboardingShown", "int": 0}},
                               {"press": "Continue"},
                               {"expect": {"transcript": "screen: CameraOnboarding hidden"}, "within": 1},
                               {"expect": {"ar": true}, "within": 2},
                               {"expect": {"preference": "camOnboardingShown", "int": 1}},
                               {"expect": {"preference": "lastCam", "string": "cam"}}])"))
                .Message(),
            "");
  // Changed while AR is already running, so that the way in was walked without it and only what
  // follows is a guest's.
  Data::UserManager::SetCurrentPersona(std::make_shared<Data::Guest>());
  // The same runner goes on, so the idle screen's line must come after the transcript line matched
  // last, the hiding of the camera onboarding. It has to show up before AR is closed.
  EXPECT_EQ(runner
                .Run(Steps(R"([{"expect": {"transcript": "idle screen: shown"}, "within": 1},
                               {"closeAR": true}, {"expect": {"ar": false}, "within": 3}])"))
                .Message(),
            "");
}

}  // namespace
}  // namespace Mirvel::App
