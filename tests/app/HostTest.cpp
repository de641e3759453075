/*
 * Runs the command-line program inside the test process by calling Main, then judges it by exit
 * code, output text and error text. Most tests write small JSON files into a temporary folder,
 * pass their paths as arguments and search both texts for fragments. The codes expected here
 * follow one scheme: 0 for success, 1 for input or folders that cannot be used, 2 for a mistaken
 * command line or selection, and 3 for a run that started but did not meet its checks. The shipped
 * scenarios and the README example go through the same entry point.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

#include "host/Host.h"
#include "platform/media/ContentBundle.h"

namespace Mirvel::App {
namespace {

struct Result {
  int code;
  std::string out, err;
};

// The arguments start with the command, without a program name, so an empty list stands for a call
// with nothing typed. The two streams are kept apart because several tests check that a text
// reaches one and stays out of the other.
Result RunMirvel(std::vector<std::string> args) {
  std::ostringstream out, err;
  int code = Main(args, out, err);
  return {code, out.str(), err.str()};
}

TEST(MirvelHost, HelpExplainsTheOptions) {
  Result r = RunMirvel({"--help"});
  EXPECT_EQ(r.code, 0);
  for (const char* option : {"run", "--seconds", "--fps", "--project", "--data", "--quiet"})
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

TEST(MirvelHost, BadArgumentsExitWithUsageError) {
  // The cases cover a missing command, an unknown command or option, an option without its value,
  // and values out of range. For --fps the refused neighbours are 0 and 241, and 60.5 is refused
  // although it lies between them, so only whole numbers pass.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"fly"},
      {"run", "--seconds"},
      {"run", "--seconds", "-1"},
      {"run", "--fps", "abc"},
      {"run", "--fps", "60.5"},
      {"run", "--fps", "0"},
      {"run", "--fps", "241"},
      {"run", "--database"},
      {"run", "--nope"}};
  for (const auto& args : cases) {
    Result r = RunMirvel(args);
    // The empty argument list needs its own label, because back() on an empty vector is undefined.
    EXPECT_EQ(r.code, 2) << (args.empty() ? "(none)" : args.back());
    EXPECT_FALSE(r.err.empty());
  }
}

TEST(MirvelHost, MalformedProjectFileGivesOneErrorLineAndDoesNotStart) {
  // The process id keeps test processes that run at the same time out of each other's folders.
  const auto folder = std::filesystem::temp_directory_path() / ("mirvel-badproject-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  // The text stops in the middle of the object, so parsing has to fail at the end of the input.
  const auto project = folder / "broken.json";
  { std::ofstream(project) << "{ \"projectName\": \"x\", "; }
  Result r = RunMirvel({"run", "--project", project.string(), "--data", (folder / "data").string(), "--quiet"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find("broken.json"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("ran "), std::string::npos) << "no frame may run on a bad project";
  std::filesystem::remove_all(folder);
}

TEST(MirvelHost, RunStartsTheStartSceneAndStopsAfterTheGivenTime) {
  const auto folder = std::filesystem::temp_directory_path() / ("mirvel-host-" + std::to_string(::getpid()));
  Result r = RunMirvel({"run", "--seconds", "2", "--fps", "30", "--data", folder.string(), "--quiet"});
  EXPECT_EQ(r.code, 3) << "a start-up cut short checked nothing, so the run has not passed";
  EXPECT_NE(r.err.find("start-up step 1 did not run to its end"), std::string::npos) << r.err;
  // 2 seconds at 30 frames per second make 60 frames, so the run used its whole time without
  // reaching the map.
  EXPECT_NE(r.out.find("ran 60 frames"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("project \"CityTour\""), std::string::npos) << r.out;
  std::filesystem::remove_all(folder);
}

TEST(MirvelHost, RunWalksTheStartUpToTheMapTheSameWayEveryTime) {
  const auto folder = std::filesystem::temp_directory_path() / ("mirvel-startup-" + std::to_string(::getpid()));
  std::string first;
  for (int run = 0; run < 2; ++run) {
    // Clearing the folder before both passes makes the second run a first start too. Data kept
    // from the first run could change the transcript and break the comparison.
    std::filesystem::remove_all(folder);
    Result r = RunMirvel({"run", "--seconds", "60", "--data", folder.string(), "--quiet"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("scene: loading \"Mirvel_Main\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("ui state: map"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("start-up finished: map shown, splash gone"), std::string::npos) << r.out;
    // 60 seconds at 60 frames per second would be 3600 frames, the count of a run that used all
    // its time.
    EXPECT_EQ(r.out.find("ran 3600 frames"), std::string::npos) << "the run ends once the map is shown";
    if (run == 0) first = r.out;
    else EXPECT_EQ(r.out, first) << "a fresh device gives the same transcript every time";
  }
  std::filesystem::remove_all(folder);
}

// Owns a folder for the length of one test. The destructor also cleans up when an ASSERT leaves
// the test early. An object must not be copied, since the first copy destroyed would delete the
// folder under the other.
struct TempFolder {
  std::filesystem::path path;
  explicit TempFolder(const std::string& name)
      : path(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
    // Remains of an earlier process with the same id are removed, so a test starts with an empty
    // folder.
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TempFolder() {
    // The error_code overloads report failures without throwing, which matters because an
    // exception leaving a destructor ends the program. Owner rights are added first, as entries
    // cannot be deleted from a folder without write permission.
    std::error_code ec;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path, ec);
  }
  std::string Write(const std::string& name, const std::string& text) const {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is handed to a run.
    std::ofstream(path / name) << text;
    return (path / name).string();
  }
};

TEST(MirvelHost, RunsThatCannotStartOrCheckNothingNeverPass) {
  TempFolder t("mirvel-host-errors");
  const std::string walk = t.Write("walk.json", R"({"newDevice": true, "steps": [{"expect": {"uiState": "map"}}]})");
  const std::string brokenDb = t.Write("broken.json", R"({"stations": [)");
  // This walk is paired with the same broken database as the plain one. With expectDatabaseError
  // set the run is expected to exit with 0, where the plain walk gives 1.
  const std::string tolerated = t.Write(
      "tolerated.json", R"({"newDevice": true, "expectDatabaseError": true, "steps": [{"expect": {"uiState": "map"}}]})");
  std::filesystem::create_directories(t.path / "locked");
  // Without write permission nothing can be created inside, so the data folder "locked/sub" used
  // below cannot be made. The folder stays empty and can still be deleted through its parent.
  std::filesystem::permissions(t.path / "locked", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  // The rows separate the causes: zero seconds leave no time to reach the map and give 3, a
  // database that is broken or absent gives 1, and a scenario file that is absent gives 2.
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* says;
  } const cases[] = {
      {{"run", "--scenario", walk, "--seconds", "0", "--quiet"}, 3, "did not reach the map"},
      {{"run", "--scenario", walk, "--database", brokenDb, "--quiet"}, 1, "the tour database does not load"},
      {{"run", "--scenario", walk, "--database", (t.path / "none.json").string(), "--quiet"}, 1, "cannot read"},
      {{"run", "--scenario", tolerated, "--database", brokenDb, "--seconds", "30", "--quiet"}, 0, ""},
      {{"run", "--scenario", (t.path / "missing.json").string(), "--quiet"}, 2, "cannot read the scenario"},
  };
  for (const Case& c : cases) {
    Result r = RunMirvel(c.args);
    EXPECT_EQ(r.code, c.code) << c.args[2] << "\n" << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  // Root may write anywhere; the check only means something for other users.
  if (::geteuid() != 0) {
    Result r = RunMirvel({"run", "--scenario", walk, "--data", (t.path / "locked" / "sub").string(), "--quiet"});
    EXPECT_EQ(r.code, 1) << r.err;
  }
}

// A walk leaves nothing behind: without --data each run gets a new empty
// folder (so the same walk passes twice in a row), and the progress line
// goes to the error stream, never into the transcript.
TEST(MirvelHost, AWalkWithoutDataFolderStartsFreshEveryTimeAndKeepsProgressOutOfTheTranscript) {
  TempFolder folder("mirvel-fresh");
  const std::string scenario = folder.Write("Fresh.json", R"({
    "name": "fresh",
    "startUp": [{"expect": {"transcript": "onboarding: page Welcome.Intro"}, "within": 5, "note": "a first start"}],
    "steps": [{"wait": 6}]
  })");
  std::string first;
  for (int run = 0; run < 2; ++run) {
    // This run leaves out --quiet because the test needs the progress line in the error stream.
    Result r = RunMirvel({"run", "--scenario", scenario, "--seconds", "60"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("check: transcript line \"onboarding: page Welcome.Intro\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("a new data folder, removed after the run"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("running, frame"), std::string::npos) << "the progress line is not transcript";
    EXPECT_NE(r.err.find("running, frame"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("x real time ("), std::string::npos) << r.err;
    // A large number printed in scientific notation, such as 1e+02, would contain this fragment.
    EXPECT_EQ(r.err.find("e+"), std::string::npos) << "plain numbers: " << r.err;
    EXPECT_EQ(r.err.find("<color"), std::string::npos) << r.err;
    // Whatever differs between two runs, such as the measured speed, has to stay out of the
    // transcript, or this comparison fails.
    if (run == 0) first = r.out;
    else EXPECT_EQ(r.out, first);
  }
}

TEST(MirvelHost, CommandLineMistakesSayWhatIsWrongAndWhatWouldBeRight) {
  TempFolder folder("mirvel-cli");
  // The database entry holds an absolute path, which the last row expects to be refused with an
  // example of a plain file name.
  const std::string project = folder.Write("P.json", R"({"projectName": "P", "varevedodosDatabase": "/etc/tour.json"})");
  const struct {
    std::vector<std::string> args;
    int code;
    std::string said;
  } cases[] = {
      {{"run", "--sceanrio", "x.json"}, 2, "unknown option \"--sceanrio\"; did you mean \"--scenario\"?"},
      {{"run", "--database", (folder.path / "missing.json").string(), "--quiet"}, 1,
       "missing.json: cannot read the tour database: no such file"},
      {{"run", "--database", folder.path.string(), "--quiet"}, 1, "cannot read the tour database: it is a folder"},
      {{"run", "--project", project, "--quiet"}, 1, "it takes a plain file name (such as \"MyTour.json\")"},
  };
  for (const auto& c : cases) {
    Result r = RunMirvel(c.args);
    // The second argument is the option under test in every row, so a new row needs at least two
    // arguments.
    EXPECT_EQ(r.code, c.code) << c.args[1];
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
  }
}

TEST(MirvelHost, SeveralDevicesRunInLockstepAndAFailureNamesTheDevice) {
  TempFolder t("mirvel-host-devices");
  // Wrapping the first literal in std::string makes the plus signs join strings; two bare literals
  // cannot be added.
  const std::string two = t.Write("two.json", std::string(R"({
    "name": "two phones",
    "project": ")") + MIRVEL_RESOURCES_DIR + R"(/projects/StreamedCityTour.json",
    "devices": [{"name": "guide", "persona": "Guide"}, {"name": "guest1", "persona": "Guest", "position": {"lat": 48.2082, "lon": 16.3738}}],
    "steps": [
      {"expect": {"uiState": "map"}, "device": "guide"},
      {"leaveApp": 2, "device": "guest1"},
      {"outOfRange": 1, "device": "guest1"},
      {"wait": 1.5},
      {"expect": {"not": {"ar": true}}, "within": 1, "device": "guest1"},
      {"expect": {"uiState": "AR"}, "device": "guest1"}
    ]})");
  Result r = RunMirvel({"run", "--scenario", two, "--seconds", "30", "--quiet"});
  EXPECT_EQ(r.code, 3) << r.err << r.out;
  // Steps are counted from 1, so step 6 is the last one. It is meant to fail: step 5 has just
  // required guest1 to show no AR for a full second, and step 6 then asks for the AR state.
  EXPECT_NE(r.err.find("step 6 on guest1 failed: expected ui state AR, found "), std::string::npos) << r.err;
  // Lines about one phone carry its name in brackets, which is how a shared transcript stays
  // readable. The negated expectation appears as "no AR on for 1 s": with "not", the time given by
  // "within" is how long the condition must stay false.
  for (const char* line : {"device \"guide\": project \"StreamedCityTour\" as Guide",
                           "device \"guest1\": project \"StreamedCityTour\" as Guest",
                           "[guide] check: ui state map", "[guest1] visitor: leaves the app for 2 s and comes back",
                           "[guest1] check: no AR on for 1 s",
                           "[guest1] visitor: walks out of the others' range for 1 s",
                           "[guest1] device: back in range"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

TEST(MirvelHost, AFolderRunsEveryScenarioInItWithASummary) {
  TempFolder t("mirvel-host-folder");
  t.Write("a-good.json", R"({"newDevice": true, "steps": [{"expect": {"uiState": "map"}}]})");
  t.Write("b-bad.json", R"({"newDevice": true, "steps": [{"expect": {"ar": true}}]})");
  // The text file must not add to the summary, which counts one passed and one failed scenario.
  t.Write("notes.txt", "not a scenario");
  Result r = RunMirvel({"run", "--scenario", t.path.string(), "--seconds", "30", "--quiet"});
  // One failing scenario decides the exit code of the whole folder run, even though the other
  // passed.
  EXPECT_EQ(r.code, 3);
  EXPECT_NE(r.out.find("mirvel: passed a-good.json"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("mirvel: FAILED b-bad.json (exit 3)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("scenarios: 1 passed, 1 failed"), std::string::npos) << r.out;
}

// --filter picks a folder's scenarios by file name; the error stream counts
// them as they run; block files beside them are left out with a note.
TEST(MirvelHost, AFolderRunTakesAFilterCountsItsScenariosAndLeavesOutOtherFiles) {
  TempFolder t("mirvel-host-filter");
  // The included name has no folder part and is found beside the scenario. The block file holds a
  // bare array of steps, while a scenario is an object with a "steps" entry.
  t.Write("a-map.walk.json", R"({"newDevice": true, "steps": [{"include": "enter.json"}]})");
  t.Write("b-other.json", R"({"newDevice": true, "steps": [{"expect": {"ar": true}}]})");
  t.Write("enter.json", R"([{"expect": {"uiState": "map"}}])");
  // Filtering comes before counting, so the progress says 1 of 1 although the folder has two
  // scenarios. The other scenario expects AR, so exit code 0 also depends on its being left out.
  Result r = RunMirvel({"run", "--scenario", t.path.string(), "--seconds", "30", "--filter", "map"});
  EXPECT_EQ(r.code, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("mirvel: passed a-map.walk.json"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("b-other.json"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("mirvel: 1 of 1 a-map.walk.json passed in "), std::string::npos) << r.err;
  // This filter matches only the block file. Nothing is left to run, and that counts as an error,
  // so a mistyped filter cannot look like a pass.
  r = RunMirvel({"run", "--scenario", t.path.string(), "--seconds", "30", "--quiet", "--filter", "enter"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.out.find("mirvel: left out enter.json: not a scenario"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("no scenario in"), std::string::npos) << r.err;
  r = RunMirvel({"run", "--scenario", (t.path / "a-map.walk.json").string(), "--filter", "map"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("--filter picks scenarios of a folder run"), std::string::npos) << r.err;
  // The report path is an existing folder, which is refused with a usage error.
  r = RunMirvel({"run", "--scenario", t.path.string(), "--junit", t.path.string()});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("--junit takes a file to write the report to"), std::string::npos) << r.err;
}

// One file with --out and --junit: its transcript kept, a report of one case.
TEST(MirvelHost, OneWalkWithOutAndJUnitKeepsItsTranscriptAndDataAndReportsOneCase) {
  TempFolder t("mirvel-host-out");
  const std::string walk = t.Write("walk.json", R"({"newDevice": true, "steps": [{"expect": {"uiState": "map"}}]})");
  Result r = RunMirvel({"run", "--scenario", walk, "--seconds", "30", "--quiet", "--out", (t.path / "out").string(),
                        "--junit", (t.path / "report.xml").string()});
  EXPECT_EQ(r.code, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("check: ui state map"), std::string::npos) << "shown as it runs\n" << r.out;
  // Results go into a subfolder named after the scenario file, extension included, so here it is
  // "out/walk.json/".
  std::ifstream transcript(t.path / "out" / "walk.json" / "transcript.txt");
  // The extra parentheses around the first iterator keep this from being read as a function
  // declaration.
  const std::string kept((std::istreambuf_iterator<char>(transcript)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, r.out);
  EXPECT_TRUE(std::filesystem::is_directory(t.path / "out" / "walk.json" / "data"));
  EXPECT_TRUE(std::filesystem::is_directory(t.path / "out" / "walk.json" / "screenshots"));
  std::ifstream report(t.path / "report.xml");
  const std::string xml((std::istreambuf_iterator<char>(report)), std::istreambuf_iterator<char>());
  // The suite is named after the folder holding the walk. That name contains the process id, so
  // the expected text is put together at run time.
  EXPECT_NE(xml.find("<testsuite name=\"" + t.path.filename().string() + "\" tests=\"1\" failures=\"0\""),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<testcase name=\"walk.json\""), std::string::npos) << xml;
}

// The README's example scenario runs as it is printed there.
TEST(MirvelHost, TheReadmesExampleScenarioRunsAsWritten) {
  // The README is looked up beside the resources folder. The configured path must not end in a
  // slash, because parent_path() would then remove only the slash and stay in the same folder.
  std::ifstream readme(std::filesystem::path(MIRVEL_RESOURCES_DIR).parent_path() / "README.md");
  ASSERT_TRUE(readme);
  std::string line, example;
  bool inExample = false;
  // The loop skips everything up to and including the introducing sentence, then collects the
  // indented block below it. The block ends at the first line that has text but less than four
  // spaces of indentation.
  while (std::getline(readme, line)) {
    if (!inExample) {
      inExample = line.find("A scenario file looks like this:") != std::string::npos;
      continue;
    }
    // Blank lines are dropped only before the example begins; later ones are kept as part of it.
    if (line.empty() && example.empty()) continue;
    if (line.rfind("    ", 0) != 0 && !line.empty()) break;
    // Four spaces are cut off, so a line indented by six keeps two. Only blank lines are shorter
    // than four here, and they need the other branch because substr(4) throws on them.
    example += (line.size() >= 4 ? line.substr(4) : line) + "\n";
  }
  ASSERT_FALSE(example.empty()) << "no example after \"A scenario file looks like this:\"";
  TempFolder t("mirvel-readme-example");
  const std::string file = t.Write("my-walk.json", example);
  Result r = RunMirvel({"run", "--scenario", file, "--quiet"});
  EXPECT_EQ(r.code, 0) << example << r.err << r.out;
}

// Shipped scenarios are the app's walks: each runs to its end on its own
// project, at 30, 60 and 120 frames per second.
class ShippedScenario : public ::testing::TestWithParam<std::tuple<std::string, int>> {};

// Called while the parameterized tests are registered, so an absent scenarios folder throws before
// any test runs. Only .json files directly in that folder are taken.
std::vector<std::string> ShippedScenarios() {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(MIRVEL_RESOURCES_DIR) / "scenarios"))
    if (entry.path().extension() == ".json") files.push_back(entry.path().filename().string());
  // Directory order is unspecified; sorting gives the tests the same order on every machine.
  std::sort(files.begin(), files.end());
  return files;
}

TEST_P(ShippedScenario, RunsToItsEndWithEveryExpectationHeld) {
  const auto& [name, fps] = GetParam();
  const auto file = std::filesystem::path(MIRVEL_RESOURCES_DIR) / "scenarios" / name;
  // One file is run at three frame rates with the same 60-second limit, so its expectations may
  // not depend on a particular number of frames.
  Result r = RunMirvel({"run", "--scenario", file.string(), "--seconds", "60", "--fps", std::to_string(fps), "--quiet"});
  EXPECT_EQ(r.code, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("done: every expectation held"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Resources, ShippedScenario,
                         ::testing::Combine(::testing::ValuesIn(ShippedScenarios()), ::testing::Values(30, 60, 120)),
                         [](const ::testing::TestParamInfo<std::tuple<std::string, int>>& info) {
                           // A file "walk.json" at 30 gives "walk_30fps". GoogleTest accepts only
                           // letters, digits and underscores in these names and wants them unique,
                           // so file names must keep to that. Only the last extension is cut:
                           // "a.walk.json" would leave a dot in the name.
                           return std::filesystem::path(std::get<0>(info.param)).stem().string() + "_" +
                                  std::to_string(std::get<1>(info.param)) + "fps";
                         });

// The POI content generator, as an author runs it over a content folder.
TEST(MirvelHost, GeneratePoiWritesNamedAndFilledCopiesOfEachTemplateToABundle) {
  TempFolder folder("mirvel-generate-poi");
  // Wraps one template in the bundle header, so the strings below hold just the node trees.
  auto bundle = [](const std::string& templ) {
    return R"({"format":"mirvel-content-bundle","version":1,"name":"t","templates":[)" + templ + "]}";
  };
  // The text sits on a child of an inactive panel, to show that the text template is filled there
  // as well.
  folder.Write("Text.prefab", bundle(R"({"name":"TextPOI","children":[{"name":"Panel","active":false,"children":[)"
                                     R"({"name":"Title","components":[{"type":"Text","fields":{"text":"?"}}]}]}]})"));
  folder.Write("Video.prefab",
               bundle(R"({"name":"VideoPOI","components":[{"type":"ContentLocalization","fields":{"localizedContent":[)"
                      R"({"languageCode":"en"},{"languageCode":"de"},{"languageCode":"fr","videoClip":"old"}]}}],)"
                      R"("children":[{"name":"Hidden","active":false,"components":[{"type":"Text"}]},)"
                      R"({"name":"Label","components":[{"type":"Text"}]}]})"));
  folder.Write("Image.prefab", bundle(R"({"name":"ImagePOI","children":[{"name":"Content"},)"
                                      R"({"name":"Title","components":[{"type":"Text"}]}]})"));
  // These bytes are no valid image, yet the run below is expected to succeed.
  folder.Write("a.png", "not really a picture");
  // The delimiter j is needed because the titles contain a closing parenthesis followed by a
  // quote, which would end a plain raw string early.
  folder.Write("POIContent.json", R"j({"textPrefab":"Text.prefab","titles4":["Die Ära (1900)","Die Ära (1900)"],)j"
                                  R"j("videoPrefab":"Video.prefab","videoTitle":["A1 Küche"],)j"
                                  R"j("videoClips":[{"videoClip":"kitchen","frameCount":100,"frameRate":25}],)j"
                                  R"j("imagePrefab":"Image.prefab","imageTitle":["Haus","Hof"],"images":["a.png"]})j");
  Result r = RunMirvel({"generate-poi", folder.path.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  // Titles and pictures are paired by position. "Haus" gets the one picture, "Hof" has none and
  // yields no node, and the run still exits with 0 after this warning.
  EXPECT_NE(r.err.find("CreateImagePrefabs: 2 titles but 1 entries to pair"), std::string::npos) << r.err;
  std::ifstream in(folder.path / "GeneratedPOIContent.prefab");
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto doc = Platform::Media::ContentBundleDocument::Parse(
      std::vector<std::uint8_t>(written.begin(), written.end()));
  ASSERT_TRUE(doc);
  std::vector<std::string> names;
  for (const auto& t : doc->templates) names.push_back(t.name);
  // The order is text, video, image, and the indexes used below rely on it. In the names "Ä"
  // becomes "Ae", "ü" becomes "ue", and spaces and parentheses disappear: "Die Ära (1900)" turns
  // into "DieAera1900" behind its prefix.
  EXPECT_EQ(names, (std::vector<std::string>{"K13_DieAera1900", "K13_DieAera1900", "A1Kueche", "Modell_Haus"}))
      << "the same title twice makes two nodes of one name; a video title keeps its area code";
  const auto& title = doc->templates[0].children[0].children[0].components[0].fields[0];
  EXPECT_EQ(title.second.text, "<size=30>Die \xC3\x84ra (1900)</size>") << "inactive titles are filled too";
  const auto& video = doc->templates[2];
  // The template's entries start differently: two have no clip and the French one has "old", so
  // both adding and replacing are checked. An entry still without a clip would leave the string
  // empty and fail.
  for (const auto& entry : video.components[0].fields[0].second.records) {
    std::string clip;
    for (const auto& m : entry.members)
      if (m.name == "videoClip") clip = m.text;
    EXPECT_EQ(clip, "kitchen") << "every language entry gets the clip";
  }
  EXPECT_TRUE(video.children[0].components[0].fields.empty()) << "the title goes to the first text on an active node";
  // The literal is split because a hex escape takes in all hex digits that follow, and the "c" of
  // "che" would be read as one.
  EXPECT_EQ(video.children[1].components[0].fields[0].second.text, "A1 K\xC3\xBC" "che");
  EXPECT_TRUE(doc->templates[3].children[0].texture.has_value()) << "the picture on the node named Content";

  // This replaces the earlier content file; the picture path now leads out of the folder through
  // its parent.
  folder.Write("POIContent.json", R"({"imagePrefab":"Image.prefab","imageTitle":["Haus"],"images":["../a.png"]})");
  r = RunMirvel({"generate-poi", folder.path.string()});
  EXPECT_EQ(r.code, 1) << "a file outside the folder is refused";
  // Leaving out the folder is a usage mistake and gives 2, unlike the refused picture path above.
  EXPECT_EQ(RunMirvel({"generate-poi"}).code, 2);
}

}  // namespace
}  // namespace Mirvel::App
