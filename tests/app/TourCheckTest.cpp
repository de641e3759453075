/*
 * Tests the tour check on texts in memory, through the command line entry point and against the
 * format reference with its shipped examples. Many cases take one small clean project and
 * database, change a piece by text replacement and compare the whole list of findings, so a
 * surplus finding fails as surely as a missing one. Media and terms for these cases lie in a
 * temporary folder that TourFolder makes and removes. Expected line numbers are counted in the two
 * base texts, so adding or moving a line there shifts them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <unistd.h>

#include "host/Host.h"
#include "host/TourCheck.h"
#include "data/DataRoot.h"
#include "data/DatabaseJson.h"
#include "data/DatabaseJsonSchema.h"
#include "data/SceneObjectEvents.h"
#include "frame/ProjectConfigurationFields.h"

namespace Mirvel::App {
namespace {

namespace fs = std::filesystem;

// Makes missing parent folders and overwrites an existing file. The stream is a temporary, so the
// file is flushed and closed when the statement ends and can be read right after the call.
void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// Replaces every occurrence. An empty search text means no change, which the case table relies on;
// without the early return it would match at every position.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  if (from.empty()) return text;
  // The search goes on behind the inserted text, so a replacement may contain what it replaces.
  // Several tests use this to append a member after "useLocalLocation": true, which would
  // otherwise be found again forever.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// A folder with a tour's content and a resources folder of its own terms,
// removed afterwards.
struct TourFolder {
  // The process id keeps test processes that run side by side apart. Within one process only one
  // TourFolder may live at a time, since a second would clear the folder of the first.
  fs::path root = fs::temp_directory_path() / ("mirvel-tourcheck-" + std::to_string(::getpid()));
  TourFolder() {
    // Clears what an earlier run with the same process id may have left behind.
    fs::remove_all(root);
    Write(root / "content" / "images" / "square.png", "not decoded by the check");
    // The first two terms have a text in both languages and serve the clean database. The last one
    // leaves the German column empty for the case of a term without one language.
    Write(root / "resources" / "localization" / "Terms.csv",
          "Key,Type,Desc,English [en],Deutsch [de]\n"
          "scene101.title,Text,,The square,Der Platz\n"
          "station001.title,Text,,The station,Die Station\n"
          "station002.title,Text,,Only in English,\n");
  }
  ~TourFolder() { fs::remove_all(root); }
};

constexpr const char* kProject =
    "{\n"
    "  \"projectName\": \"T\",\n"
    "  \"useLocalLocation\": true\n"
    "}\n";

constexpr const char* kDatabase =
    "{\n"
    "  \"scenes\": [\n"
    "    { \"sceneID\": \"101\", \"titleTerm\": \"scene101.title\", \"objects\": [\n"
    "      { \"objectID\": \"a\", \"imagePath\": \"images/square.png\" }\n"
    "    ] }\n"
    "  ],\n"
    "  \"stations\": [\n"
    "    { \"stationID\": \"001\", \"titleTerm\": \"station001.title\",\n"
    "      \"latitude\": 48.2085, \"longitude\": 16.3728, \"scenes\": [ { \"sceneID\": \"101\" } ] }\n"
    "  ],\n"
    "  \"tours\": [ { \"tourID\": \"001\", \"stations\": [ { \"stationID\": \"001\" } ] } ]\n"
    "}\n";

// Every finding of a project and a database, one line each, with the test's
// folders shown as CONTENT and RESOURCES.
std::string Check(const TourFolder& folder, const std::string& project, const std::string& database) {
  std::vector<TourFinding> findings;
  TourCheckContext context;
  // The project comes first because it fills the settings in the context that the database check
  // is then given.
  CheckProjectText(project, "project.json", context.settings, findings);
  context.contentFolder = folder.root / "content";
  context.resourcesDir = folder.root / "resources";
  const DatabaseCheck checked = CheckDatabaseText(database, "tour.json", context, findings);
  // The reason for an unusable database goes in front of the findings, so such cases are compared
  // in the same way as the others.
  std::string text = checked.unusable.empty() ? "" : "unusable: " + checked.unusable + "\n";
  for (const TourFinding& f : findings) text += f.Text() + "\n";
  // The real paths contain the process id and differ from run to run; fixed words in their place
  // let the expected texts be constants.
  text = Replaced(text, context.contentFolder.string(), "CONTENT");
  return Replaced(text, context.resourcesDir.string(), "RESOURCES");
}

TEST(TourCheck, EachMistakeOfATourIsOneLineWithFileLineAndMember) {
  struct Case {
    const char* name;
    // An empty From leaves that text as it is, so most cases change only one of the two.
    std::string projectFrom, projectTo;
    std::string databaseFrom, databaseTo;
    std::string expected;
  };
  const Case cases[] = {
      {"a clean tour", "", "", "", "", ""},
      {"a misspelt object member", "", "", "\"imagePath\"", "\"imagePth\"",
       "tour.json:4: scenes[0].objects[0].imagePth: unknown member, ignored; did you mean \"imagePath\"?\n"},
      {"a misspelt station member, so the station has no latitude", "", "", "\"latitude\"", "\"latitdue\"",
       "tour.json:8: stations[0]: station \"001\" has no latitude; it would stand at latitude 0\n"
       "tour.json:9: stations[0].latitdue: unknown member, ignored; did you mean \"latitude\"?\n"},
      {"a misspelt project setting", "\"useLocalLocation\": true", "\"useLocalLocation\": true,\n  \"appFlw\": 1", "", "",
       "project.json:4: appFlw: is not a project setting and is ignored; did you mean \"appFlow\"?\n"},
      {"a latitude out of range", "", "", "48.2085", "146.05",
       "tour.json:9: stations[0].latitude: 146.05 is out of range (-90 to 90)\n"},
      {"a station without coordinates", "", "", "\"latitude\": 48.2085, \"longitude\": 16.3728, ", "",
       "tour.json:8: stations[0]: station \"001\" has no coordinates (latitude, longitude); it would stand at 0, 0\n"},
      {"a scene link pointing nowhere", "", "", "[ { \"sceneID\": \"101\" } ]", "[ { \"sceneID\": \"105\" } ]",
       "tour.json:9: stations[0].scenes[0].sceneID: scene \"105\" is not among the database's scenes; the station "
       "leaves it out\n"},
      {"a tour's station pointing nowhere", "", "", "[ { \"stationID\": \"001\" } ]", "[ { \"stationID\": \"002\" } ]",
       "tour.json:11: tours[0].stations[0].stationID: station \"002\" is not among the database's stations; the tour "
       "leaves it out\n"},
      {"a scene id given twice", "", "", "    ] }\n  ],", "    ] },\n    { \"sceneID\": \"101\" }\n  ],",
       "tour.json:6: scenes[1].sceneID: duplicate scene id \"101\" (first at line 3); only the first counts\n"},
      {"a station id given twice", "", "", "] }\n  ],\n  \"tours\"",
       "] },\n    { \"stationID\": \"001\", \"latitude\": 1.5, \"longitude\": 2.5 }\n  ],\n  \"tours\"",
       "tour.json:10: stations[1].stationID: duplicate station id \"001\" (first at line 8); only the first counts\n"},
      {"a picture missing from the content folder", "", "", "images/square.png", "images/sqare.png",
       "tour.json:4: scenes[0].objects[0].imagePath: \"images/sqare.png\" is in neither the content folder CONTENT nor "
       "the built-in resources\n"},
      {"a picture outside the content folder", "", "", "images/square.png", "../square.png",
       "tour.json:4: scenes[0].objects[0].imagePath: \"../square.png\" is not a path inside the content folder (no "
       "absolute path, no \"..\"), so it is not loaded\n"},
      {"a term that does not exist", "", "", "\"scene101.title\"", "\"scene109.title\"",
       "tour.json:3: scenes[0].titleTerm: term \"scene109.title\" is not among the app's terms "
       "(RESOURCES/localization/Terms.csv)\n"},
      {"a term without one language", "", "", "\"station001.title\"", "\"station002.title\"",
       "tour.json:8: stations[0].titleTerm: term \"station002.title\" has no text in Deutsch [de]\n"},
      {"a value the app does not load", "", "", "\"stationID\": \"001\",", "\"stationID\": \"001\", \"active\": \"yes\",",
       "tour.json:8: stations[0].active: the app does not load the database: expected true or false, found a string\n"},
      {"text that is not JSON", "", "", "\"tours\": [", "\"tours\" [",
       "unusable: parse error at line 11, column 11: syntax error while parsing object separator - unexpected '['; "
       "expected ':'\n"},
  };
  // One folder serves all the cases, as only the two texts differ between them.
  TourFolder folder;
  for (const Case& c : cases) {
    const std::string project = Replaced(kProject, c.projectFrom, c.projectTo);
    const std::string database = Replaced(kDatabase, c.databaseFrom, c.databaseTo);
    // A search text that no longer occurs in the base text would leave it unchanged and the case
    // would test nothing, so the test stops here and names the case.
    ASSERT_TRUE(c.projectFrom.empty() || project != kProject) << c.name;
    ASSERT_TRUE(c.databaseFrom.empty() || database != kDatabase) << c.name;
    EXPECT_EQ(Check(folder, project, database), c.expected) << c.name;
  }
}

TEST(TourCheck, MediaAreNotLookedForWhenARemoteSourceMayHoldThem) {
  TourFolder folder;
  const std::string database = Replaced(kDatabase, "images/square.png", "images/on-the-cms.png");
  // The missing picture is first shown to be a finding, so the empty result further down can only
  // come from the added setting.
  EXPECT_NE(Check(folder, kProject, database), "");
  const std::string withCms = Replaced(kProject, "\"useLocalLocation\": true", "\"useLocalLocation\": true, \"useCMSLocation\": true");
  EXPECT_EQ(Check(folder, withCms, database), "");
}

// Count every member of every object in a JSON text.
std::size_t MemberCount(const nlohmann::json& j) {
  std::size_t n = 0;
  if (j.is_object()) {
    n += j.size();
    for (const auto& [key, value] : j.items()) n += MemberCount(value);
  } else if (j.is_array()) {
    for (const auto& item : j) n += MemberCount(item);
  }
  return n;
}

// The check knows the members from the reader's own tables; this database,
// written by the app with a record of every kind filled in, holds every
// member the app writes. The check must know each one and walk into every
// nested record, or its count falls short of the text's.
TEST(TourCheck, KnowsEveryMemberTheAppWritesAndWalksEveryNestedRecord) {
  // The guard needs a name to last until the test ends; an unnamed temporary would be gone before
  // the records are filled in.
  Data::SceneObjectEvents::Pause quiet;
  auto root = std::make_shared<Data::DataRoot>();
  auto scene = std::make_shared<Data::SceneRecord>();
  scene->sceneID = "101";
  auto object = std::make_shared<Data::SceneObjectRecord>();
  object->objectID = "a";
  scene->objects.Add(object);
  scene->cameraAdjustment.color = glm::vec3(3.0f, 4.0f, 0.0f);
  // The double braces make a list with one default property. An empty list would leave the check
  // no nested record of this kind to walk.
  scene->cameraAdjustment.properties = std::vector<Data::CameraAdjustmentProperty>{{}};
  scene->audioFiles.SetAsset("en", Data::NullableText("audio/a.mp3"));
  root->scenes.push_back(scene);
  auto station = std::make_shared<Data::StationRecord>();
  station->stationID = "001";
  station->latitude = 48.2;
  station->longitude = 16.3;
  station->anchorPose.isValid = true;
  // These records are held by pointer, so each must be created for the text to contain a nested
  // record. Default values will do, since members are counted and not their contents.
  station->mainCloudAnchor = std::make_shared<Data::CloudAnchorRecord>();
  station->mainCloudAnchor->offsetFromMain = std::make_shared<Data::PoseRecord>();
  station->mainCloudAnchor->offsetToMain = std::make_shared<Data::PoseRecord>();
  station->additionalCloudAnchors.push_back(std::make_shared<Data::CloudAnchorRecord>());
  // The same scene object as in the root's list, so its id is among the database's scenes; the
  // tour shares the station in the same way.
  station->scenes.push_back(scene);
  station->introAudio.SetAsset("en", Data::NullableText("audio/intro.mp3"));
  station->introVideoLocalized.SetAsset("en", Data::NullableText("video/intro.mp4"));
  station->noARObjects.push_back(std::make_shared<Data::SceneObjectRecord>());
  station->tags = {Data::Tag::OnSite};
  root->stations.push_back(station);
  auto tour = std::make_shared<Data::TourRecord>();
  tour->tourID = "001";
  tour->stations.push_back(station);
  root->tours.push_back(tour);
  // A field that belongs to a single project must also pass as known.
  root->projectSpecificFields.Set("podcastURL", Data::NullableText("https://example.com"));
  const std::string text = Data::DatabaseJson::Serialize(*root);

  std::vector<TourFinding> findings;
  // The default context is given no content or resources folder, and the audio and video paths set
  // above must still bring no finding.
  const DatabaseCheck checked = CheckDatabaseText(text, "written.json", TourCheckContext{}, findings);
  EXPECT_TRUE(checked.unusable.empty()) << checked.unusable;
  std::string lines;
  for (const TourFinding& f : findings) lines += f.Text() + "\n";
  EXPECT_EQ(lines, "");
  // The right side is counted by a general JSON parser that knows nothing of the app's tables. A
  // nested record the check does not enter therefore makes the left side smaller, even if no
  // finding reports it.
  EXPECT_EQ(checked.membersWalked, MemberCount(nlohmann::json::parse(text)));
}

struct Result {
  int code;
  std::string out, err;
};

// Runs the command inside the test process and captures both streams. The arguments begin with the
// subcommand, without a program name.
Result RunMirvel(std::vector<std::string> args) {
  std::ostringstream out, err;
  const int code = Main(args, out, err);
  return {code, out.str(), err.str()};
}

// Pins the exit codes that scripts can rely on: 0 without findings, 1 with findings, 2 when the
// input or the arguments cannot be used.
TEST(TourCheck, TheCommandExitsCleanWithFindingsOrOnUnusableInput) {
  const fs::path shipped = fs::path(MIRVEL_RESOURCES_DIR) / "tours" / "FirstTour";
  Result clean = RunMirvel({"check", "--project", (shipped / "FirstTour.json").string()});
  EXPECT_EQ(clean.code, 0) << clean.out << clean.err;
  EXPECT_EQ(clean.out, "no findings\n");

  TourFolder folder;
  const fs::path tour = folder.root / "tour";
  // The added member names the database file, so the project alone is enough on the command line;
  // the file is looked up beside the project.
  Write(tour / "Mine.json", Replaced(kProject, "\"useLocalLocation\": true",
                                     "\"useLocalLocation\": true,\n  \"varevedodosDatabase\": \"MineDatabase.json\""));
  // With the app's own terms.
  Write(tour / "MineDatabase.json",
        Replaced(Replaced(kDatabase, "48.2085", "146.05"), "\"scene101.title\"", "\"scene001.title\""));
  // An empty file is enough here, because the check wants the picture to exist and does not decode
  // it.
  Write(tour / "images" / "square.png", "");
  Result broken = RunMirvel({"check", "--project", (tour / "Mine.json").string()});
  EXPECT_EQ(broken.code, 1);
  EXPECT_EQ(broken.out, (tour / "MineDatabase.json").string() +
                            ":9: stations[0].latitude: 146.05 is out of range (-90 to 90)\n1 finding\n");

  // The content folder is the database's, unless given.
  Result elsewhere = RunMirvel({"check", "--project", (tour / "Mine.json").string(), "--content", folder.root.string()});
  EXPECT_NE(elsewhere.out.find("\"images/square.png\" is in neither the content folder " + folder.root.string()),
            std::string::npos)
      << elsewhere.out;

  Write(tour / "Broken.json", "{ \"scenes\": [ ");
  // In turn: a project file that does not exist, a broken database given in place of the project's
  // own, no project at all, and a misspelt option. Each must end with code 2 and say something on
  // the error stream.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"check", "--project", (tour / "Missing.json").string()},
        std::vector<std::string>{"check", "--project", (tour / "Mine.json").string(), "--database",
                                 (tour / "Broken.json").string()},
        std::vector<std::string>{"check"}, std::vector<std::string>{"check", "--projcet", "x"}}) {
    Result r = RunMirvel(args);
    EXPECT_EQ(r.code, 2) << args.back() << ": " << r.out << r.err;
    EXPECT_FALSE(r.err.empty()) << args.back();
  }

  // A walk prints the same findings as warnings before it starts.
  Result walk = RunMirvel({"run", "--project", (tour / "Mine.json").string(), "--seconds", "0"});
  EXPECT_NE(walk.err.find("mirvel: warning: " + (tour / "MineDatabase.json").string() +
                          ":9: stations[0].latitude: 146.05 is out of range (-90 to 90)\n"),
            std::string::npos)
      << walk.err;
}

// A picture the tour names but its content folder lacks is named in the
// walk's transcript, not only on the error stream.
TEST(TourCheck, AMissingPictureIsNamedInTheTranscript) {
  TourFolder folder;
  const fs::path shipped = fs::path(MIRVEL_RESOURCES_DIR) / "tours" / "FirstTour";
  const fs::path tour = folder.root / "tour";
  // The tour is copied so that the shipped files stay untouched. The folder has to exist first, as
  // copy_file does not create it.
  fs::create_directories(tour);
  for (const char* file : {"FirstTour.json", "FirstTourDatabase.json"}) fs::copy_file(shipped / file, tour / file);
  // Without options this copies the files directly inside images, but not the contents of
  // subfolders.
  fs::copy(shipped / "images", tour / "images");
  std::ifstream in(tour / "FirstTourDatabase.json");
  // The inner parentheses keep this from being read as a function declaration. The whole text is
  // in memory before Write truncates the same file.
  const std::string database((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Only the reference is changed; the picture itself is still there under its right name.
  Write(tour / "FirstTourDatabase.json", Replaced(database, "images/square.png", "images/sqare.png"));
  Result walk = RunMirvel({"run", "--project", (tour / "FirstTour.json").string(), "--scenario",
                           (fs::path(MIRVEL_RESOURCES_DIR) / "scenarios" / "FirstTour.json").string(), "--quiet"});
  EXPECT_NE(walk.code, 0) << "the scene cannot be built without its picture";
  // The message gives the resource name without its extension, so images/sqare.png from the
  // database appears as images/sqare.
  EXPECT_NE(walk.out.find("] media: Resource not found: images/sqare (in the content folder " + tour.string() +
                          " or the built-in resources)\n"),
            std::string::npos)
      << walk.out;
  EXPECT_EQ(walk.out.find("_256x256"), std::string::npos) << "the thumbnail sizes tried first are no news";
}

}  // namespace
}  // namespace Mirvel::App

namespace Mirvel::App {
namespace {

// Binary mode keeps line ends as they are, which the word for word comparison needs. A file that
// cannot be opened gives an empty string, so callers must test for that where it matters.
std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The format reference's examples are the shipped files under
// resources/tours/Examples, word for word, and each checks clean; the
// reference names every member the readers know.
TEST(TourFormatReference, ItsExamplesAreShippedFilesThatCheckCleanAndItNamesEveryMember) {
  const fs::path examples = fs::path(MIRVEL_RESOURCES_DIR) / "tours" / "Examples";
  const std::string doc = ReadAll(fs::path(MIRVEL_RESOURCES_DIR) / ".." / "docs" / "tour-format.md");
  ASSERT_FALSE(doc.empty());
  std::vector<std::string> blocks;
  // Collects the text between each opening json fence and the next closing one. The opening fence
  // with its line end is 8 characters long and the closing one 4, which are the two steps added to
  // the position. A block keeps its last line end, so a matching file must end with one too.
  for (std::size_t at = doc.find("```json\n"); at != std::string::npos; at = doc.find("```json\n", at)) {
    at += 8;
    const std::size_t end = doc.find("```\n", at);
    // A fence that is never closed stops the test before the subtraction below could use npos.
    ASSERT_NE(end, std::string::npos);
    blocks.push_back(doc.substr(at, end - at));
    at = end + 4;
  }
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(examples))
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  // Directory order is unspecified; sorting makes failures appear in the same order on each run.
  std::sort(files.begin(), files.end());
  // Without a lower bound, an empty folder and a reference without examples would agree and pass.
  ASSERT_GE(files.size(), 4u);
  // Equal counts together with the search below also rule out a block that matches no file, as
  // long as the shipped files differ from each other.
  EXPECT_EQ(blocks.size(), files.size()) << "every JSON block of the reference is one shipped example";
  for (const fs::path& file : files) {
    const std::string text = ReadAll(file);
    EXPECT_NE(std::find(blocks.begin(), blocks.end(), text), blocks.end()) << file << " is not in the reference as it stands";
    // Only a file with a project name is run as a project; for the others the comparison of the
    // text is all that happens here.
    if (text.find("\"projectName\"") == std::string::npos) continue;
    Result r = RunMirvel({"check", "--project", file.string()});
    EXPECT_EQ(r.code, 0) << file << ": " << r.out << r.err;
    EXPECT_EQ(r.out, "no findings\n") << file;
  }

  // A setting must fill a table cell of its own, in backticks between two bars; a mention in
  // running text is not enough.
  for (const General::ProjectConfigurationField& field : General::ProjectConfigurationFields())
    EXPECT_NE(doc.find("| `" + std::string(field.name) + "` |"), std::string::npos) << field.name;
  using Data::internal::RecordKind;
  // The kinds are listed by hand, so a new one is covered only once it is added here. Names are
  // turned into the camel case spelling before the search. One mention in backticks anywhere is
  // enough, so a member name shared by two kinds is satisfied by either description.
  for (RecordKind kind : {RecordKind::DataRoot, RecordKind::Tour, RecordKind::Station, RecordKind::Scene,
                          RecordKind::SceneObject, RecordKind::CloudAnchor, RecordKind::Pose, RecordKind::AnchorPose,
                          RecordKind::LocalizedAssets, RecordKind::CameraAdjustment,
                          RecordKind::CameraAdjustmentProperty})
    for (std::string_view name : Data::internal::RecordMemberNames(kind))
      EXPECT_NE(doc.find("`" + Data::DatabaseJson::ToCamelCase(name) + "`"), std::string::npos) << name;
}

}  // namespace
}  // namespace Mirvel::App
