// The assembled app on the simulated phone, as `mirvel` runs it:
// - one AR frame at station 001 whose first scene holds 200 pictures: while
//   the guiding line leads there (the objects placed, hidden until reached),
//   and with the scene reached and shown; the visitor looks round, so every
//   frame has a new camera pose and a new distance;
// - one frame of the map with nothing happening;
// - `mirvel run` in-process: the default walk, and a start-up followed by one
//   virtual hour on the map. Each run gets a fresh data folder, so nothing a
//   previous run stored speeds it up. "x_real_time" is virtual over wall time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "app/AppScenes.h"
#include "app/CoreServices.h"
#include "host/Host.h"
#include "app/Transcript.h"
#include "host/VisitorRoad.h"
#include "ar/scene/GuidingSplineManager.h"
#include "engine/Node.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/AppStatus.h"
#include "frame/ProjectConfiguration.h"
#include "frame/ProjectConfigurationLoader.h"
#include "platform/ar/ARSimulation.h"
#include "platform/device/SimulatedLocation.h"
#include "platform/localization/LocalizationManager.h"
#include "platform/permissions/IPermissionPlatform.h"
#include "platform/permissions/SimulatedPermissions.h"

namespace {

using namespace Mirvel;
namespace fs = std::filesystem;
constexpr double kFrame = 1.0 / 60;
constexpr int kSceneObjects = 200;

fs::path Resources() { return fs::path(MIRVEL_RESOURCES_DIR); }

// A fresh, empty folder under the temporary folder, removed with the object.
struct TempFolder {
  fs::path path;
  TempFolder() {
    static int next = 0;
    path = fs::temp_directory_path() / ("mirvel-appbench-" + std::to_string(::getpid()) + "-" + std::to_string(next++));
    fs::create_directories(path);
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// The sample tour with station 001's first scene holding `count` pictures,
// a grid of them between two and ten metres in front of the scene's origin.
fs::path WriteCrowdedTour(const fs::path& folder, int count) {
  std::ifstream in(Resources() / "database" / "varevedodosDatabase.json");
  nlohmann::json db = nlohmann::json::parse(in);
  for (auto& scene : db["scenes"]) {
    if (scene["sceneID"] != "001") continue;
    const nlohmann::json model = scene["objects"][0];
    scene["objects"] = nlohmann::json::array();
    for (int i = 0; i < count; ++i) {
      nlohmann::json object = model;
      object["objectID"] = "crowd-" + std::to_string(i);
      object["sceneRelX"] = -5.0 + (i % 20) * 0.5;
      object["sceneRelY"] = 0.5 + (i % 3) * 0.75;
      object["sceneRelZ"] = -2.0 - (i / 20) * 0.8;
      object["orientationY"] = (i * 37) % 360;
      scene["objects"].push_back(object);
    }
  }
  const fs::path file = folder / "crowded-tour.json";
  std::ofstream(file) << db.dump(1);
  return file;
}

// The sample project on the simulated phone at station 001, every
// permission granted, started past the onboarding into its main scene.
struct Phone {
  Engine::World world;
  Engine::World::Scope scope;
  std::shared_ptr<General::ProjectConfiguration> settings = std::make_shared<General::ProjectConfiguration>();

  explicit Phone(const fs::path& database) : world(Options()), scope(world) {
    std::vector<General::ConfigIssue> issues;
    General::ProjectConfigurationLoader::LoadFromFile(Resources() / "projects" / "CityTour.json", *settings, issues);
    settings->showOnboardingAtStart = false;
    world.Service<General::ActiveProjectConfiguration>().Publish(settings);
    App::AppSceneOptions options = App::DefaultSceneOptions();
    options.databaseFile = database;
    App::RegisterScenes(world, options);
    App::ConnectSimulatedInternet(world);
    using Platform::Permissions::SimulatedPermissions;
    auto& dialogs = SimulatedPermissions::Of(world);
    dialogs.defaultChoice = SimulatedPermissions::Choice::Allow;
    dialogs.SetState(Platform::Permissions::kCamera, SimulatedPermissions::State::Granted);
    Platform::Device::SimulatedLocation::Of(world).SetPosition(48.2085, 16.3725);
    std::ifstream terms(Resources() / "localization" / "Terms.csv");
    std::string text((std::istreambuf_iterator<char>(terms)), std::istreambuf_iterator<char>()), error;
    auto& localization = Platform::Localization::LocalizationManager::Of(world);
    localization.FirstSource()->ImportCsv(text, Platform::Localization::TermMergeMode::Merge, error);
    localization.UpdateSources();
    world.LoadScene("Mirvel_Main", Engine::LoadSceneMode::Single);
  }
  static Engine::WorldOptions Options() {
    Engine::WorldOptions o;
    o.settleWorkersEachFrame = true;
    return o;
  }
  bool RunUntil(const std::string& part, double seconds) {
    for (double waited = 0; waited < seconds; waited += kFrame) {
      if (App::Transcript::Of(world).Contains(part)) return true;
      world.Step(kFrame);
    }
    return App::Transcript::Of(world).Contains(part);
  }
  void Run(double seconds) {
    for (double t = 0; t < seconds; t += kFrame) world.Step(kFrame);
  }
  bool OnTheMap() {
    return RunUntil("map: 3 station markers placed", 15) && General::AppStatus::isInstantiated() &&
           General::AppStatus::Instance()->appUIState() == General::AppStatus::AppUIState::map;
  }
  // Into station 001 by its marker, past the intro video and the caution
  // popup, the floor and the marker found: the guiding line leads to the
  // first scene, whose objects are placed and wait hidden until it is reached.
  bool Calibrated() {
    if (!OnTheMap() || !App::TapStationMarker(world, "001", kFrame)) return false;
    Run(1.5);
    if (!App::PressButton(world, "Go") || !RunUntil("popup: Watch your step", 30) ||
        !App::AnswerPopup(world, "OK") || !RunUntil("ar: coaching shown", 5))
      return false;
    auto& ar = Platform::AR::ARSimulation::Of(world);
    ar.AddFloorBelowCamera(1.2f);
    if (!RunUntil("ar: marker tutorial shown", 5)) return false;
    ar.ShowMarker("station-marker", ar.InFrontOfCamera(0.5f));
    if (!RunUntil("ar: calibrated", 5)) return false;
    ar.HideMarker("station-marker");
    Run(2.0);
    return true;
  }
  // Along the line until the scene shows.
  bool AtTheFirstScene() {
    if (!Calibrated() || App::FollowTheGuidingLine(world, kFrame, 1.4, 60, {}) != App::GuidingLineWalk::Reached)
      return false;
    Run(3.0);
    return true;
  }
};

// Frames of a visitor looking round where they stand: a small circle, a new
// pose (and a new distance to the target) every frame.
void LookRound(benchmark::State& state, Phone& phone) {
  auto& ar = Platform::AR::ARSimulation::Of(phone.world);
  const Platform::AR::Pose start = ar.CameraPose();
  long frame = 0;
  for (auto _ : state) {
    Platform::AR::Pose pose = start;
    const double a = static_cast<double>(frame++) * 0.02;
    pose.position.x += static_cast<float>(0.3 * std::cos(a));
    pose.position.z += static_cast<float>(0.3 * std::sin(a));
    ar.SetCameraPose(pose);
    phone.world.Step(kFrame);
  }
  // What the frames showed: the scene's pictures and the line with its label.
  int shown = 0;
  for (int i = 0; i < kSceneObjects; ++i)
    if (Engine::Node* n = phone.world.FindNode("crowd-" + std::to_string(i)); n && n->ActiveInHierarchy()) ++shown;
  state.counters["objects_shown"] = shown;
  if (auto* line = phone.world.FindComponent<ARScene::GuidingSplineManager>()) {
    state.counters["line_visible"] = line->IsVisible() ? 1 : 0;
    if (Engine::Text* label = line->DistanceText()) state.SetLabel("label " + label->GetText());
  }
}

// The guiding line to a scene of 200 objects, walked towards.
void BM_ARFrameWith200ObjectsAndGuidingLine(benchmark::State& state) {
  TempFolder folder;
  Phone phone(WriteCrowdedTour(folder.path, kSceneObjects));
  if (!phone.Calibrated()) {
    state.SkipWithError("the phone did not get calibrated at station 001");
    return;
  }
  LookRound(state, phone);
}
BENCHMARK(BM_ARFrameWith200ObjectsAndGuidingLine)->Unit(benchmark::kMicrosecond);

// The scene of 200 objects reached and shown.
void BM_ARFrameWith200ObjectsShown(benchmark::State& state) {
  TempFolder folder;
  Phone phone(WriteCrowdedTour(folder.path, kSceneObjects));
  if (!phone.AtTheFirstScene()) {
    state.SkipWithError("the phone did not reach station 001's first scene");
    return;
  }
  LookRound(state, phone);
}
BENCHMARK(BM_ARFrameWith200ObjectsShown)->Unit(benchmark::kMicrosecond);

void BM_IdleMapFrame(benchmark::State& state) {
  Phone phone(Resources() / "database" / "varevedodosDatabase.json");
  if (!phone.OnTheMap()) {
    state.SkipWithError("the phone did not reach the map");
    return;
  }
  phone.Run(5.0);  // the start-up's last timers and fades
  for (auto _ : state) phone.world.Step(kFrame);
}
BENCHMARK(BM_IdleMapFrame)->Unit(benchmark::kMicrosecond);

// `mirvel run` with `extra` arguments, in a fresh data folder; false when it fails.
bool RunMirvel(std::vector<std::string> extra, double& virtualSeconds) {
  TempFolder data;
  std::vector<std::string> args{"run", "--quiet", "--data", data.path.string()};
  args.insert(args.end(), extra.begin(), extra.end());
  std::ostringstream out, err;
  if (App::Main(args, out, err) != 0) return false;
  // "mirvel: ran N frames (S s of virtual time)"
  const std::string text = out.str();
  const auto at = text.rfind(" frames (");
  virtualSeconds = at == std::string::npos ? 0.0 : std::stod(text.substr(at + 9));
  return true;
}

void RunWalk(benchmark::State& state, const std::vector<std::string>& extra) {
  double virtualTotal = 0.0, wallTotal = 0.0;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    double seconds = 0.0;
    if (!RunMirvel(extra, seconds)) {
      state.SkipWithError("mirvel run failed");
      return;
    }
    wallTotal += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    virtualTotal += seconds;
  }
  state.counters["x_real_time"] = wallTotal > 0 ? virtualTotal / wallTotal : 0.0;
  state.counters["virtual_s"] = virtualTotal / static_cast<double>(state.iterations());
}

void BM_DefaultWalk(benchmark::State& state) { RunWalk(state, {}); }
BENCHMARK(BM_DefaultWalk)->Unit(benchmark::kMillisecond)->Iterations(3);

// One virtual hour on the map after the start-up.
void BM_IdleHourOnTheMap(benchmark::State& state) {
  TempFolder folder;
  const fs::path scenario = folder.path / "IdleHour.json";
  // The default walk's start-up (through the onboarding to the map), then an hour's wait.
  std::ifstream in(Resources() / "scenarios" / "CityTour.json");
  const nlohmann::json walk = nlohmann::json::parse(in);
  const nlohmann::json idle = {{"name", "An idle hour"},
                               {"newDevice", true},
                               {"startUp", walk["startUp"]},
                               {"steps", {{{"wait", 3600}}}}};
  std::ofstream(scenario) << idle.dump(1);
  RunWalk(state, {"--scenario", scenario.string()});
}
BENCHMARK(BM_IdleHourOnTheMap)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
