/*
 * Reads a command line, then walks one scenario or a folder of them on simulated phones and turns
 * what happened into an exit code. Main fills a RunOptions and Run picks the way: straight to
 * RunScenario, through RunKept when a report or kept folder is asked for, or RunFolder, which
 * calls RunKept once per scenario. RunScenario builds one world per device, all sharing one cloud
 * folder, and steps them together by the same virtual frame length. The order there matters:
 * settings, database, data folder and services must be in place before the start scene loads, and
 * the worlds must be gone before their folders are copied or removed. Transcript and results go to
 * the output stream, progress, warnings and errors to the error stream, and the JUnit report is
 * built afterwards from the kept text of both.
 */
#include "host/Host.h"

#include "app/AppScenes.h"
#include "app/CoreServices.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <memory>
#include <optional>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <set>

#include <unistd.h>
#include <filesystem>
#include <iomanip>
#include <ostream>

#include "host/Scenario.h"
#include "content/POIContentGenerator.h"
#include "data/DatabaseJson.h"
#include "data/Personas.h"
#include "data/UserManager.h"
#include "platform/peer/LoopbackPeerNetwork.h"
#include "platform/ar/AREarthManager.h"
#include "platform/ar/ICloudAnchorService.h"
#include "platform/cloud/CloudServices.h"
#include "data/CloudDeployment.h"
#include "data/EmbeddedCmsFiles.h"
#include "data/EmbeddedTourShares.h"
#include "platform/cloud/FolderCloudBackend.h"
#include "host/JUnitReport.h"
#include "engine/InputNesting.h"
#include "host/ScenarioRunner.h"
#include "host/TourCheck.h"
#include <nlohmann/json.hpp>
#include "app/Transcript.h"
#include "engine/IVideoSource.h"
#include "platform/video/FfmpegVideoSource.h"
#include "platform/video/Libav.h"
#include "engine/World.h"
#include "frame/AppStatus.h"
#include "frame/Logger.h"
#include "platform/device/SimulatedLocation.h"
#include "platform/permissions/IPermissionPlatform.h"
#include "platform/permissions/SimulatedPermissions.h"
#include <sstream>
#include "frame/ActiveProjectConfiguration.h"
#include "frame/ProjectConfigurationLoader.h"
#include "platform/storage/FileNames.h"
#include "platform/storage/JsonPreferencesStore.h"
#include "ui/ThemeAssets.h"

