/*
 * Turns command-line arguments into one run of the app on a simulated device and returns the exit
 * code. Main checks the arguments and hands them to Run, which loads the scenario and the project,
 * chooses a data folder, builds the world and steps it on virtual time until the map is shown.
 * Then the scenario's steps run. Transcript lines are printed through a subscription made before
 * the first scene loads, and the same transcript is what scenarios can set their expectations on.
 * RegisterScenes prepares a world's scenes and terms and has to come before the first LoadScene.
 */
#include "app/Host.h"

#include "app/AppScenes.h"
#include "app/CoreServices.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <iostream>

#include <unistd.h>
#include <filesystem>
#include <iomanip>
#include <ostream>

#include "app/Scenario.h"
#include "app/ScenarioRunner.h"
#include "app/Transcript.h"
#include "engine/IVideoSource.h"
#include "platform/video/FfmpegVideoSource.h"
#include "engine/World.h"
#include "frame/AppStatus.h"
#include "platform/device/SimulatedLocation.h"
#include "platform/permissions/IPermissionPlatform.h"
#include "platform/permissions/SimulatedPermissions.h"
#include <sstream>
#include "frame/ActiveProjectConfiguration.h"
#include "frame/ProjectConfigurationLoader.h"
#include "platform/storage/JsonPreferencesStore.h"
#include "ui/ThemeAssets.h"

