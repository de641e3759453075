/*
 * Checks how scenario JSON becomes a Scenario, and what the parser says when it refuses one. Tests
 * hand text to ParseScenario, or a path to LoadScenarioFile, then look at the result code, the
 * parsed steps, their announcements and the error text; no step is run here. A step's action is a
 * variant, so the tests for accepted input first assert success and then take out the expected
 * kind with std::get. Tests for refused input mostly keep tables of texts with the pieces of
 * wording the error must contain, which leaves the rest of the wording free to change.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "host/Scenario.h"

namespace Mirvel::App {
namespace {

namespace Acts = ScenarioActs;
namespace Checks = ScenarioChecks;

// One refused input and the pieces its error has to contain, in no particular order. The text is a
// std::string because one case is put together at run time, with 8000 letters for a QR code that
// holds at most 2953 bytes.
struct BadScenario {
  std::string text;
  std::vector<const char*> saying;  // every part must be in the error
};

// Each error names where it is and what to give instead.
TEST(ScenarioParser, MalformedScenariosAreRefusedWithWhereAndWhy) {
  // Positions count from 1. In the first case the third line starts with two spaces, a brace, the
  // six characters of "wait" in its quotes and a space, so the unexpected 2 stands in column 11.
  // Limits are also tried on the boundary itself: a speed of 0 fails because it must be above 0,
  // and lowMemoryAfter 3 fails for a capture of 3 seconds because it must be below its length.
  const std::vector<BadScenario> cases = {
      {"{\"steps\": [\n  {\"wait\": 1},\n  {\"wait\" 2}\n]}", {"not valid JSON", "line 3, column 11"}},
      {"[]", {"one JSON object", "\"steps\""}},
      {"{\"name\": \"x\"}", {"no \"steps\""}},
      {"{\"steps\": {}}", {"\"steps\" is a list of steps"}},
      {"{\"steps\": [], \"stpes\": []}", {"unknown key \"stpes\""}},
      {"{\"steps\": [], \"name\": 4}", {"\"name\" is a text"}},
      {"{\"steps\": [], \"newDevice\": 1}", {"\"newDevice\" is true or false"}},
      {"{\"steps\": [{\"wait\": 1}, 3]}", {"step 2:", "a step is a JSON object"}},
      {"{\"steps\": [{\"wiat\": 1}]}", {"step 1:", "unknown act \"wiat\"; did you mean \"wait\"?"}},
      {"{\"steps\": [{\"note\": \"only\"}]}", {"step 1:", "no act or \"expect\"", "tapStation"}},
      {"{\"steps\": [{\"expect\": {\"ar\": true}, \"withn\": 2}]}", {"unknown key \"withn\"", "did you mean \"within\"?"}},
      {"{\"stesp\": []}", {"unknown key \"stesp\"", "did you mean \"steps\"?"}},
      {"{\"steps\": [{\"wait\": 1, \"device\": \"guide\"}]}", {"step 1", "names a device", "no \"devices\""}},
      {"{\"devices\": [{\"name\": \"guide\"}], \"steps\": [{\"wait\": 1, \"device\": \"gide\"}]}",
       {"step 1: no device \"gide\"", "did you mean \"guide\"?"}},
      {"{\"devices\": [{\"name\": \"a\"}, {\"name\": \"a\"}], \"steps\": []}", {"device 2", "taken"}},
      {"{\"devices\": [{\"name\": \"a\", \"persona\": \"Boss\"}], \"steps\": []}", {"no persona \"Boss\"", "\"Guide\""}},
      {"{\"devices\": [{\"name\": \"../x\"}], \"steps\": []}", {"device 1", "letters, digits"}},
      {"{\"steps\": [{\"expect\": {\"not\": {\"ar\": true}, \"uiState\": \"map\"}}]}", {"\"not\" stands alone"}},
      {"{\"steps\": [{\"network\": \"flaky\"}]}", {"\"offline\", \"online\", \"failing\""}},
      {"{\"steps\": [{\"wait\": 1, \"press\": \"Go\"}]}", {"step 1:", "\"press\" and \"wait\" in one step"}},
      {"{\"steps\": [{\"wait\": -1}]}", {"step 1 (\"wait\")", "from 0 to 86400", "-1"}},
      {"{\"steps\": [{\"wait\": \"2\"}]}", {"step 1 (\"wait\")", "seconds"}},
      {"{\"steps\": [{\"press\": \"Go\", \"within\": 2}]}", {"step 1 (\"press\")", "unknown key \"within\""}},
      {"{\"steps\": [{\"press\": \"\"}]}", {"step 1 (\"press\")", "label or node name"}},
      {"{\"steps\": [{\"moveTo\": {\"lat\": 95, \"lon\": 0}}]}", {"step 1 (\"moveTo\")", "-90 to 90"}},
      {"{\"steps\": [{\"moveTo\": [48.2, 16.3]}]}", {"step 1 (\"moveTo\")", "{\"lat\":"}},
      {"{\"steps\": [{\"walk\": []}]}", {"step 1 (\"walk\")", "list of points"}},
      {"{\"steps\": [{\"walk\": [{\"lat\": 1, \"lon\": 2}], \"speed\": 0}]}", {"\"speed\"", "above 0"}},
      {"{\"steps\": [{\"turn\": 400}]}", {"step 1 (\"turn\")", "0 to 360"}},
      {"{\"steps\": [{\"closeAR\": false}]}", {"step 1 (\"closeAR\")", "takes true"}},
      {"{\"steps\": [{\"answerPermission\": \"yes\"}]}", {"\"allow\", \"deny\" or \"never\""}},
      {"{\"steps\": [{\"answerPermission\": \"allow\", \"permission\": \"gps\"}]}", {"names a permission", "\"gps\""}},
      {"{\"steps\": [{\"permissionAnswers\": \"maybe\"}]}", {"\"wait\""}},
      {"{\"steps\": [{\"setPermission\": \"camera\"}]}", {"needs \"to\""}},
      {"{\"steps\": [{\"setPermission\": \"camera\", \"to\": \"yes\"}]}", {"\"notAsked\"", "\"yes\""}},
      {"{\"steps\": [{\"showQrCode\": \"" + std::string(8000, 'x') + "\"}]}", {"does not fit in a QR code"}},
      {"{\"steps\": [{\"expect\": {}}]}", {"step 1 (\"expect\")", "empty"}},
      {"{\"steps\": [{\"expect\": {\"uiState\": \"Map\"}}]}", {"\"expect uiState\"", "\"map\"", "\"Map\""}},
      {"{\"steps\": [{\"expect\": {\"arState\": \"visible\"}}]}", {"\"sceneVisible\""}},
      {"{\"steps\": [{\"expect\": {\"ar\": \"on\"}}]}", {"true (AR on)"}},
      {"{\"steps\": [{\"expect\": {\"toats\": \"x\"}}]}", {"unknown expectation \"toats\""}},
      {"{\"steps\": [{\"expect\": {\"ar\": true, \"uiState\": \"map\"}}]}", {"in one expectation"}},
      {"{\"steps\": [{\"expect\": {\"ar\": true}, \"within\": -2}]}", {"(\"within\")", "from 0 to 86400"}},
      {"{\"steps\": [{\"expect\": {\"preference\": \"k\"}}]}", {"exactly one of \"int\""}},
      {"{\"steps\": [{\"expect\": {\"preference\": \"k\", \"int\": 1.5}}]}", {"\"int\" takes a whole number"}},
      {"{\"steps\": [{\"expect\": {\"preference\": \"k\", \"int\": 1, \"string\": \"1\"}}]}", {"exactly one of"}},
      {"{\"steps\": [{\"expect\": {\"toast\": \"x\", \"int\": 1}}]}", {"with \"preference\" only"}},
      {"{\"steps\": [], \"startUp\": [{\"wait\": 1}, {\"tap\": 1}]}", {"start-up step 2:"}},
      {"{\"steps\": [{\"pinch\": 0}]}", {"step 1 (\"pinch\")", "from 0.1 to 10"}},
      {"{\"steps\": [{\"pinch\": \"2\"}]}", {"step 1 (\"pinch\")", "factor"}},
      {"{\"steps\": [{\"twist\": 200}]}", {"step 1 (\"twist\")", "from -170 to 170"}},
      {"{\"steps\": [{\"twist\": 10, \"speed\": 1}]}", {"step 1 (\"twist\")", "unknown key \"speed\""}},
      {"{\"steps\": [{\"capture\": \"video\", \"seconds\": 3, \"lowMemoryAfter\": 3}]}", {"\"lowMemoryAfter\"", "below its"}},
      {"{\"steps\": [{\"capture\": \"photo\", \"lowMemoryAfter\": 1}]}", {"unknown key \"lowMemoryAfter\""}},
  };
  for (const BadScenario& c : cases) {
    // Fresh for each case, so wording left from the case before cannot satisfy a search in this
    // one.
    Scenario scenario;
    std::string error;
    EXPECT_EQ(ParseScenario(c.text, scenario, error), ScenarioLoadResult::Malformed) << c.text;
    for (const char* part : c.saying)
      EXPECT_NE(error.find(part), std::string::npos) << "\"" << part << "\" not in: " << error;
  }
}

// A preference expectation holds the value written or none: nothing beyond
// the type is wrapped (2^64 - 1 as -1) or turned into infinity (1e39).
TEST(ScenarioParser, APreferenceValueBeyondItsTypeIsRefused) {
  // The integers start just past the limits of a 32-bit int: 2147483647 is the greatest and
  // -2147483648 the least, so each neighbour outside must fail. A 32-bit float ends near 3.4e38,
  // which puts 1e39 out of range on both sides.
  const std::pair<const char*, const char*> cases[] = {
      {"\"int\": 18446744073709551615", "\"int\" takes a whole number"},
      {"\"int\": 2147483648", "\"int\" takes a whole number"},
      {"\"int\": -2147483649", "\"int\" takes a whole number"},
      {"\"float\": 1e39", "\"float\" takes a number within the range of a 32-bit float"},
      {"\"float\": -1e39", "\"float\" takes a number within the range of a 32-bit float"},
  };
  for (const auto& [value, saying] : cases) {
    // Adds the value to the message of a failure below, which would otherwise not tell which round
    // of the loop it came from.
    SCOPED_TRACE(value);
    // The value is put in as a second key beside "preference"; the closing text then ends the
    // expectation, the step, the list and the scenario in that order.
    const std::string text = std::string(R"({"steps": [{"expect": {"preference": "k", )") + value + "}}]}";
    Scenario scenario;
    std::string error;
    EXPECT_EQ(ParseScenario(text, scenario, error), ScenarioLoadResult::Malformed);
    EXPECT_NE(error.find(saying), std::string::npos) << error;
  }
  Scenario scenario;
  std::string error;
  // The other side of the limit. Read as a double, 3.4028235e38 lies slightly above the greatest
  // float, about 3.40282347e38, but it rounds to that float and not to infinity. Comparing the two
  // doubles directly would wrongly refuse it.
  ASSERT_EQ(ParseScenario(R"({"steps": [{"expect": {"preference": "k", "float": 3.4028235e38}}]})", scenario, error),
            ScenarioLoadResult::Success)
      << error;
}

// Reads one scenario with many kinds of step and checks the values given, the defaults for those
// left out, and how words in the text map to enum values and permission names.
TEST(ScenarioParser, EveryKindIsReadWithItsValuesAndDefaults) {
  const char* text = R"({
    "name": "Kinds",
    "startUp": [{"permissionAnswers": "wait"}, {"answerPermission": "never", "permission": "location"}],
    "steps": [
      {"wait": 0.5, "note": "any step may carry a note"},
      {"walk": [{"lat": 48.2, "lon": 16.3}, {"lat": 48.3, "lon": 16.4}]},
      {"permissionAnswers": "deny", "delay": 2},
      {"setPermission": "microphone", "to": "never"},
      {"showMarker": "m"},
      {"followGuidingLine": true, "speed": 3},
      {"expect": {"preference": "volume", "float": 0.25}, "within": 4},
      {"expect": {"permissionDialog": "android.permission.CAMERA"}}
    ]
  })";
  Scenario s;
  std::string error;
  ASSERT_EQ(ParseScenario(text, s, error), ScenarioLoadResult::Success) << error;
  EXPECT_EQ(s.name, "Kinds");
  // The sizes are asserted before anything is indexed, because reading past the end of a vector is
  // undefined and would not show up as a plain test failure.
  ASSERT_EQ(s.startUp.size(), 2u);
  ASSERT_EQ(s.steps.size(), 8u);
  // Start-up steps are counted on their own and carry their own prefix, so an error cannot be
  // mistaken for one in the main list.
  EXPECT_EQ(s.startUp[1].where, "start-up step 2");
  EXPECT_EQ(s.steps[7].where, "step 8");

  // std::get throws when the variant holds another kind, so each such line also checks the kind of
  // act that was read. An empty choice is a value of its own here: it differs from both allowing
  // and denying.
  EXPECT_FALSE(std::get<Acts::PermissionAnswers>(s.startUp[0].action).choice.has_value())
      << "\"wait\" leaves dialogs open";
  const auto& answer = std::get<Acts::AnswerPermission>(s.startUp[1].action);
  // For an answer, "never" means denying and not being asked again.
  EXPECT_EQ(answer.choice, Acts::PermissionChoice::DenyDontAskAgain);
  // The short word "location" stands for the fine location permission.
  EXPECT_EQ(answer.permission, Platform::Permissions::kFineLocation);
  EXPECT_DOUBLE_EQ(std::get<Acts::Wait>(s.steps[0].action).seconds, 0.5);
  const auto& walk = std::get<Acts::Walk>(s.steps[1].action);
  ASSERT_EQ(walk.path.size(), 2u);
  EXPECT_DOUBLE_EQ(walk.path[1].longitude, 16.4);
  EXPECT_DOUBLE_EQ(walk.metresPerSecond, 1.4) << "a walking pace unless told";
  const auto& answers = std::get<Acts::PermissionAnswers>(s.steps[2].action);
  EXPECT_EQ(answers.choice, Acts::PermissionChoice::Deny);
  EXPECT_DOUBLE_EQ(answers.delaySeconds, 2);
  // The same word "never" as in the start-up answer, but read into a different enum: here it is a
  // state the permission is put into, not a choice made in a dialog.
  EXPECT_EQ(std::get<Acts::SetPermission>(s.steps[3].action).state, Acts::PermissionState::DeniedDontAskAgain);
  EXPECT_EQ(std::get<Acts::SetPermission>(s.steps[3].action).permission, Platform::Permissions::kRecordAudio);
  // The step names only the marker, so this is the default distance.
  EXPECT_FLOAT_EQ(std::get<Acts::ShowMarker>(s.steps[4].action).metres, 0.5f);
  EXPECT_DOUBLE_EQ(std::get<Acts::FollowGuidingLine>(s.steps[5].action).metresPerSecond, 3);
  // An expectation is nested three deep: the step's action holds a ScenarioExpectation, its check
  // holds the kind of check, and a preference check holds the value in a variant of its own. The
  // key "float" decides which type that last variant has.
  const auto& pref = std::get<ScenarioExpectation>(s.steps[6].action);
  EXPECT_DOUBLE_EQ(pref.withinSeconds, 4);
  EXPECT_FLOAT_EQ(std::get<float>(std::get<Checks::PreferenceIs>(pref.check).value), 0.25f);
  // The step gives the full Android name, while the start-up step used a short word; both forms
  // end up as a permission constant.
  EXPECT_EQ(std::get<Checks::PermissionDialogShown>(std::get<ScenarioExpectation>(s.steps[7].action).check).permission,
            Platform::Permissions::kCamera);
}

// A factor below 1 brings the fingers together, and a negative angle is valid: the refused table
// above allows a pinch from 0.1 to 10 and a twist from -170 to 170 degrees.
TEST(ScenarioParser, TwoFingerGesturesAreReadWithTheirFactorAndAngle) {
  Scenario s;
  std::string error;
  ASSERT_EQ(ParseScenario(R"({"steps": [{"pinch": 0.5}, {"twist": -30}]})", s, error), ScenarioLoadResult::Success)
      << error;
  ASSERT_EQ(s.steps.size(), 2u);
  EXPECT_FLOAT_EQ(std::get<Acts::Pinch>(s.steps[0].action).factor, 0.5f);
  EXPECT_FLOAT_EQ(std::get<Acts::Twist>(s.steps[1].action).degrees, -30.0f);
  // Announcements are compared in full, numbers included: 0.5 keeps its decimals and the whole -30
  // below is written without them. A change of number format would therefore show up here.
  EXPECT_EQ(Announcement(s.steps[0].action), "pinches two fingers to 0.5 times their distance");
  EXPECT_EQ(Announcement(s.steps[1].action), "twists two fingers -30 degrees");
}

// Covers the act "gesture", whose first value picks the kind of movement and with it the keys that
// are needed or allowed. Five valid gestures are read first, then a list of refused ones.
TEST(ScenarioParser, HandsOnTheScreenAreReadWithTheirPointsAndRefusedWhenIncomplete) {
  Scenario s;
  std::string error;
  ASSERT_EQ(ParseScenario(R"({"steps": [{"gesture": "pinch", "factor": 0.5, "apart": 30, "at": [0.3, 0.7]},
                                        {"gesture": "dragMap", "by": [200, -50]}, {"gesture": "wheel", "by": 400},
                                        {"gesture": "turnScreen", "to": "LandscapeLeft"},
                                        {"gesture": "flingSheet", "by": -600}]})",
                          s, error),
            ScenarioLoadResult::Success)
      << error;
  ASSERT_EQ(s.steps.size(), 5u);
  const auto& pinch = std::get<Acts::Gesture>(s.steps[0].action);
  EXPECT_FLOAT_EQ(pinch.factor, 0.5f);
  EXPECT_FLOAT_EQ(pinch.apart, 30.0f);
  // A point on the screen is a fraction of its size, from 0 to 1, unlike "by", which is given in
  // pixels. This is why 1.5 is refused further down as off the screen.
  EXPECT_FLOAT_EQ(pinch.atX, 0.3f);
  EXPECT_FLOAT_EQ(pinch.atY, 0.7f);
  const auto& drag = std::get<Acts::Gesture>(s.steps[1].action);
  // A map drag takes a pair for "by", the first number across and the second along the height.
  EXPECT_FLOAT_EQ(drag.byX, 200.0f);
  EXPECT_FLOAT_EQ(drag.byY, -50.0f);
  EXPECT_FLOAT_EQ(drag.atX, 0.5f) << "the screen's middle by default";
  // The wheel takes a single number for "by", and it is stored as the vertical part.
  EXPECT_FLOAT_EQ(std::get<Acts::Gesture>(s.steps[2].action).byY, 400.0f);
  EXPECT_EQ(std::get<Acts::Gesture>(s.steps[3].action).to, "LandscapeLeft");
  EXPECT_EQ(Announcement(s.steps[4].action), "flings the sheet's handle by -600 px");

  // Each entry breaks one rule for its kind: a needed key is missing, a key belongs to another
  // gesture, a value is out of range or unknown, or the gesture itself does not exist.
  const char* refused[] = {
      R"({"gesture": "pinch"})",                           // no factor
      R"({"gesture": "pinch", "factor": 2, "by": 3})",     // a pinch takes no "by"
      R"({"gesture": "dragMap"})",                         // no "by"
      R"({"gesture": "dragMap", "by": [1, 2], "at": [1.5, 0]})",  // off the screen
      R"({"gesture": "wheel", "by": 0})",
      R"({"gesture": "turnScreen", "to": "Sideways"})",
      R"({"gesture": "edgeSwipe", "to": "top"})",
      R"({"gesture": "doubleTap", "factor": 2})",
      R"({"gesture": "shake"})",
      R"({"gesture": "tap", "on": "PaparazzoModeSwitch"})",  // a tap is "tapUI"
  };
  for (const char* step : refused) {
    Scenario bad;
    std::string why;
    EXPECT_EQ(ParseScenario(std::string(R"({"steps": [)") + step + "]}", bad, why), ScenarioLoadResult::Malformed)
        << step;
    // The wording is left open here; it is enough that a refusal comes with some explanation.
    EXPECT_FALSE(why.empty()) << step;
  }
}

TEST(ScenarioParser, TheLanguageActAndAWalkInTheSceneThatFacesAhead) {
  Scenario s;
  std::string error;
  ASSERT_EQ(ParseScenario(R"({"steps": [{"language": "de"}, {"walkInScene": [1, -2], "facing": true},
                                        {"walkInScene": [0, 0]}]})",
                          s, error),
            ScenarioLoadResult::Success)
      << error;
  EXPECT_EQ(std::get<Acts::SetLanguage>(s.steps[0].action).language, "de");
  // Facing is off by default and on only when asked for. The third step has no such key and keeps
  // the heading it had.
  EXPECT_TRUE(std::get<Acts::WalkInScene>(s.steps[1].action).facing);
  EXPECT_FALSE(std::get<Acts::WalkInScene>(s.steps[2].action).facing) << "keeps its heading unless told";
  EXPECT_EQ(Announcement(s.steps[0].action), "switches the app's language to de");
  // The scenario and the error text are reused from above, which does no harm because only the
  // result code is looked at. An empty language is refused just as a number is, and "facing" takes
  // a real true or false, not a text.
  for (const char* bad : {R"({"steps": [{"language": 3}]})", R"({"steps": [{"language": ""}]})",
                          R"({"steps": [{"walkInScene": [0, 0], "facing": "yes"}]})"})
    EXPECT_EQ(ParseScenario(bad, s, error), ScenarioLoadResult::Malformed) << bad;
}

TEST(ScenarioParser, TheCaptureViewsGalleryPickNamesAnItemOrTakesTheNewest) {
  Scenario s;
  std::string error;
  ASSERT_EQ(ParseScenario(R"({"steps": [{"capture": "gallery"}, {"capture": "gallery", "item": "AR Glimos/a.jpg"}]})",
                          s, error),
            ScenarioLoadResult::Success)
      << error;
  const auto& newest = std::get<Acts::Capture>(s.steps[0].action);
  // A missing item is how the newest one is asked for, so an empty name must stay free for that
  // meaning; this is why the text "item": "" is refused below. The other flags must be off, as one
  // capture step stands for a single action.
  EXPECT_TRUE(newest.gallery && newest.item.empty() && !newest.video && !newest.share && !newest.back);
  EXPECT_EQ(std::get<Acts::Capture>(s.steps[1].action).item, "AR Glimos/a.jpg");
  EXPECT_EQ(Announcement(s.steps[0].action), "taps the capture view's thumbnail strip and picks the gallery's newest item");
  EXPECT_EQ(Announcement(s.steps[1].action), "taps the capture view's thumbnail strip and picks \"AR Glimos/a.jpg\"");
  // The keys depend on the kind of capture: seconds do not go with the gallery, and an item does
  // not go with a photo.
  for (const char* bad : {R"({"steps": [{"capture": "gallery", "item": ""}]})",
                          R"({"steps": [{"capture": "gallery", "item": 3}]})",
                          R"({"steps": [{"capture": "gallery", "seconds": 3}]})",
                          R"({"steps": [{"capture": "photo", "item": "a.jpg"}]})"})
    EXPECT_EQ(ParseScenario(bad, s, error), ScenarioLoadResult::Malformed) << bad;
}

TEST(ScenarioParser, FileErrorsNameTheFileAndANamelessScenarioIsCalledAfterIt) {
  // The process id keeps two test programs running at the same time out of each other's folder.
  const auto folder = std::filesystem::temp_directory_path() / ("mirvel-scenario-parse-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  Scenario s;
  std::string error;
  // FileError is kept for a path that cannot be read as a file. Once there is text, bad content is
  // reported as Malformed, as the case after next shows.
  EXPECT_EQ(LoadScenarioFile(folder / "missing.json", s, error), ScenarioLoadResult::FileError);
  EXPECT_NE(error.find("missing.json"), std::string::npos) << error;
  // Needs its own check, since a folder's path exists and would otherwise look like a file that
  // can be opened.
  EXPECT_EQ(LoadScenarioFile(folder, s, error), ScenarioLoadResult::FileError) << "a folder is read as no file";
  EXPECT_NE(error.find("it is a folder"), std::string::npos) << error;

  { std::ofstream(folder / "bad.json") << "{\"steps\": [{\"wait\": true}]}"; }
  // The braces around the stream have closed it by now, so the whole text is on disk before it is
  // read.
  EXPECT_EQ(LoadScenarioFile(folder / "bad.json", s, error), ScenarioLoadResult::Malformed);
  // Calling rfind with position 0 can only match at the very start, so the result 0 means that the
  // error begins with the full path followed by the step.
  EXPECT_EQ(error.rfind((folder / "bad.json").string() + ": step 1", 0), 0u) << error;

  { std::ofstream(folder / "Walk-1.json") << "{\"steps\": []}"; }
  ASSERT_EQ(LoadScenarioFile(folder / "Walk-1.json", s, error), ScenarioLoadResult::Success) << error;
  // The name comes from the file name without its extension, with case and hyphen kept. A name
  // inside the JSON would take its place.
  EXPECT_EQ(s.name, "Walk-1");
  std::filesystem::remove_all(folder);
}

TEST(ScenarioParser, TheShippedScenariosParse) {
  // The folder is given by the build through a macro. The iterator does not go down into
  // subfolders, so a new scenario file placed directly here is covered without a change to this
  // test.
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(MIRVEL_RESOURCES_DIR) / "scenarios")) {
    if (entry.is_directory()) continue;  // blocks of steps to include
    Scenario s;
    std::string error;
    EXPECT_EQ(LoadScenarioFile(entry.path(), s, error), ScenarioLoadResult::Success) << error;
    // Parsing alone does not prove much, because an empty list of steps is also accepted, as the
    // test before this one relies on.
    EXPECT_FALSE(s.steps.empty()) << entry.path();
  }
}

// The visitor's hands on interactive content: a tap on a scene node, a UI drag.
TEST(ScenarioParser, TheSceneEditorsSwitchIsNamedAndAToggleWithoutOneIsRefused) {
  Scenario s;
  std::string error;
  ASSERT_EQ(ParseScenario(R"({"steps": [{"editor": "toggle", "switch": "keepVisible"}]})", s, error),
            ScenarioLoadResult::Success)
      << error;
  // The JSON key is "switch", but the value is stored in a field called control; the value of
  // "editor" becomes the verb.
  const auto& act = std::get<Acts::EditorAct>(s.steps[0].action);
  EXPECT_EQ(act.verb, "toggle");
  EXPECT_EQ(act.control, "keepVisible");
  EXPECT_EQ(Announcement(s.steps[0].action), "flips the editor's keepVisible switch");
  // The keys allowed depend on the verb: "field" is refused with a toggle. A missing switch and an
  // empty one are both refused, since there would be nothing to flip.
  const std::vector<BadScenario> cases = {
      {R"({"steps": [{"editor": "toggle"}]})", {"step 1", "\"toggle\" takes \"switch\""}},
      {R"({"steps": [{"editor": "toggle", "switch": ""}]})", {"step 1", "\"switch\""}},
      {R"({"steps": [{"editor": "toggle", "switch": "keepVisible", "field": "x"}]})", {"unknown key \"field\""}},
      {R"({"steps": [{"editor": "flip"}]})", {"\"toggle\", not \"flip\""}},
  };
  for (const BadScenario& c : cases) {
    Scenario bad;
    std::string why;
    // Accepts either kind of refusal, as long as it is not a success; the pieces of wording below
    // are what pins the reason.
    EXPECT_NE(ParseScenario(c.text, bad, why), ScenarioLoadResult::Success) << c.text;
    for (const char* part : c.saying) EXPECT_NE(why.find(part), std::string::npos) << c.text << ": " << why;
  }
}

// A tap in the scene and a drag across the UI find their targets by node name. The parser can only
// check that a name is given as text that is not empty.
TEST(ScenarioParser, ContentActsNameTheirNodesAndRefuseWhatNamesNone) {
  Scenario s;
  std::string error;
  ASSERT_EQ(ParseScenario(R"({"steps": [{"tapInScene": "Bell"}, {"dragUI": {"from": "Card", "to": "Slot"}}]})", s, error),
            ScenarioLoadResult::Success)
      << error;
  EXPECT_EQ(std::get<Acts::TapInScene>(s.steps[0].action).node, "Bell");
  EXPECT_EQ(std::get<Acts::DragUI>(s.steps[1].action).from, "Card");
  EXPECT_EQ(std::get<Acts::DragUI>(s.steps[1].action).to, "Slot");
  // For a drag, both ends are needed, so leaving out "to" and giving it empty both fail. The error
  // for the first shows the expected shape of the object.
  const std::vector<BadScenario> cases = {
      {R"({"steps": [{"tapInScene": ""}]})", {"step 1 (\"tapInScene\")", "the name of a node of the current scene"}},
      {R"({"steps": [{"tapInScene": 3}]})", {"step 1 (\"tapInScene\")", "as text"}},
      {R"({"steps": [{"dragUI": {"from": "Card"}}]})", {"step 1 (\"dragUI\")", "{\"from\": "}},
      {R"({"steps": [{"dragUI": {"from": "Card", "to": ""}}]})", {"step 1 (\"dragUI\")", "\"to\""}},
      {R"({"steps": [{"tapInScene": "Bell", "speed": 2}]})", {"unknown key \"speed\""}},
  };
  for (const BadScenario& c : cases) {
    Scenario bad;
    std::string why;
    EXPECT_NE(ParseScenario(c.text, bad, why), ScenarioLoadResult::Success) << c.text;
    for (const char* part : c.saying) EXPECT_NE(why.find(part), std::string::npos) << c.text << ": " << why;
  }
}

}  // namespace
}  // namespace Mirvel::App