namespace Mirvel::App {

using Engine::World;

namespace {
// Printed for help, for a bare command line and for an unknown command or run option. The exit
// codes and defaults promised here are made by the return values and fallbacks further down, so a
// change to either has to be made in both places.
constexpr const char* kUsage =
    "Usage: mirvel run [options]\n"
    "       mirvel generate-poi FOLDER\n"
    "       mirvel check --project F [--database F] [--content DIR]\n"
    "       mirvel --help\n"
    "\n"
    "Starts the app on a simulated device, from the start scene on, and runs\n"
    "its frame loop on virtual time. Once the map is shown and the splash is\n"
    "gone, a simulated visitor walks a scenario: its acts and expectations run\n"
    "in order (see README.md for the step kinds).\n"
    "\n"
    "Options of run:\n"
    "  --scenario F  the scenario to walk (JSON; default: the sample tour's walk,\n"
    "                resources/scenarios/CityTour.json); a folder: every scenario\n"
    "                in it, one summary line each and a total\n"
    "  --seconds N   the start-up budget: virtual seconds the start-up (and the\n"
    "                start-up steps) may take to reach the map (default 10);\n"
    "                a run that does not reach it fails, as its steps did not run\n"
    "  --fps N       frames per virtual second, a whole number from 1 to 240\n"
    "                (default 60)\n"
    "  --project F   the project configuration file (JSON; default: the\n"
    "                scenario's, else the bundled sample project); its theme is\n"
    "                read from NAME.theme.json beside it\n"
    "  --database F  the tour database the app starts with (JSON; default: the\n"
    "                project's own, else the built-in sample tour)\n"
    "  --content DIR the tour's own media (images, audio, video) by the paths\n"
    "                its database gives (default: the database's folder,\n"
    "                else the project's)\n"
    "  --data DIR    the device's persistent data folder, kept after the run\n"
    "                (default: a new empty one, removed after the run)\n"
    "  --cloud DIR   the cloud folder the run's devices share (accounts and\n"
    "                stored files; default: a new one, removed after the run)\n"
    "  --deployment F  the deployment's secrets, kept outside the project: the\n"
    "                cloud device account and the automatic-login accounts (JSON)\n"
    "  --quiet       no progress line, real-time factor or log echo\n"
    "  --screenshots DIR  keep screen pictures in DIR: the screenshot act's, and\n"
    "                one at every failed step (STEP-failed.png)\n"
    "  --screenshots-every-step  with --screenshots: a picture after every step\n"
    "  --junit F     write a JUnit XML report of the run to F: a test case per\n"
    "                scenario with its wall time, a failure with the failing step\n"
    "                and the transcript's end\n"
    "  --out DIR     keep each scenario's transcript, screenshots and data folder\n"
    "                in DIR/NAME/ (NAME: the scenario file's name)\n"
    "  --filter T    a folder run walks only the scenarios whose file names hold T\n"
    "\n"
    "A folder run walks the files that are scenarios: a name ending in\n"
    "\".walk.json\", or a JSON object with \"steps\"; other JSON files there (such\n"
    "as blocks of steps to include) are left out with a note.\n"
    "\n"
    "On the network (a guided tour across processes or devices; the run's one\n"
    "device, at real time):\n"
    "  --peer-id ID          this device's id in the group (default: its name)\n"
    "  --peer-port N         listen on UDP port N (and N+1 for the multi-user layer)\n"
    "  --peer-connect H:P    connect to the device listening at H:P (repeatable)\n"
    "  --peer-discovery N    find the group by UDP broadcast on port N\n"
    "\n"
    "generate-poi FOLDER: the POI content generator over a content folder: its\n"
    "POIContent.json names template bundles and title lists; the text, audio,\n"
    "video and image point-of-interest nodes are written to\n"
    "FOLDER/GeneratedPOIContent.prefab (exit 1 when the folder cannot be used).\n"
    "\n"
    "check: a tour's mistakes before a walk, one line each with file, line and\n"
    "member (\"FILE:LINE: MEMBER: what is wrong\"): unknown members with the\n"
    "nearest known name, stations without coordinates or out of range, ids\n"
    "pointing nowhere or given twice, media missing from the content folder\n"
    "and the built-in resources, terms missing or without a language. The\n"
    "database and content folder are found as run finds them. Exit 0 clean, 1\n"
    "with findings, 2 when a file cannot be read or is not JSON. run prints the\n"
    "same findings as warnings before it starts (not with --quiet).\n"
    "\n"
    "Exit codes: 0 done (every expectation held), 1 the app could not start,\n"
    "2 bad arguments or a malformed scenario file, 3 a scenario step failed or\n"
    "did not run.\n";

// The whole text must be a number: for "12x" strtod stops at the x, so the end test fails. For an
// empty text the end already stands on the terminator and would pass, hence the separate test for
// empty. Ranges are the caller's business.
bool ParseNumber(const std::string& text, double& out) {
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return end && *end == '\0' && !text.empty();
}

// The app has started when it shows the map and the start scene is gone.
// A new phone's data folder: empty, in the system's temporary folder, and
// removed when the run ends.
struct NewDeviceFolder {
  // Stays empty until Make has succeeded. The destructor removes whatever this names, so it must
  // never be set to a folder that the run did not make itself.
  std::filesystem::path path;
  bool Make(std::error_code& ec) {
    // mkdtemp writes the chosen letters over the six X in place, so the pattern has to be a
    // writable string; it is also what makes the folder, so two runs at once get different ones.
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "mirvel-new-device-XXXXXX").string();
    if (ec) return false;
    if (!::mkdtemp(pattern.data())) {
      // errno is read straight after the failed call, before another library call can change it.
      ec = std::error_code(errno, std::generic_category());
      return false;
    }
    path = pattern;
    return true;
  }
  // Runs on early returns too, so a start that fails halfway still cleans up. A removal that fails
  // is passed over, as a destructor has no one to tell.
  ~NewDeviceFolder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

// A persona without the map right (a guest) never sees the map: its
// start-up ends when the start scene has gone.
bool StartUpFinished(World& world) {
  // The scene is looked for first: while it is loaded the start-up counts as unfinished, whatever
  // the UI state says.
  if (world.GetSceneByName("Splashscreen")) return false;
  // Asked on every frame of the start-up, so it first checks that the status object exists; until
  // it does, the answer is simply "not yet".
  General::AppStatus* status = General::AppStatus::isInstantiated() ? General::AppStatus::Instance() : nullptr;
  if (!status) return false;
  return status->appUIState() == General::AppStatus::AppUIState::map ||
         !Data::UserManager::CurrentPersona()->Can(Data::Access::Map);
}

std::filesystem::path DefaultProjectFile() {
  return std::filesystem::path(MIRVEL_RESOURCES_DIR) / "projects" / "CityTour.json";
}

std::filesystem::path DefaultScenarioFile() {
  return std::filesystem::path(MIRVEL_RESOURCES_DIR) / "scenarios" / "CityTour.json";
}

// The highest of the exit codes. RunFolder takes the maximum over its runs, so a failed walk
// outranks a start error (1) or a bad file (2), and CaseOf uses it to tell a failed test from an
// error.
constexpr int kExitScenarioFailed = 3;

// The match is exact, case included, and any other name gives a null pointer. A new persona needs
// a line here besides its class before a scenario's device can start as one.
std::shared_ptr<Data::Persona> PersonaNamed(const std::string& name) {
  if (name == "Traveller") return std::make_shared<Data::Traveller>();
  if (name == "Guest") return std::make_shared<Data::Guest>();
  if (name == "Guide") return std::make_shared<Data::Guide>();
  if (name == "Creator") return std::make_shared<Data::Creator>();
  return nullptr;
}

// A folder the device can keep its data in: made if needed, and writable.
bool UsableDataFolder(const std::filesystem::path& folder, std::string& why) {
  // An existing folder is no error for create_directories, so a kept data folder from an earlier
  // run passes here.
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    why = ec.message();
    return false;
  }
  // Writing a real file is the test, since permission bits alone do not tell about a read-only or
  // full disk.
  const auto probe = folder / ".mirvel-write-test";
  {
    // The inner block closes the stream before the probe is removed. A file that could not be
    // opened leaves the stream failed, so the write below fails as well and one test covers both.
    std::ofstream test(probe, std::ios::binary | std::ios::trunc);
    if (!(test << "ok")) {
      why = "not writable";
      return false;
    }
  }
  std::filesystem::remove(probe, ec);
  return true;
}

// One simulated phone of the run.
struct DeviceRun {
  std::string name;  // empty when the run has one device
  // Empty leaves the world's persona as it is; a name is turned into one by PersonaNamed once the
  // world exists.
  std::string persona;
  std::filesystem::path projectFile;
  // Comes from the scenario's device, from --data, or from newFolder; RunScenario settles it
  // before the world is made.
  std::filesystem::path dataFolder;
  // Unset means that neither the command line nor the project names a database, and the app then
  // starts with its built-in tour.
  std::optional<std::filesystem::path> databaseFile;
  // Unset puts the visitor at the map start point of the project's settings.
  std::optional<Platform::Device::PathPoint> position;
  std::shared_ptr<General::ProjectConfiguration> settings;
  // Declared before the world on purpose: members are destroyed in reverse order, so the world is
  // gone before the folder it writes to is removed.
  NewDeviceFolder newFolder;
  std::unique_ptr<World> world;
  // The tokens come after the world, so they are destroyed before it. RunScenario removes both by
  // hand before it quits the world.
  Engine::EventToken transcriptToken;
  Engine::EventToken stateToken;
};

// The tour database a device starts with: --database, else the project's
// own (its name beside the project file or among the built-in databases),
// else the built-in one (none here).
// Why a file that would not open cannot be read, for the message.
std::string UnreadableWhy(const std::filesystem::path& file) {
  // The error code overload keeps a bad path from throwing, so the caller can still print its own
  // message with the reason.
  std::error_code ec;
  const auto status = std::filesystem::status(file, ec);
  if (!std::filesystem::exists(status)) return "no such file";
  if (std::filesystem::is_directory(status)) return "it is a folder";
  if (!std::filesystem::is_regular_file(status)) return "not a regular file";
  // Reached by elimination: the callers ask only after a read has failed, so a regular file that
  // does exist must have refused to be read.
  return "not readable (permissions)";
}

// Fills device.databaseFile, or leaves it unset and still returns true when no database is named.
// It needs the project's settings loaded, unless --database is given. False means the message has
// been written already.
bool ChooseDatabase(const RunOptions& options, DeviceRun& device, std::ostream& err) {
  if (!options.databaseFile.empty()) {
    // Taken as given, without a look at the disk: the callers read the file themselves and say why
    // when they cannot.
    device.databaseFile = options.databaseFile;
  } else if (device.settings->varevedodosDatabase.IsSet()) {
    const std::string& name = device.settings->varevedodosDatabase.name;
    // The name is joined to two folders below. Joining an absolute path would drop the folder
    // altogether, and one with ".." would leave it, so a name that is not plain is refused.
    const bool plain = Platform::Storage::IsPlainFileName(name);
    if (!plain) {
      err << "mirvel: " << device.projectFile.string() << ": the database setting \"" << name
          << "\" is a path; it takes a plain file name (such as \"MyTour.json\"), looked up beside the project "
             "file and then among the built-in databases; give another file with --database\n";
      return false;
    }
    // The order decides which file wins: beside the project before built-in, and the name as
    // written before the name with ".json". For "MyTour" beside a project that is MyTour, then
    // MyTour.json, then the same two among the built-in databases.
    const std::filesystem::path candidates[] = {
        device.projectFile.parent_path() / name, device.projectFile.parent_path() / (name + ".json"),
        std::filesystem::path(MIRVEL_RESOURCES_DIR) / "database" / name,
        std::filesystem::path(MIRVEL_RESOURCES_DIR) / "database" / (name + ".json")};
    for (const auto& c : candidates)
      if (std::filesystem::is_regular_file(c)) {
        device.databaseFile = c;
        break;
      }
    // A named database that is not found stops the run. Going on would walk the built-in tour in
    // place of the project's own.
    if (!device.databaseFile) {
      err << "mirvel: " << device.projectFile.string() << ": the project's database \"" << name
          << "\" is neither beside the project file nor among the built-in databases\n";
      return false;
    }
  }
  return true;
}

// Where the tour's own media lie: --content, else beside its database, else
// beside its project.
std::filesystem::path ContentFolderOf(const RunOptions& options, const DeviceRun& device) {
  // ChooseDatabase has to run first, since the database's folder comes before the project's in the
  // choice.
  if (!options.contentFolder.empty()) return options.contentFolder;
  const std::filesystem::path beside =
      device.databaseFile ? device.databaseFile->parent_path() : device.projectFile.parent_path();
  // A bare file name has an empty parent: "tour.json" gives "", which is turned into "." so that
  // the media paths are looked up in the current folder.
  return beside.empty() ? std::filesystem::path(".") : beside;
}

// The tour database's findings: the chosen file, else the built-in one, with
// the content folder the app would use. False with `why` when it cannot be
// checked at all.
bool CheckDatabaseOf(const RunOptions& options, const DeviceRun& device, std::vector<TourFinding>& findings,
                     std::string& why) {
  // An unset database is checked as the built-in one, while its content folder is then the
  // project's, the same pairing RunScenario gives the app.
  const std::filesystem::path file = device.databaseFile.value_or(
      std::filesystem::path(MIRVEL_RESOURCES_DIR) / "database" / "varevedodosDatabase.json");
  std::error_code ec;
  const std::optional<std::string> text = std::filesystem::is_regular_file(file, ec) ? ReadText(file) : std::nullopt;
  if (!text) {
    why = file.string() + ": cannot read the tour database: " + UnreadableWhy(file);
    return false;
  }
  TourCheckContext context;
  // The settings are dereferenced here, so the caller must have made them, even if the project
  // file loaded with errors.
  context.settings = *device.settings;
  context.contentFolder = ContentFolderOf(options, device);
  context.resourcesDir = MIRVEL_RESOURCES_DIR;
  const DatabaseCheck checked = CheckDatabaseText(*text, file.string(), context, findings);
  // Findings gathered before the text proved unusable stay in the list; CheckCommand still prints
  // them.
  if (!checked.unusable.empty()) {
    why = file.string() + ": " + checked.unusable;
    return false;
  }
  return true;
}

// Before a walk: the tour's findings as warnings, each line once however
// many devices share the tour.
void WarnOfTourFindings(const RunOptions& options, const DeviceRun& device, std::set<std::string>& said,
                        std::ostream& err) {
  // The caller keeps `said` across its devices. Two phones on one project give the same lines, and
  // the second insert of a line reports it as known, so it is printed once.
  std::vector<TourFinding> findings;
  if (const std::optional<std::string> text = ReadText(device.projectFile)) {
    // The project is read a second time, into settings that are thrown away. Only the findings are
    // wanted, and the device's loaded settings stay untouched.
    General::ProjectConfiguration scratch;
    CheckProjectText(*text, device.projectFile.string(), scratch, findings);
  }
  std::string why;
  // The result and the reason are dropped: warnings do not stop a walk. A chosen database that
  // cannot be read is reported by RunScenario right after this, with an exit code.
  CheckDatabaseOf(options, device, findings, why);
  for (const TourFinding& finding : findings)
    if (said.insert(finding.Text()).second) err << "mirvel: warning: " << finding.Text() << "\n";
}

// `mirvel check`: the findings on standard output, a count last.
int CheckCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // The options of a run are reused so that ChooseDatabase and ContentFolderOf find the same files
  // for a check as for a walk.
  RunOptions options;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      out << kUsage;
      return 0;
    }
    if (a != "--project" && a != "--database" && a != "--content") {
      const std::string near = NearestName(a, {"--project", "--database", "--content", "--help"});
      err << "mirvel: check: unknown option \"" << a << "\""
          << (near.empty() ? "" : "; did you mean \"" + near + "\"?") << "\n";
      return 2;
    }
    if (i + 1 >= args.size()) {
      err << "mirvel: " << a << " needs a value\n";
      return 2;
    }
    // Moves past the value, so the next round starts at the next option. When an option is given
    // twice the later value stands.
    const std::string& v = args[++i];
    if (a == "--project") options.projectFile = v;
    if (a == "--database") options.databaseFile = v;
    if (a == "--content") {
      std::error_code ec;
      if (!std::filesystem::is_directory(v, ec)) {
        err << "mirvel: --content takes a folder of the tour's media, and " << v << " is none\n";
        return 2;
      }
      options.contentFolder = v;
    }
  }
  // Unlike run, check has no default project: a result for the bundled sample could be mistaken
  // for one about the caller's tour.
  if (options.projectFile.empty()) {
    err << "mirvel: check needs the project file: mirvel check --project F [--database F] [--content DIR]\n";
    return 2;
  }
  // Serves only to carry the paths and settings to the shared helpers; no world is made for a
  // check.
  DeviceRun device;
  device.projectFile = options.projectFile;
  device.settings = std::make_shared<General::ProjectConfiguration>();
  std::error_code ec;
  const std::optional<std::string> text =
      std::filesystem::is_regular_file(device.projectFile, ec) ? ReadText(device.projectFile) : std::nullopt;
  if (!text) {
    err << "mirvel: " << options.projectFile << ": cannot read the project file: " << UnreadableWhy(device.projectFile)
        << "\n";
    return 2;
  }
  std::vector<TourFinding> findings;
  const General::LoadResult loaded = CheckProjectText(*text, options.projectFile, *device.settings, findings);
  // With broken JSON there is no tour to have findings about, so the lines go to the error stream
  // and the exit code is 2 rather than 1.
  if (loaded == General::LoadResult::MalformedJson) {
    for (const TourFinding& f : findings) err << "mirvel: " << f.Text() << "\n";
    return 2;
  }
  // Without its settings the project names no database; a given one is still checked.
  if (loaded == General::LoadResult::Success || !options.databaseFile.empty()) {
    std::ostringstream chooseErr;
    if (!ChooseDatabase(options, device, chooseErr)) {
      err << chooseErr.str();
      return 2;
    }
    std::string why;
    // The project's own findings are still printed when the database cannot be checked, so one bad
    // file does not hide what is known about the other.
    if (!CheckDatabaseOf(options, device, findings, why)) {
      for (const TourFinding& f : findings) out << f.Text() << "\n";
      err << "mirvel: " << why << "\n";
      return 2;
    }
  }
  for (const TourFinding& f : findings) out << f.Text() << "\n";
  // Gives "no findings", "1 finding" or "3 findings".
  out << (findings.empty() ? std::string("no findings") : std::to_string(findings.size()) + (findings.size() == 1 ? " finding" : " findings"))
      << "\n";
  return findings.empty() ? 0 : 1;
}