namespace Mirvel::App {

using Engine::World;

namespace {
constexpr const char* kUsage =
    "Usage: mirvel run [options]\n"
    "       mirvel --help\n"
    "\n"
    "Starts the app on a simulated device, from the start scene on, and runs\n"
    "its frame loop on virtual time. Once the map is shown and the splash is\n"
    "gone, a simulated visitor walks a scenario: its acts and expectations run\n"
    "in order (see README.md for the step kinds).\n"
    "\n"
    "Options of run:\n"
    "  --scenario F  the scenario to walk (JSON; default: the sample tour's walk,\n"
    "                resources/scenarios/CityTour.json)\n"
    "  --seconds N   virtual seconds the start-up may take to reach the map\n"
    "                (default 10); without the map the scenario's steps do not\n"
    "                run, which fails a scenario given with --scenario\n"
    "  --fps N       frames per virtual second (default 60)\n"
    "  --project F   the project configuration file (JSON; default: the bundled\n"
    "                sample project)\n"
    "  --data DIR    the device's persistent data folder\n"
    "                (default: $XDG_DATA_HOME/mirvel or ~/.local/share/mirvel;\n"
    "                a scenario for a new device gets an empty one, removed after)\n"
    "  --quiet       no progress line and no log echo\n"
    "\n"
    "Exit codes: 0 done (every expectation held), 1 the app could not start,\n"
    "2 bad arguments or a malformed scenario file, 3 a scenario step failed.\n";

// A variable that is set but empty counts as unset. With XDG_DATA_HOME empty and HOME at /home/u
// the result is /home/u/.local/share/mirvel; with neither, a folder under the current directory is
// used.
std::filesystem::path DefaultDataFolder() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "mirvel";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / ".local" / "share" / "mirvel";
  return std::filesystem::current_path() / "mirvel-data";
}

// Accepts the text only if the number takes up all of it: for "12s" the end pointer stops at the
// "s" and the result is false. Empty text needs its own test, because strtod then leaves the end
// pointer on the closing zero. The out value is written even on failure.
bool ParseNumber(const std::string& text, double& out) {
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return end && *end == '\0' && !text.empty();
}

// The app has started when it shows the map and the start scene is gone.
// A new phone's data folder: empty, in the system's temporary folder, and
// removed when the run ends.
struct NewDeviceFolder {
  // Empty until Make has succeeded. The destructor and Run's messages both take a non-empty path
  // to mean that a temporary folder exists.
  std::filesystem::path path;
  bool Make(std::error_code& ec) {
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "mirvel-new-device-XXXXXX").string();
    if (ec) return false;
    // mkdtemp writes the unique name over the X characters in place, so the pattern must be a
    // writable string and is copied to path only afterwards. errno is read at once, before another
    // call can change it.
    if (!::mkdtemp(pattern.data())) {
      ec = std::error_code(errno, std::generic_category());
      return false;
    }
    path = pattern;
    return true;
  }
  ~NewDeviceFolder() {
    // Uses the overload that reports through an error code, so a folder that cannot be removed
    // does not throw out of a destructor.
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

// Both conditions are tested because the state can already be map while the splash scene is still
// loaded. A missing AppStatus counts as not finished.
bool StartUpFinished(World& world) {
  if (world.GetSceneByName("Splashscreen")) return false;
  General::AppStatus* status = General::AppStatus::isInstantiated() ? General::AppStatus::Instance() : nullptr;
  return status && status->appUIState() == General::AppStatus::AppUIState::map;
}

// The resources folder is fixed when the program is built, so the default files do not depend on
// the current directory.
std::filesystem::path DefaultProjectFile() {
  return std::filesystem::path(MIRVEL_RESOURCES_DIR) / "projects" / "CityTour.json";
}

std::filesystem::path DefaultScenarioFile() {
  return std::filesystem::path(MIRVEL_RESOURCES_DIR) / "scenarios" / "CityTour.json";
}

constexpr int kExitScenarioFailed = 3;

// Checks its inputs from cheap to costly: scenario, project, data folder, and only then the world.
// Each failure on the way prints its reason to err and returns, with 2 for a scenario file that
// cannot be used and 1 for a start that fails.
int Run(const RunOptions& options, std::ostream& out, std::ostream& err) {
  // A scenario that cannot be read is the caller's mistake: said before the app starts.
  const auto scenarioFile =
      options.scenarioFile.empty() ? DefaultScenarioFile() : std::filesystem::path(options.scenarioFile);
  Scenario scenario;
  std::string scenarioError;
  if (LoadScenarioFile(scenarioFile, scenario, scenarioError) != ScenarioLoadResult::Success) {
    err << "mirvel: " << scenarioError << "\n";
    return 2;
  }
  // Given on the command line, else the one the scenario is made for.
  const auto projectFile = !options.projectFile.empty() ? std::filesystem::path(options.projectFile)
                           : !scenario.project.empty()  ? scenario.project
                                                        : DefaultProjectFile();
  auto settings = std::make_shared<General::ProjectConfiguration>();
  std::vector<General::ConfigIssue> issues;
  const General::LoadResult loaded = General::ProjectConfigurationLoader::LoadFromFile(projectFile, *settings, issues);
  // Errors are printed even with --quiet; issues of lesser severity only without it.
  for (const auto& issue : issues)
    if (issue.severity == General::ConfigIssue::Severity::Error || !options.quiet) err << issue.text << "\n";
  if (loaded != General::LoadResult::Success) return 1;

  std::error_code ec;
  std::filesystem::path dataFolder;
  // Declared before the world, and so destroyed after it: the folder is removed only when the
  // world and its preferences store, which work in it, are gone. Moving this below the world would
  // turn that order round.
  NewDeviceFolder newDevice;
  // A folder given with --data wins even over a scenario made for a new device. It is then used
  // with whatever it holds and is not removed.
  if (!options.dataFolder.empty()) {
    dataFolder = options.dataFolder;
  } else if (scenario.newDevice) {
    if (!newDevice.Make(ec)) {
      err << "mirvel: cannot make a data folder for the new device: " << ec.message() << "\n";
      return 1;
    }
    dataFolder = newDevice.path;
  } else {
    dataFolder = DefaultDataFolder();
  }
  // A folder that already exists is no error here, so repeated runs share their data.
  std::filesystem::create_directories(dataFolder, ec);
  if (ec) {
    err << "mirvel: cannot use the data folder " << dataFolder.string() << ": " << ec.message() << "\n";
    return 1;
  }
  Engine::WorldOptions wo;
  wo.name = "mirvel";
  wo.dataFolder = dataFolder;
  // Virtual time runs far faster than the disk: file reads must take no
  // virtual time, so every run of the same tour gives the same transcript.
  wo.settleWorkersEachFrame = true;
  wo.preferencesStore = std::make_unique<Platform::Storage::JsonPreferencesStore>(dataFolder);
  World world(std::move(wo));
  world.GetLog().SetEcho(!options.quiet);
  RegisterScenes(world);
  // The project's theme lies beside its file; without one the app runs
  // unthemed. Its issues reach the log, echoed unless quiet.
  std::vector<General::ConfigIssue> themeIssues;
  {
    World::Scope themeScope(world);
    UI::ThemeAssets::Of(world).LoadBesideProject(projectFile, *settings, themeIssues);
  }
  // Must be published before a scene loads, since components such as PeerConnectionStart read the
  // current configuration when they start.
  world.Service<General::ActiveProjectConfiguration>().Publish(settings);

  out << "mirvel: project \"" << settings->projectName << "\" on a " << (newDevice.path.empty() ? "" : "new ")
      << "simulated device (data folder " << dataFolder.string() << (newDevice.path.empty() ? "" : ", removed after the run")
      << ")\n";
  out << "mirvel: scenario \"" << scenario.name << "\" (" << scenario.startUp.size() << " start-up steps, "
      << scenario.steps.size() << " steps)\n";
  World::Scope scope(world);
  // The simulated visitor allows what the app asks; the device is online.
  Platform::Permissions::SimulatedPermissions::Of(world).defaultChoice =
      Platform::Permissions::SimulatedPermissions::Choice::Allow;
  ConnectSimulatedInternet(world);
  // The visitor stands at the tour's map start point ("." decimals, any locale).
  auto degrees = [](const std::string& text) {
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
  };
  Platform::Device::SimulatedLocation::Of(world).SetPosition(degrees(settings->mapStartingLat),
                                                             degrees(settings->mapStartingLon));
  // Gives the virtual time two decimals, set to a width of seven so that the lines stay aligned:
  // 3.5 seconds become "[   3.50 s] ".
  auto stamp = [&world] {
    std::ostringstream t;
    t << "[" << std::fixed << std::setprecision(2) << std::setw(7) << world.GetClock().Time() << " s] ";
    return t.str();
  };
  // On a terminal the progress line is redrawn in place and cleared before
  // each transcript line; elsewhere (pipes, logs) it is a plain line every 5 s.
  const bool terminal = &out == &std::cout && ::isatty(STDOUT_FILENO);
  bool progressShown = false;
  auto print = [&](const std::string& line) {
    // The return and the escape sequence go back to the line's start and erase it. Without this a
    // transcript line would be written behind the progress text.
    if (progressShown) out << "\r\033[K";
    progressShown = false;
    out << stamp() << line << "\n";
  };
  // The handler refers to local variables of Run, so the subscription must not outlast this call;
  // it is removed explicitly before the world quits.
  Engine::EventToken transcriptToken = Transcript::Of(world).OnLine.Subscribe(print);
  Engine::EventToken stateToken;
  // In the transcript, so scenarios can expect these lines too.
  if (General::AppStatus* status = General::AppStatus::Instance())
    stateToken = status->OnAppUIStateUpdated.Subscribe([&world](General::AppStatus::AppUIState,
                                                                General::AppStatus::AppUIState n) {
      Transcript::Of(world).Write(std::string("ui state: ") + UIStateText(n));
    });

  // Comes after both subscriptions, so lines and state changes caused by loading the start scene
  // are already caught.
  if (!world.LoadScene("Splashscreen", Engine::LoadSceneMode::Single)) {
    err << "mirvel: the start scene could not be loaded\n";
    return 1;
  }
  const double dt = 1.0 / options.framesPerSecond;
  ScenarioRunOptions runOptions;
  runOptions.frameSeconds = dt;
  // Adding 0.5 before the cast rounds to the nearest frame: 10 seconds at 60 frames give 600.5,
  // cut to 600, and 0.1 seconds at 25 frames give 3 instead of 2.
  const auto totalFrames = static_cast<long>(options.seconds * options.framesPerSecond + 0.5);
  runOptions.lastFrame = totalFrames;
  ScenarioRunner runner(world, runOptions);
  ScenarioOutcome outcome = runner.Run(scenario.startUp);
  // The frame limit is the start-up's allowance, so it ends with the start-up steps; the
  // scenario's own steps may run longer than --seconds.
  runner.SetFrameLimit(-1);
  long lastShown = -1;
  // Start-up steps may have run the start-up to its end already.
  bool reachedMap = StartUpFinished(world);
  // Starts from the frames the start-up steps have already used. With 600 allowed and 200 used, at
  // most 400 more follow. A failed start-up step skips the loop altogether.
  for (long f = world.GetClock().FrameCount();
       outcome.result == ScenarioResult::Passed && !reachedMap && f < totalFrames; ++f) {
    world.Step(dt);
    if ((reachedMap = StartUpFinished(world))) break;
    const long second = static_cast<long>(world.GetClock().UnscaledTime());
    // Many frames fall in the same virtual second, and lastShown lets only the first of them
    // report. On a pipe just the seconds 5, 10, 15 and so on pass.
    if (!options.quiet && second != lastShown && (terminal || second % 5 == 0)) {
      lastShown = second;
      if (terminal) {
        progressShown = true;
        // Flushed by hand because the line has no line end and could otherwise stay in the buffer.
        out << "\r\033[K[" << std::setw(4) << second << " s / " << options.seconds << " s] frame "
            << world.GetClock().FrameCount() << std::flush;
      } else if (second > 0) {
        out << stamp() << "running, frame " << world.GetClock().FrameCount() << "\n";
      }
    }
  }
  if (!options.quiet && progressShown) out << "\r\033[K";
  int code = 0;
  if (outcome.result == ScenarioResult::Passed && reachedMap) {
    Transcript::Of(world).Write("start-up finished: map shown, splash gone");
    // Replaces the start-up's outcome, which had passed, so the single test for failure below
    // covers both runs.
    outcome = runner.Run(scenario.steps);
  } else if (outcome.result == ScenarioResult::Passed) {
    std::ostringstream line;
    line << "start-up not finished within " << options.seconds << " s: the scenario's steps do not run";
    Transcript::Of(world).Write(line.str());
    // Asked for by name, a scenario that did not run has failed; the sample
    // walk is only the default of a short look at the start-up.
    if (!options.scenarioFile.empty()) {
      err << "mirvel: the start-up did not reach the map within " << options.seconds
          << " s; give more with --seconds\n";
      code = kExitScenarioFailed;
    }
  }
  // A failure in the start-up steps also arrives here, as neither branch above takes it. The
  // closing line about held expectations needs the map as well: without it no step of the walk has
  // run.
  if (outcome.result == ScenarioResult::Failed) {
    err << "mirvel: scenario \"" << scenario.name << "\" " << outcome.Message() << "\n";
    code = kExitScenarioFailed;
  } else if (reachedMap) {
    Transcript::Of(world).Write("scenario \"" + scenario.name + "\" done: every expectation held");
  }
  // Removed before Quit, so what the app writes to the transcript while shutting down is not
  // printed.
  transcriptToken.Remove();
  stateToken.Remove();
  world.Quit();
  // The world object lives until Run returns, so its clock can still be read after Quit.
  out << "mirvel: ran " << world.GetClock().FrameCount() << " frames (" << world.GetClock().UnscaledTime()
      << " s of virtual time)\n";
  return code;
}
}  // namespace

// Run calls this on a new world before it loads the start scene by name.
void RegisterScenes(World& world) {
  // Videos are read with the platform's decoder (metadata and first frame).
  Engine::SetVideoSource(world, std::make_shared<Platform::Video::FfmpegVideoSource>());
  AppSceneOptions options;
  options.resourcesDir = MIRVEL_RESOURCES_DIR;
  RegisterAppScenes(world, options);
  InstallBuiltInTerms(world, options.resourcesDir);
}

// Expects the arguments without the program's name, so args[0] is the command. Options are read
// from left to right: a repeated one replaces its earlier value, and the first bad one returns 2
// before anything is started.
int Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // The same text serves two cases: asked for, it goes to out with code 0; with no arguments at
  // all it goes to err with code 2.
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    (args.empty() ? err : out) << kUsage;
    return args.empty() ? 2 : 0;
  }
  if (args[0] != "run") {
    err << "mirvel: unknown command \"" << args[0] << "\"\n\n" << kUsage;
    return 2;
  }
  RunOptions options;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Moves the loop's index on to the value, so the next round starts behind it. The following
    // argument is taken whatever it looks like. Null means there was none, and the message is
    // already printed.
    auto value = [&](const char* name) -> const std::string* {
      if (i + 1 >= args.size()) {
        err << "mirvel: " << name << " needs a value\n";
        return nullptr;
      }
      return &args[++i];
    };
    double n = 0;
    if (a == "--help" || a == "-h") {
      out << kUsage;
      return 0;
    } else if (a == "--seconds") {
      const std::string* v = value("--seconds");
      if (!v) return 2;
      // Both ends are allowed. With 0 seconds totalFrames is 0, so the start-up loop takes no
      // step.
      if (!ParseNumber(*v, n) || n < 0 || n > 86400) {
        err << "mirvel: --seconds takes a number of seconds from 0 to 86400, not \"" << *v << "\"\n";
        return 2;
      }
      options.seconds = n;
    } else if (a == "--fps") {
      const std::string* v = value("--fps");
      if (!v) return 2;
      // The lower bound is tested before the cast: 0.5 would become 0 frames, and Run divides by
      // this number.
      if (!ParseNumber(*v, n) || n < 1 || n > 1000) {
        err << "mirvel: --fps takes a number from 1 to 1000, not \"" << *v << "\"\n";
        return 2;
      }
      // The cast drops the fraction, so 29.97 runs at 29 frames per virtual second.
      options.framesPerSecond = static_cast<int>(n);
    } else if (a == "--scenario") {
      const std::string* v = value("--scenario");
      if (!v) return 2;
      options.scenarioFile = *v;
    } else if (a == "--project") {
      const std::string* v = value("--project");
      if (!v) return 2;
      options.projectFile = *v;
    } else if (a == "--data") {
      const std::string* v = value("--data");
      if (!v) return 2;
      options.dataFolder = *v;
    } else if (a == "--quiet") {
      options.quiet = true;
    } else {
      err << "mirvel: unknown option \"" << a << "\"\n\n" << kUsage;
      return 2;
    }
  }
  return Run(options, out, err);
}

}  // namespace Mirvel::App