// The cloud folder the run's devices share: --cloud, else a new one; the
// scenario's accounts are set up in it before any device starts.
bool PrepareCloud(const RunOptions& options, const Scenario& scenario, NewDeviceFolder& fresh,
                  std::filesystem::path& folder, std::ostream& err) {
  // Files are put in first, then accounts, and the first failure ends it, leaving what was already
  // written. A new folder belongs to `fresh`, which the caller keeps for the length of the run.
  std::error_code ec;
  if (!options.cloudFolder.empty()) {
    folder = options.cloudFolder;
    std::filesystem::create_directories(folder, ec);
  } else if (fresh.Make(ec)) {
    folder = fresh.path;
  }
  // One test for both ways: the error code comes either from making the given folder or from Make,
  // and in the second case the folder is still empty.
  if (ec || folder.empty()) {
    err << "mirvel: cannot use the cloud folder " << folder.string() << ": " << ec.message() << "\n";
    return false;
  }
  for (const auto& [path, file] : scenario.cloudFiles) {
    const std::optional<std::string> bytes = ReadText(file);
    // A local file that cannot be read is turned into the same kind of error as a failed upload,
    // so one message below covers both.
    const Platform::Cloud::CloudError put =
        bytes ? Platform::Cloud::FolderCloudBackend::PutFile(folder, path, *bytes)
              : Platform::Cloud::CloudError::Make(Platform::Cloud::CloudErrorCode::Io, "cannot read " + file.string());
    if (!put.Ok()) {
      err << "mirvel: cannot put " << path << " in the cloud: " << put.message << "\n";
      return false;
    }
  }
  for (const auto& [email, password] : scenario.cloudAccounts) {
    const Platform::Cloud::CloudError made = Platform::Cloud::FolderCloudBackend::CreateAccount(folder, email, password);
    if (!made.Ok()) {
      err << "mirvel: cannot set up the cloud account " << email << ": " << made.message << "\n";
      return false;
    }
  }
  return true;
}

// Whether a step uses the developer tools, which only debug builds place.
bool NeedsDeveloperTools(const Scenario& scenario) {
  // The start-up steps are looked at as well as the main ones: a single such step in either list
  // makes the whole scenario one to skip.
  auto uses = [](const std::vector<ScenarioStep>& steps) {
    return std::any_of(steps.begin(), steps.end(), [](const ScenarioStep& s) {
      return std::holds_alternative<ScenarioActs::DeveloperTool>(s.action);
    });
  };
  return uses(scenario.startUp) || uses(scenario.steps);
}

// What a folder run or a report needs of one scenario's run beyond its exit code.
struct ScenarioRunReport {
  std::filesystem::path keepIn;  // --out: the scenario's own folder; empty: nothing kept
  bool skipped = false;          // out: this build cannot walk it
};

// --out: the run's data folders, copied before the new ones are removed.
void KeepDataFolders(const std::vector<std::unique_ptr<DeviceRun>>& devices, const std::filesystem::path& keepIn,
                     std::ostream& err) {
  // The folder name is the device's. In a run of one unnamed device it is empty, and the files
  // land in "data" itself.
  for (const auto& d : devices) {
    const std::filesystem::path to = keepIn / "data" / d->name;
    std::error_code ec;
    // Trouble here costs a message and no more; the exit code of the walk stands, and the next
    // device is still tried.
    std::filesystem::create_directories(to, ec);
    if (!ec)
      std::filesystem::copy(d->dataFolder, to,
                            std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                            ec);
    if (ec) err << "mirvel: cannot keep the data folder in " << to.string() << ": " << ec.message() << "\n";
  }
}

// Returns 0 for a walk that passed or was skipped, 1 when the app or its surroundings could not be
// set up, 2 for a mistake in the arguments or the scenario, and 3 for a failed or unreached walk.
// `report` may be null. Setting up happens in two loops: the first builds all the worlds, the
// second loads their start scenes, so no device starts before the others exist.
int RunScenario(const RunOptions& options, const std::filesystem::path& scenarioFile, std::ostream& out,
                std::ostream& err, ScenarioRunReport* report = nullptr) {
  const auto wallStart = std::chrono::steady_clock::now();
  // A scenario that cannot be read is the caller's mistake: said before the app starts.
  Scenario scenario;
  std::string scenarioError;
  if (LoadScenarioFile(scenarioFile, scenario, scenarioError) != ScenarioLoadResult::Success) {
    err << "mirvel: " << scenarioError << "\n";
    return 2;
  }
  if (NeedsDeveloperTools(scenario) && !General::Logger::CompiledBuildFlags().debugBuild) {
    // Not a failure of the walk: this build has no such tools to use.
    out << "mirvel: scenario \"" << scenario.name
        << "\" skipped: it uses the developer tools, which only a debug build has (cmake --preset dev)\n";
    if (report) report->skipped = true;
    return 0;
  }
  // Means that the scenario declares its devices, which is also true when it declares just one.
  // Such a run takes its data folders from the declarations, and gets the loopback peer network
  // unless the peer options are used.
  const bool several = !scenario.devices.empty();
  if (several && !options.dataFolder.empty()) {
    err << "mirvel: --data is for a run of one device; the scenario \"" << scenario.name
        << "\" gives each of its devices a data folder (\"data\") or a new one\n";
    return 2;
  }
  // Used for the unnamed device with an empty path and for declared devices with their own, so one
  // order of choice holds for both.
  auto projectOf = [&](const std::filesystem::path& own) {
    // Given on the command line, else the one the device or the scenario is made for.
    if (!options.projectFile.empty()) return std::filesystem::path(options.projectFile);
    if (!own.empty()) return own;
    if (!scenario.project.empty()) return scenario.project;
    return DefaultProjectFile();
  };
  std::vector<std::unique_ptr<DeviceRun>> devices;
  if (!several) {
    auto d = std::make_unique<DeviceRun>();
    d->projectFile = projectOf({});
    devices.push_back(std::move(d));
  }
  for (const ScenarioDevice& declared : scenario.devices) {
    auto d = std::make_unique<DeviceRun>();
    d->name = declared.name;
    d->persona = declared.persona;
    d->projectFile = projectOf(declared.project);
    d->position = declared.position;
    // Empty when the scenario names no folder; the loop that builds the worlds then makes a new
    // one.
    d->dataFolder = declared.data;
    devices.push_back(std::move(d));
  }
  // Counts devices rather than asking `several`, so a scenario that declares a single device can
  // still join a group over the network.
  if (options.network.Used() && devices.size() != 1) {
    err << "mirvel: the peer options are for a run of one device; the scenario \"" << scenario.name << "\" has "
        << devices.size() << "\n";
    return 2;
  }
  // Other processes wait on these lines.
  if (options.network.Used()) out << std::unitbuf;
  // The in-process network stands in only where declared devices are to meet each other and no
  // real network is asked for. Null otherwise, and the code below tests for that.
  auto peers = several && !options.network.Used() ? Platform::Peer::LoopbackPeerNetwork::Create() : nullptr;
  // Held at this level so that a new cloud folder lasts until every device has finished with it.
  NewDeviceFolder newCloud;
  std::filesystem::path cloudFolder;
  if (!PrepareCloud(options, scenario, newCloud, cloudFolder, err)) return 1;
  // A simulated run reaches no CMS: its phones share one embedded table of share codes.
  auto tourShares = std::make_shared<Data::TourShareTable>();
  Data::CloudDeployment deployment;
  if (!options.deploymentFile.empty()) {
    std::string why;
    std::optional<Data::CloudDeployment> read = Data::CloudDeployment::Read(options.deploymentFile, why);
    if (!read) {
      err << "mirvel: " << why << "\n";
      return 1;
    }
    deployment = std::move(*read);
  }
  // Shared by the devices of the loop below, so a tour used by several phones is warned about
  // once.
  std::set<std::string> saidFindings;
  for (auto& d : devices) {
    d->settings = std::make_shared<General::ProjectConfiguration>();
    std::vector<General::ConfigIssue> issues;
    const General::LoadResult loaded =
        General::ProjectConfigurationLoader::LoadFromFile(d->projectFile, *d->settings, issues);
    // The warnings come with their lines among the tour's findings below.
    for (const auto& issue : issues)
      if (issue.severity == General::ConfigIssue::Severity::Error) err << issue.text << "\n";
    // Any result but success ends the run here, after the error lines have been printed.
    if (loaded != General::LoadResult::Success) return 1;
    if (!ChooseDatabase(options, *d, err)) return 1;
    if (!options.quiet) WarnOfTourFindings(options, *d, saidFindings, err);
    if (d->databaseFile) {
      // A folder opens as an empty stream: only a file is a database.
      std::error_code fileError;
      std::optional<std::string> text =
          std::filesystem::is_regular_file(*d->databaseFile, fileError) ? ReadText(*d->databaseFile) : std::nullopt;
      if (!text) {
        err << "mirvel: " << d->databaseFile->string() << ": cannot read the tour database: "
            << UnreadableWhy(*d->databaseFile) << "\n";
        return 1;
      }
      // Parsed here only to judge it; the scenes get the file itself. A scenario that expects a
      // database error goes on with the broken file, so that it can see how the app takes it.
      const Data::DatabaseParseResult parsed = Data::DatabaseJson::Parse(*text);
      if (parsed.status != Data::DatabaseParseStatus::Success && !scenario.expectDatabaseError) {
        err << "mirvel: " << d->databaseFile->string() << ": the tour database does not load: " << parsed.message
            << "\n";
        return 1;
      }
    }
    std::error_code ec;
    // A run never reuses the per-user folder unasked: a second identical
    // run must start where the first did.
    const bool fresh = several ? d->dataFolder.empty() : options.dataFolder.empty();
    if (!several && !options.dataFolder.empty()) d->dataFolder = options.dataFolder;
    if (fresh) {
      if (!d->newFolder.Make(ec)) {
        err << "mirvel: cannot make a data folder for the new device: " << ec.message() << "\n";
        return 1;
      }
      // A non-empty newFolder.path is also what marks the device as new in the lines printed
      // before the walk.
      d->dataFolder = d->newFolder.path;
    }
    std::string why;
    // Checked before the world is made, because the preferences store and the world are both given
    // this folder.
    if (!UsableDataFolder(d->dataFolder, why)) {
      err << "mirvel: cannot use the data folder " << d->dataFolder.string() << ": " << why << "\n";
      return 1;
    }
    Engine::WorldOptions wo;
    // Declared devices bear their own names in the engine; the unnamed one is called "mirvel".
    wo.name = d->name.empty() ? "mirvel" : d->name;
    wo.dataFolder = d->dataFolder;
    // Virtual time runs far faster than the disk: file reads must take no
    // virtual time, so every run of the same tour gives the same transcript.
    wo.settleWorkersEachFrame = true;
    wo.preferencesStore = std::make_unique<Platform::Storage::JsonPreferencesStore>(d->dataFolder);
    d->world = std::make_unique<World>(std::move(wo));
    World& world = *d->world;
    // The services are set on the world before its scenes are registered and loaded. Cloud folder,
    // share table and deployment are the same for each device; the CMS files go into the device's
    // own data folder.
    Platform::Cloud::CloudServices::Of(world).SetSharedFolder(cloudFolder);
    Data::EmbeddedTourShares::Of(world).table = tourShares;
    Data::EmbeddedCmsFiles::Of(world).folder = d->dataFolder / "CmsFiles";
    Data::CloudDeployment::Of(world) = deployment;
    world.GetLog().SetEcho(!options.quiet);
    // The devices of one run share one cloud-anchor store: the first's folder.
    if (several) {
      Platform::AR::ICloudAnchorService::Register(
          world, std::make_shared<Platform::AR::FolderCloudAnchorService>(world, devices.front()->dataFolder / "CloudAnchors"));
      // Each phone's localisation is off its own way.
      Platform::AR::EarthSimulation::Of(world).seed = static_cast<std::uint32_t>(&d - &devices.front()) + 1;
    }
    AppSceneOptions sceneOptions = DefaultSceneOptions();
    sceneOptions.databaseFile = d->databaseFile;
    sceneOptions.contentDir = ContentFolderOf(options, *d);
    RegisterScenes(world, sceneOptions);
    // The project's theme lies beside its file; without one the app runs
    // unthemed. Its issues reach the log, echoed unless quiet.
    std::vector<General::ConfigIssue> themeIssues;
    {
      // The theme is loaded with this world as the current one. The small block ends that scope
      // before the longer one for the rest of the loop begins.
      World::Scope themeScope(world);
      UI::ThemeAssets::Of(world).LoadBesideProject(d->projectFile, *d->settings, themeIssues);
    }
    world.Service<General::ActiveProjectConfiguration>().Publish(d->settings);
    World::Scope scope(world);
    // The simulated visitor allows what the app asks; the device is online.
    Platform::Permissions::SimulatedPermissions::Of(world).defaultChoice =
        Platform::Permissions::SimulatedPermissions::Choice::Allow;
    ConnectSimulatedInternet(world);
    // The visitor stands at the device's place, else the tour's map start point.
    auto degrees = [](const std::string& text) {
      // from_chars reads a point as the decimal sign under any locale. An empty text, or one that
      // does not start with a number, leaves 0: "52.5" gives 52.5, but " 52.5" with a leading
      // space gives 0.
      double value = 0;
      std::from_chars(text.data(), text.data() + text.size(), value);
      return value;
    };
    const Platform::Device::PathPoint at = d->position.value_or(Platform::Device::PathPoint{
        degrees(d->settings->mapStartingLat), degrees(d->settings->mapStartingLon)});
    Platform::Device::SimulatedLocation::Of(world).SetPosition(at.latitude, at.longitude);
    // As a saved login would restore it, until logins exist.
    if (!d->persona.empty()) Data::UserManager::SetCurrentPersona(PersonaNamed(d->persona));
    // Attached under the device's name, which is also how setInRange picks the device later on.
    if (peers) peers->Attach(world, d->name);
    if (options.network.Used()) AttachNetworkTransport(world, options.network, *d->settings, d->name);
  }

  for (const auto& d : devices) {
    const bool fresh = !d->newFolder.path.empty();
    out << "mirvel: " << (d->name.empty() ? "" : "device \"" + d->name + "\": ") << "project \""
        << d->settings->projectName << "\"" << (d->persona.empty() ? "" : " as " + d->persona) << " on a "
        << (fresh ? "new " : "") << "simulated device"
        << (fresh ? " (a new data folder, removed after the run)" : " (data folder " + d->dataFolder.string() + ")")
        << "\n";
  }
  out << "mirvel: scenario \"" << scenario.name << "\" (" << scenario.startUp.size() << " start-up steps, "
      << scenario.steps.size() << " steps" << (several ? ", " + std::to_string(devices.size()) + " devices" : "")
      << ")\n";
  // The first device's clock times the whole run. That works because every device is stepped by
  // the same dt, once per frame.
  const World& clock = *devices.front()->world;
  auto stamp = [&clock] {
    // Formatted in a stream of its own, so the fixed notation does not stay behind in `out`. At
    // 1.5 s it gives "[   1.50 s] ", the number padded to seven places so the lines stay aligned.
    std::ostringstream t;
    t << "[" << std::fixed << std::setprecision(2) << std::setw(7) << clock.GetClock().Time() << " s] ";
    return t.str();
  };
  // On a terminal the progress line is redrawn in place and cleared before
  // each transcript line; elsewhere (pipes, logs) it is a plain line every 5 s.
  // The progress line goes to the error stream: the transcript stays clean.
  const bool terminal = &err == &std::cerr && ::isatty(STDERR_FILENO);
  // True while an unfinished progress line stands on the terminal. The frame callback sets it, and
  // the transcript writer wipes that line and clears it, or the two texts would run into each
  // other.
  bool progressShown = false;
  for (auto& d : devices) {
    World& world = *d->world;
    World::Scope scope(world);
    // Empty for an unnamed device; otherwise it tells whose line it is in the mixed transcript of
    // several.
    const std::string prefix = d->name.empty() ? "" : "[" + d->name + "] ";
    ScreenPictureSettings& pictures = ScreenPictureSettings::Of(world);
    pictures.folder = options.screenPictures.folder;
    // Keeps pictures in one folder apart: with a run prefix "Walk-" and a device "A", names begin
    // with "Walk-A-".
    pictures.prefix = options.screenPictures.prefix + (d->name.empty() ? "" : d->name + "-");
    // The prefix is captured by value because it ends with this pass of the loop. The rest is
    // captured by reference and lives as long as RunScenario, so the token has to be removed
    // before the function ends.
    d->transcriptToken = Transcript::Of(world).OnLine.Subscribe([&, prefix](const std::string& line) {
      if (progressShown) err << "\r\033[K";
      progressShown = false;
      out << stamp() << prefix << line << "\n";
    });
    // In the transcript, so scenarios can expect these lines too.
    if (General::AppStatus* status = General::AppStatus::Instance())
      d->stateToken = status->OnAppUIStateUpdated.Subscribe(
          [&world](General::AppStatus::AppUIState, General::AppStatus::AppUIState n) {
            Transcript::Of(world).Write(std::string("ui state: ") + UIStateText(n));
          });
    // Loaded after both subscriptions, so lines and state changes that come while the scene loads
    // are in the transcript too.
    if (!world.LoadScene("Splashscreen", Engine::LoadSceneMode::Single)) {
      err << "mirvel: the start scene could not be loaded\n";
      return 1;
    }
  }
  // The slots hold plain pointers: the worlds stay owned by `devices` and must not be reset while
  // the runner is in use.
  std::vector<ScenarioDeviceSlot> slots;
  for (auto& d : devices) slots.push_back({d->name, d->world.get()});
  // Opens a scope per device, since the status and the persona that StartUpFinished reads belong
  // to the current world.
  auto allStarted = [&devices] {
    return std::all_of(devices.begin(), devices.end(), [](const auto& d) {
      World::Scope scope(*d->world);
      return StartUpFinished(*d->world);
    });
  };
  const double dt = 1.0 / options.framesPerSecond;
  ScenarioRunOptions runOptions;
  runOptions.frameSeconds = dt;
  // Rounded to the nearest frame: 10 s at 60 frames a second are 600 frames, and 0.25 s at 30 are
  // 7.5, which becomes 8.
  const auto totalFrames = static_cast<long>(options.seconds * options.framesPerSecond + 0.5);
  // The start-up steps are held to the same frame budget as the wait for the map that follows
  // them; it is one budget, not two.
  runOptions.lastFrame = totalFrames;
  // Starts below zero so that second 0 counts as not yet shown.
  long lastShown = -1;
  RealTimePacer pacer;
  runOptions.onFrame = [&] {
    // With other processes taking part, the frames are held to real time; a run without them goes
    // as fast as it can.
    if (options.network.Used()) pacer.Wait(dt);
    const long second = static_cast<long>(clock.GetClock().UnscaledTime());
    // At most one line for a second of virtual time, however many frames it has. Off a terminal
    // the second must also divide by 5, which gives lines at 5, 10, 15 and so on.
    if (options.quiet || second == lastShown || !(terminal || second % 5 == 0)) return;
    lastShown = second;
    // Only a run writing straight to the standard error stream gets the redrawn line. Through
    // RunKept the stream is a tee, so a run with --junit or --out gets the plain lines even on a
    // terminal.
    if (terminal) {
      progressShown = true;
      err << "\r\033[K[" << std::setw(5) << second << " s] frame " << clock.GetClock().FrameCount() << std::flush;
    } else if (second > 0) {
      err << stamp() << "running, frame " << clock.GetClock().FrameCount() << "\n";
    }
  };
  runOptions.afterStep = [&options](World& world, const std::string& where, bool failed) {
    PictureAfterStep(world, options.screenPictures, where, failed);
  };
  if (peers)
    runOptions.setInRange = [peers](const std::string& device, bool inRange) { peers->SetInRange(device, inRange); };
  // Drives the start-up steps and the main steps with the same settings. The frames between the
  // two are stepped by hand below.
  ScenarioRunner runner(slots, runOptions);
  ScenarioOutcome outcome = runner.Run(scenario.startUp);
  // Steps that passed do not mean the app has started, so that is asked separately. The loop below
  // counts from the clock's present frame: if the steps took 200 of 600 frames, 400 are left for
  // reaching the map.
  bool reachedMap = outcome.result == ScenarioResult::Passed && allStarted();
  // The start-up goes on until every device shows its map, within the budget.
  for (long f = static_cast<long>(clock.GetClock().FrameCount());
       outcome.result == ScenarioResult::Passed && !reachedMap && f < totalFrames; ++f) {
    // Each round steps every device once, under its own scope, so their clocks stay level.
    for (auto& d : devices) {
      World::Scope scope(*d->world);
      d->world->Step(dt);
    }
    // The runner is not at work in this loop, so pacing and progress have to be called for here.
    runOptions.onFrame();
    reachedMap = allStarted();
  }
  if (!options.quiet && progressShown) err << "\r\033[K";
  // The --seconds budget covers the start-up alone; without this the main steps would be cut off
  // at the same frame.
  runner.SetFrameLimit(-1);
  int code = 0;
  // Lines about the run as a whole go through the first device's transcript, so they are stamped
  // like the others and scenarios' reports show them in order.
  auto writeFirst = [&](const std::string& line) {
    World::Scope scope(*devices.front()->world);
    Transcript::Of(*devices.front()->world).Write(line);
  };
  // Three ways out of the start-up: map reached, and the steps run; steps passed but no map, and
  // the run fails by time; or a start-up step failed, and the main steps are passed over.
  if (outcome.result == ScenarioResult::Passed && reachedMap) {
    writeFirst("start-up finished: map shown, splash gone");
    outcome = runner.Run(scenario.steps);
  } else if (outcome.result == ScenarioResult::Passed) {
    std::ostringstream line;
    line << "start-up not finished within " << options.seconds << " s: the scenario's steps did not run";
    writeFirst(line.str());
    // A scenario that did not run checked nothing, so it has not passed.
    err << "mirvel: scenario \"" << scenario.name << "\": the start-up did not reach the map"
        << (several ? " on every device" : "") << " within " << options.seconds
        << " s, so its steps did not run; give more with --seconds\n";
    code = kExitScenarioFailed;
  }
  // Covers a failed start-up step as well as a failed main step, since `outcome` holds whichever
  // ran last.
  if (outcome.result == ScenarioResult::Failed) {
    err << "mirvel: scenario \"" << scenario.name << "\" " << outcome.Message() << "\n";
    code = kExitScenarioFailed;
  } else if (reachedMap) {
    writeFirst("scenario \"" + scenario.name + "\" done: every expectation held");
  }
  // The subscriptions are removed before Quit, so what a world writes while it shuts down does not
  // reach the printed transcript.
  for (auto& d : devices) {
    World::Scope scope(*d->world);
    d->transcriptToken.Remove();
    d->stateToken.Remove();
    d->world->Quit();
  }
  // Taken after the worlds have quit, so the time includes loading and shutting down as well as
  // the walk.
  const double wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  const double virtualSeconds = clock.GetClock().UnscaledTime();
  out << "mirvel: ran " << clock.GetClock().FrameCount() << " frames (" << virtualSeconds << " s of virtual time)\n";
  // On the error stream, and like the progress line not when quiet: the
  // transcript stays the same from run to run.
  if (wallSeconds > 0 && !options.quiet)
    err << "mirvel: " << std::fixed << std::setprecision(0) << virtualSeconds / wallSeconds << "x real time ("
        << std::setprecision(1) << wallSeconds << " s)\n" << std::defaultfloat << std::setprecision(6);
  // Worlds go before the peer network and the data folders they use.
  for (auto& d : devices) d->world.reset();
  // The worlds are gone by now, so their last writes are in the copy, and the new folders still
  // exist until `devices` is destroyed on return. A run that returned earlier keeps no data
  // folder.
  if (report && !report->keepIn.empty()) KeepDataFolders(devices, report->keepIn, err);
  return code;
}

// A stream buffer writing to two others: a run's output shown as it comes
// and kept for its report.
class TeeBuffer : public std::streambuf {
 public:
  // Neither buffer is owned; both must outlive this one. It sets up no buffer of its own, so text
  // passes through at once and the two targets see it in the same order.
  TeeBuffer(std::streambuf* shown, std::streambuf* kept) : shown_(shown), kept_(kept) {}

 protected:
  int overflow(int c) override {
    // An end-of-file value means there is no character to write; the stream rules ask for some
    // other value as the sign of success.
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    shown_->sputc(static_cast<char>(c));
    kept_->sputc(static_cast<char>(c));
    return c;
  }
  // Whole pieces of text take this way rather than going character by character. It reports n as
  // written whatever the two targets answer.
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    shown_->sputn(s, n);
    kept_->sputn(s, n);
    return n;
  }
  // Flushes the shown side alone: the kept side is a string here, with nothing waiting to be
  // written.
  int sync() override { return shown_->pubsync(); }

 private:
  std::streambuf* shown_;
  std::streambuf* kept_;
};

// Whether a file of a scenario folder is a scenario: named so (".walk.json")
// or a JSON object with "steps". A file that is not JSON at all counts: a
// scenario with a syntax error must fail, not vanish from the run.
bool IsScenarioFile(const std::filesystem::path& file) {
  const std::string name = file.filename().string();
  const std::string named = ".walk.json";
  // "Tour.walk.json" has 14 characters and the ending 10, so the comparison starts at 4. The name
  // must be longer than the ending; a file called just ".walk.json" is judged by its content.
  if (name.size() > named.size() && name.compare(name.size() - named.size(), named.size(), named) == 0) return true;
  const std::optional<std::string> text = ReadText(file);
  // A file that cannot be read or is nested too deeply counts as a scenario, so that its run
  // reports the trouble. The nesting is measured on the text, before the parser works through it.
  if (!text || !Engine::JsonNestingWithin(*text)) return true;
  // The last argument turns exceptions off; broken JSON comes back as a discarded value, tested
  // next.
  const nlohmann::json root = nlohmann::json::parse(*text, nullptr, false);
  if (root.is_discarded()) return true;
  return root.is_object() && root.contains("steps");
}

// One scenario's run as a report sees it.
struct KeptRun {
  std::filesystem::path file;
  // The exit code RunScenario gave. It is 0 for a skipped scenario too, so `skipped` has to be
  // asked first.
  int code = 0;
  bool skipped = false;
  double seconds = 0;
  // The complete text of both streams, from which the report takes its failure message and
  // details.
  std::string out, err;
};

// Runs one scenario, its output shown (`live`) or only kept, and with --out
// keeps its transcript, screenshots folder and data folder in OUT/NAME/.
KeptRun RunKept(const RunOptions& options, const std::filesystem::path& file, std::ostream& out, std::ostream& err,
                bool live) {
  KeptRun kept;
  kept.file = file;
  ScenarioRunReport report;
  if (!options.outFolder.empty()) {
    // The folder bears the full file name with its ending, so "A.json" and "A.walk.json" do not
    // share one.
    report.keepIn = std::filesystem::path(options.outFolder) / file.filename();
    std::error_code ec;
    // Only what a run keeps there is replaced: the folder may hold more.
    for (const char* old : {"data", "screenshots", "transcript.txt", "errors.txt"})
      std::filesystem::remove_all(report.keepIn / old, ec);
    std::filesystem::create_directories(report.keepIn / "screenshots", ec);
    // Not being able to keep a run does not fail it. With keepIn emptied, the later steps that
    // would write there leave it alone and the walk goes on.
    if (ec) {
      err << "mirvel: cannot keep the run in " << report.keepIn.string() << ": " << ec.message() << "\n";
      report.keepIn.clear();
    }
  }
  // A kept run keeps its screen pictures beside its transcript.
  RunOptions own = options;
  // A folder given with --screenshots comes first; the one beside the transcript is used only when
  // none is named.
  if (!report.keepIn.empty() && own.screenPictures.folder.empty()) own.screenPictures.folder = report.keepIn / "screenshots";
  // A live run writes through the tees to both the screen and these strings; one that is only kept
  // writes straight into the strings, and nothing is shown until the caller prints it.
  std::ostringstream runOut, runErr;
  TeeBuffer outTee(out.rdbuf(), runOut.rdbuf()), errTee(err.rdbuf(), runErr.rdbuf());
  std::ostream teeOut(&outTee), teeErr(&errTee);
  const auto start = std::chrono::steady_clock::now();
  kept.code = live ? RunScenario(own, file, teeOut, teeErr, &report) : RunScenario(own, file, runOut, runErr, &report);
  teeOut.flush();
  teeErr.flush();
  kept.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  kept.skipped = report.skipped;
  kept.out = runOut.str();
  kept.err = runErr.str();
  if (!report.keepIn.empty()) {
    // The older files were removed above, so after a run without error output there is no
    // errors.txt left from the time before.
    std::ofstream(report.keepIn / "transcript.txt", std::ios::binary) << kept.out;
    if (!kept.err.empty()) std::ofstream(report.keepIn / "errors.txt", std::ios::binary) << kept.err;
  }
  return kept;
}

// What failed, from the error stream, without "mirvel: ": the failed step's
// line, else the first message (progress lines and warnings come between).
std::string FailureLine(const KeptRun& run) {
  // The text is gone through twice: once for a line that starts with the scenario's name, then for
  // any line of this program. A tour warning printed before the walk thus does not hide the
  // failing step.
  std::vector<std::string> lines;
  std::istringstream in(run.err);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  for (const char* start : {"mirvel: scenario \"", "mirvel: "})
    for (const std::string& line : lines)
      if (line.rfind(start, 0) == 0) return line.substr(8);
  // Without such a line the first one serves, and with no error text at all the exit code, as in
  // "exit 1".
  return lines.empty() ? std::string("exit " + std::to_string(run.code)) : lines.front();
}

JUnitCase CaseOf(const KeptRun& run) {
  JUnitCase c;
  c.name = run.file.filename().string();
  c.file = run.file.string();
  c.seconds = run.seconds;
  // Comes before the test of the exit code, since a skipped run has code 0 and would otherwise be
  // reported as passed.
  if (run.skipped) {
    c.outcome = JUnitCase::Outcome::Skipped;
    c.message = "it uses the developer tools, which only a debug build has";
    return c;
  }
  // A passed case keeps the outcome a new JUnitCase starts with, and carries no details.
  if (run.code == 0) return c;
  // Code 3 is a walk that failed its expectations; 1 and 2 mean it could not be walked properly,
  // which reports show as errors.
  c.outcome = run.code == kExitScenarioFailed ? JUnitCase::Outcome::Failed : JUnitCase::Outcome::Error;
  c.message = FailureLine(run);
  // The transcript's end: what led to the failing step, and the step.
  std::vector<std::string> lines;
  std::istringstream in(run.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // A failed step's screen dump ends the transcript: the tail is what led to it, the dump follows.
  auto dumped = [&](std::size_t i) { return lines[i].find("] ui: ") != std::string::npos; };
  std::size_t end = lines.size();
  while (end > 0 && !dumped(end - 1)) --end;
  if (end == 0) end = lines.size();  // no dump: the tail is the transcript's end
  while (end > 0 && dumped(end - 1)) --end;
  constexpr std::size_t kTail = 30;
  c.details = run.err + "\nthe transcript's last lines:\n";
  // The index is unsigned, so it is compared before subtracting: with 12 lines before the dump it
  // starts at 0 instead of wrapping round to a huge number.
  for (std::size_t i = end > kTail ? end - kTail : 0; i < end; ++i) c.details += lines[i] + "\n";
  if (end < lines.size()) {
    c.details += "\nthe screen at the failure:\n";
    for (std::size_t i = end; i < lines.size(); ++i) c.details += lines[i] + "\n";
  }
  return c;
}

// The checks of --junit and --out before anything runs: a report that
// cannot be written would only be missed after the walks.
bool ReportsUsable(const RunOptions& options, std::ostream& err) {
  // May leave the --out folder newly made, but leaves the report file as it was found. The callers
  // turn false into exit code 2.
  std::error_code ec;
  if (!options.outFolder.empty()) {
    std::filesystem::create_directories(options.outFolder, ec);
    if (ec || !std::filesystem::is_directory(options.outFolder, ec)) {
      err << "mirvel: --out takes a folder to keep the runs in, and " << options.outFolder << " cannot be made\n";
      return false;
    }
  }
  if (!options.junitFile.empty()) {
    // Must be asked before the trial opening below, which creates the file when there is none.
    // Opening it for appending leaves an older report's text whole.
    const bool existed = std::filesystem::exists(options.junitFile, ec);
    if (std::filesystem::is_directory(options.junitFile, ec) || !std::ofstream(options.junitFile, std::ios::app)) {
      err << "mirvel: --junit takes a file to write the report to, and " << options.junitFile
          << " cannot be written\n";
      return false;
    }
    // Takes away the empty file the trial made, so a run that breaks off leaves nothing that looks
    // like a report.
    if (!existed) std::filesystem::remove(options.junitFile, ec);
  }
  return true;
}

// Returns 0 when no report is asked for. The callers take the larger of this and the runs' own
// code, so a report that fails to be written turns a passing run into 1 and leaves a 3 as it is.
int WriteJUnit(const RunOptions& options, const std::string& suite, const std::vector<KeptRun>& runs,
               std::ostream& err) {
  if (options.junitFile.empty()) return 0;
  std::vector<JUnitCase> cases;
  for (const KeptRun& run : runs) cases.push_back(CaseOf(run));
  std::ofstream file(options.junitFile, std::ios::binary | std::ios::trunc);
  file << JUnitReportText(suite, cases);
  // Closed before the test, because text still in the buffer may fail to be written only then.
  file.close();
  if (!file) {
    err << "mirvel: cannot write the JUnit report " << options.junitFile << "\n";
    return 1;
  }
  return 0;
}

// Every scenario of a folder (in name order), one summary line each and a
// total; the worst exit code.
int RunFolder(const RunOptions& options, const std::filesystem::path& folder, std::ostream& out, std::ostream& err) {
  // Looks at the folder itself, not at folders inside it.
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (entry.is_regular_file() && entry.path().extension() == ".json") files.push_back(entry.path());
  if (ec) {
    err << "mirvel: cannot read the scenario folder " << folder.string() << ": " << ec.message() << "\n";
    return 2;
  }
  // A directory is listed in no fixed order, so sorting is what makes the summary and the report
  // the same from run to run.
  std::sort(files.begin(), files.end());
  std::vector<std::filesystem::path> scenarios;
  for (const auto& file : files) {
    const std::string name = file.filename().string();
    // A plain, case-sensitive search anywhere in the name. It comes before the look at the
    // content, so files filtered out are not opened and get no "left out" note.
    if (!options.filter.empty() && name.find(options.filter) == std::string::npos) continue;
    if (IsScenarioFile(file))
      scenarios.push_back(file);
    else
      out << "mirvel: left out " << name << ": not a scenario (a scenario's name ends in \".walk.json\", or it has \"steps\")\n";
  }
  // An empty choice is a mistake and not a success: a misspelt --filter would otherwise pass
  // without walking anything.
  if (scenarios.empty()) {
    err << "mirvel: no scenario in " << folder.string()
        << (options.filter.empty() ? std::string() : " whose file name holds \"" + options.filter + "\"") << "\n";
    return 2;
  }
  if (!ReportsUsable(options, err)) return 2;
  int worst = 0, passed = 0, failed = 0, skippedCount = 0;
  std::vector<KeptRun> runs;
  for (std::size_t i = 0; i < scenarios.size(); ++i) {
    // The single runs are made quiet so that progress, warnings and log echo do not mix with the
    // summary; whether the summary's own extras appear is still decided by `options`.
    RunOptions one = options;
    one.quiet = true;
    // Scenarios may share one screenshot folder, and their steps bear similar names. "A.walk.json"
    // gives the prefix "A.walk-".
    one.screenPictures.prefix = scenarios[i].stem().string() + "-";
    KeptRun run = RunKept(one, scenarios[i], out, err, false);
    const std::string name = run.file.filename().string();
    // A failure does not stop the folder: the remaining scenarios are still walked and the highest
    // code is kept.
    worst = std::max(worst, run.code);
    const char* verdict = run.skipped ? "skipped" : run.code == 0 ? "passed" : "FAILED";
    // The progress stream: wall times differ from run to run.
    if (!options.quiet)
      err << "mirvel: " << i + 1 << " of " << scenarios.size() << " " << name << " " << verdict << " in " << std::fixed
          << std::setprecision(1) << run.seconds << " s\n" << std::defaultfloat << std::setprecision(6);
    if (run.skipped) {
      ++skippedCount;
      out << "mirvel: skipped " << name << " (it needs the developer tools of a debug build)\n";
    } else {
      (run.code == 0 ? passed : failed) += 1;
      out << "mirvel: " << verdict << " " << name;
      if (run.code != 0) {
        // The summary shows the first error line alone. The full transcript follows for a failed
        // run unless --quiet is given, and the report has the rest.
        std::string first = run.err;
        if (const auto cut = first.find('\n'); cut != std::string::npos) first.resize(cut);
        out << " (exit " << run.code << "): " << first;
      }
      out << "\n";
      if (!options.quiet && run.code != 0) out << run.out;
    }
    // The run is moved away here, so everything printed about it has to come before this line.
    runs.push_back(std::move(run));
  }
  out << "scenarios: " << passed << " passed, " << failed << " failed"
      << (skippedCount > 0 ? ", " + std::to_string(skippedCount) + " skipped" : "") << "\n";
  // Needed for a folder given with a slash at its end: "walks/" has an empty file name, while the
  // parent of its full path ends in "walks". Without the slash the folder's own name is used
  // directly.
  const std::string suite = std::filesystem::absolute(folder).lexically_normal().parent_path().filename().string();
  return std::max(worst, WriteJUnit(options, folder.filename().empty() ? suite : folder.filename().string(), runs, err));
}

int Run(const RunOptions& options, std::ostream& out, std::ostream& err) {
  // Most walks play a video: the codecs load while the app starts up.
  Platform::Video::PreloadLibav();
  const auto scenario =
      options.scenarioFile.empty() ? DefaultScenarioFile() : std::filesystem::path(options.scenarioFile);
  std::error_code ec;
  if (std::filesystem::is_directory(scenario, ec)) return RunFolder(options, scenario, out, err);
  // Refused rather than ignored, since on a single file it would have no effect.
  if (!options.filter.empty()) {
    err << "mirvel: --filter picks scenarios of a folder run; " << scenario.string() << " is one file\n";
    return 2;
  }
  // The plain way hands over the real streams, which keeps the progress line redrawn in place on a
  // terminal.
  if (options.junitFile.empty() && options.outFolder.empty()) return RunScenario(options, scenario, out, err);
  if (!ReportsUsable(options, err)) return 2;
  // Runs live: the output is shown as it comes and kept for the report as well.
  std::vector<KeptRun> runs{RunKept(options, scenario, out, err, true)};
  // A single file has no folder run to name the suite after, so the folder it lies in lends its
  // name.
  const std::string suite = std::filesystem::absolute(scenario).parent_path().filename().string();
  return std::max(runs.front().code, WriteJUnit(options, suite, runs, err));
}

// The POI content generator's four commands over an author's content folder.
int GeneratePOIContent(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // The command's own name is the first entry, so two entries mean exactly one folder.
  if (args.size() != 2) {
    err << "mirvel: generate-poi takes one content folder (holding " << Content::POIContentGenerator::kInputFile
        << ")\n";
    return 2;
  }
  const Content::POIContentGeneration made = Content::POIContentGenerator::Run(args[1]);
  // Warnings are printed before the result is looked at, so they are seen when the generator fails
  // as well.
  for (const std::string& w : made.warnings) err << "mirvel: " << w << "\n";
  if (made.result != Content::POIContentGeneration::Result::Ok) {
    err << "mirvel: generate-poi: " << made.error << "\n";
    return 1;
  }
  for (const std::string& name : made.made) out << name << "\n";
  out << made.made.size() << " nodes written to "
      << (std::filesystem::path(args[1]) / Content::POIContentGenerator::kOutputFile).string() << "\n";
  return 0;
}

}  // namespace

AppSceneOptions DefaultSceneOptions() {
  AppSceneOptions options;
  options.resourcesDir = MIRVEL_RESOURCES_DIR;
  return options;
}

void RegisterScenes(World& world) { RegisterScenes(world, DefaultSceneOptions()); }

// Called once for each world, before its start scene is loaded. Besides the scenes it gives the
// world its video source and the built-in terms, which come from the same resources folder as the
// options name.
void RegisterScenes(World& world, const AppSceneOptions& options) {
  // Videos are read with the platform's decoder (metadata and first frame).
  Engine::SetVideoSource(world, std::make_shared<Platform::Video::FfmpegVideoSource>());
  RegisterAppScenes(world, options);
  InstallBuiltInTerms(world, options.resourcesDir);
}

int Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // The emptiness test stands first, as args[0] does not exist without it. A bare call is a
  // mistake, with usage on the error stream and code 2; help that was asked for goes to the output
  // with 0.
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    (args.empty() ? err : out) << kUsage;
    return args.empty() ? 2 : 0;
  }
  if (args[0] == "generate-poi") return GeneratePOIContent(args, out, err);
  if (args[0] == "check") return CheckCommand(args, out, err);
  if (args[0] != "run") {
    err << "mirvel: unknown command \"" << args[0] << "\"\n\n" << kUsage;
    return 2;
  }
  RunOptions options;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Steps `i` on to the value and returns a pointer into `args`, or writes the message and
    // returns null when the line ends there. Callers answer null with exit code 2.
    auto value = [&](const char* name) -> const std::string* {
      if (i + 1 >= args.size()) {
        err << "mirvel: " << name << " needs a value\n";
        return nullptr;
      }
      return &args[++i];
    };
    double n = 0;
    // Each of the two shared parsers gets a look at the argument before the options below. An
    // answer of 1 means it is not one of its own, 2 that it was wrong and has been reported, and
    // anything else that it has been dealt with.
    if (const int peer = ParsePeerOption(args, i, options.network, err); peer != 1) {
      if (peer == 2) return 2;
      continue;
    }
    if (const int picture = ParseScreenPictureOption(args, i, options.screenPictures, err); picture != 1) {
      if (picture == 2) return 2;
      continue;
    }
    if (a == "--help" || a == "-h") {
      out << kUsage;
      return 0;
    } else if (a == "--seconds") {
      const std::string* v = value("--seconds");
      if (!v) return 2;
      if (!ParseNumber(*v, n) || n < 0 || n > 86400) {
        err << "mirvel: --seconds takes a number of seconds from 0 to 86400, not \"" << *v << "\"\n";
        return 2;
      }
      options.seconds = n;
    } else if (a == "--fps") {
      const std::string* v = value("--fps");
      if (!v) return 2;
      // "60.0" is accepted, as it equals its own floor, while "29.97" is refused. After this test
      // the cast to a whole number loses nothing.
      if (!ParseNumber(*v, n) || n < 1 || n > 240 || n != std::floor(n)) {
        err << "mirvel: --fps takes a whole number of frames per second from 1 to 240, not \"" << *v << "\"\n";
        return 2;
      }
      options.framesPerSecond = static_cast<int>(n);
    } else if (a == "--database") {
      const std::string* v = value("--database");
      if (!v) return 2;
      // Paths are only stored here. Whether they can be read is found out during the run, where
      // the message can name the file and the reason; --content is the exception and is checked at
      // once.
      options.databaseFile = *v;
    } else if (a == "--scenario") {
      const std::string* v = value("--scenario");
      if (!v) return 2;
      options.scenarioFile = *v;
    } else if (a == "--project") {
      const std::string* v = value("--project");
      if (!v) return 2;
      options.projectFile = *v;
    } else if (a == "--content") {
      const std::string* v = value("--content");
      if (!v) return 2;
      std::error_code ec;
      if (!std::filesystem::is_directory(*v, ec)) {
        err << "mirvel: --content takes a folder of the tour's media, and " << *v << " is none\n";
        return 2;
      }
      options.contentFolder = *v;
    } else if (a == "--data") {
      const std::string* v = value("--data");
      if (!v) return 2;
      options.dataFolder = *v;
    } else if (a == "--deployment") {
      const std::string* v = value("--deployment");
      if (!v) return 2;
      options.deploymentFile = *v;
    } else if (a == "--cloud") {
      const std::string* v = value("--cloud");
      if (!v) return 2;
      options.cloudFolder = *v;
    } else if (a == "--quiet") {
      options.quiet = true;
    } else if (a == "--junit" || a == "--out" || a == "--filter") {
      const std::string* v = value(a.c_str());
      if (!v) return 2;
      // An empty text in these options means "not given" to the rest of the code, so `--out ""`
      // would quietly keep nothing; it is refused instead.
      if (v->empty()) {
        err << "mirvel: " << a << " needs a value\n";
        return 2;
      }
      (a == "--junit" ? options.junitFile : a == "--out" ? options.outFolder : options.filter) = *v;
    } else {
      // The names offered when one is misspelt. It is a list apart from the branches above, so a
      // new option has to be added here too for the hint to find it.
      const std::string near = NearestName(a, {"--scenario", "--seconds", "--fps", "--project", "--database", "--data",
                                               "--deployment", "--cloud", "--quiet", "--help", "--content",
                                               "--screenshots", "--screenshots-every-step", "--junit", "--out",
                                               "--filter"});
      err << "mirvel: unknown option \"" << a << "\"" << (near.empty() ? "" : "; did you mean \"" + near + "\"?")
          << "\n\n" << kUsage;
      return 2;
    }
  }
  return Run(options, out, err);
}

}  // namespace Mirvel::App
