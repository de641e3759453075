// A device for the AR manager's tests: the simulated AR framework with the
// camera granted, the configuration, a tour database, tour progress, a
// canvas with the loading screen and the camera view, and recording fakes
// of every collaborator the manager calls. Fakes write what they are asked
// into one shared log, so tests can check the order across them.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ar/calibration/ARCalibrationManager.h"
#include "ar/calibration/ARSetupManager.h"
#include "ar/calibration/CalibrationMethodBase.h"
#include "data/DatabaseManager.h"
#include "data/Personas.h"
#include "data/SceneRecord.h"
#include "data/StationRecord.h"
#include "data/UserManager.h"
#include "engine/Canvas.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/AppStatus.h"
#include "frame/IAnalytics.h"
#include "frame/IInfoOverlay.h"
#include "location/ContentManager.h"
#include "location/CurrentLocationManager.h"
#include "platform/ar/ARSimulation.h"
#include "platform/permissions/IPermissionPlatform.h"
#include "platform/permissions/SimulatedPermissions.h"
#include "ui/GenericViewController.h"
#include "ui/IPopupWindow.h"
#include "ui/LoadingScreenViewController.h"
#include "ui/UIManager.h"

namespace Mirvel::ARCalibration::Testing {

using Log = std::vector<std::string>;

// A build request is counted and logged, then finished inside the call or, with buildAtOnce off,
// when the test calls Build. DeleteAllScenes takes initialized back, so a later entry has to wait
// for a new build.
struct FakeScenes : Engine::Component, IARSceneControl {
  Log* log = nullptr;
  Engine::WeakPtr<UI::LoadingScreenViewController> loadingScreen;
  bool initialized = false;
  // Builds inside the request; else Build() finishes it.
  bool buildAtOnce = true;
  bool hasObjects = false;
  // Counts requests, not finished builds: it goes up even when buildAtOnce is off.
  int builds = 0;
  Engine::Event<> built;

  void InitializeARContentForCurrentStation(double, double, bool) override {
    ++builds;
    log->push_back("build scenes");
    if (buildAtOnce) Build();
  }
  // Sets initialized before raising, so a listener that asks AreARScenesInitialized gets true. A
  // null loadingScreen is skipped.
  void Build() {
    if (auto* screen = loadingScreen.Get()) screen->Hide();
    initialized = true;
    built.Raise();
  }
  bool AreARScenesInitialized() const override { return initialized; }
  void SetARScenesInitialized(bool value) override { initialized = value; }
  Engine::Event<>& OnARScenesInitialized() override { return built; }
  // A pending build is dropped; the app's tests close AR on the real scene manager mid-build.
  void CancelBuild() override {}
  void DeleteAllScenes() override {
    initialized = false;
    log->push_back("delete scenes");
  }
  void HideAllScenes() override { log->push_back("hide scenes"); }
  void SetFreePlacementMode(bool on) override { log->push_back(on ? "free placement on" : "free placement off"); }
  bool CurrentSceneHasObjects() const override { return hasObjects; }
  void FadeOutGuidingLine() override { log->push_back("fade guiding line"); }
};

struct FakeMedia : Engine::Component, IARMedia {
  bool fullscreen = false;
  int sounds = 0;
  bool IsFullscreenMediaVisible() const override { return fullscreen; }
  void StopAllAudio() override {}
  void PlayCalibrationSound() override { ++sounds; }
};

struct FakeGuideTools : Engine::Component, IARGuideTools {
  Log* log = nullptr;
  bool livestream = false;
  int peers = 0;
  void SyncedHello() override {}
  void SyncIsCalibrated() override {}
  void OnCalibrationSucceeded() override {}
  int ConnectedPeerCount() const override { return peers; }
  bool IsLivestreamModeEnabled() const override { return livestream; }
  void ShowPlanes(bool) override {}
  void SyncedStopStation() override {}
  void HideStartTourButton() override {}
  void CloseObjectManipulation() override {}
};

// Nothing here raises shown or hidden: ShowARCoachingOverlay just logs. A test plays the overlay's
// part by raising the events itself, as FindFloor does.
struct FakeOverlay : Engine::Component, IARCoachingOverlay {
  Log* log = nullptr;
  int enabled = 0;
  Engine::Event<> shown, hidden;
  void EnableForAnyPlane() override {
    ++enabled;
    log->push_back("coaching scheduled");
  }
  void ShowARCoachingOverlay(bool show, bool events) override {
    // Spells both arguments out: (true, true) gives "coaching show", (false, false) gives
    // "coaching hide silently", the text the switch-off test compares.
    log->push_back(std::string(show ? "coaching show" : "coaching hide") + (events ? "" : " silently"));
  }
  void SetActivatesAutomatically(bool) override { log->push_back("coaching auto off"); }
  Engine::Event<>& OnShowOverlay() override { return shown; }
  Engine::Event<>& OnHideOverlay() override { return hidden; }
};

struct FakeTutorial : Engine::Component, IMarkerTutorial {
  Log* log = nullptr;
  bool shown = false;
  Engine::Event<> changed;
  bool IsShown() const override { return shown; }
  // Raises on each call, even when the value stays the same, and after shown is set, so a listener
  // reading IsShown sees the new value.
  void ShowScanTutorial(bool show) override {
    shown = show;
    log->push_back(show ? "tutorial show" : "tutorial hide");
    changed.Raise();
  }
  Engine::Event<>& OnShowScanTutorial() override { return changed; }
  void SetStateFocusMarker() override { log->push_back("tutorial focus marker"); }
};

// A calibration method whose outcome the test decides: BeginCalibration keeps the callback and
// Report hands it a result. The callback is not dropped afterwards, so a test can also deliver a
// second or late result.
struct FakeMethod : CalibrationMethodBase {
  Log* log = nullptr;
  std::string name;
  int begins = 0;
  bool running = false;
  Callback callback;
  bool IsAvailable() override { return true; }
  void BeginCalibration(Callback cb) override {
    ++begins;
    running = true;
    callback = std::move(cb);
    log->push_back("begin " + name);
  }
  void EndCalibration() override {
    // Logged just while running, so ending a method that has not begun, has ended or has reported
    // leaves no line.
    if (running) log->push_back("end " + name);
    running = false;
  }
  void Report(CalibrationResults result, glm::vec3 position = glm::vec3(0.0f),
              glm::quat rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f)) {
    // Cleared before the callback runs, so an EndCalibration from inside it writes no "end" line.
    running = false;
    // The callback may begin the method again, which overwrites the member; the copy stays alive
    // until the call returns.
    Callback cb = callback;
    if (cb) cb(CalibrationData{result, position, rotation});
  }
};

// Keeps the title and buttons of the latest Show. Non-empty buttons mean that the popup is open,
// which EnterAR relies on.
struct FakePopup : Engine::Component, General::IPopupWindow {
  int shows = 0;
  std::string title;
  std::vector<General::PromptButton> buttons;
  void Show(const std::string& t, const std::string&, std::vector<General::PromptButton> b, General::Icon,
            std::shared_ptr<Engine::Texture2D>) override {
    ++shows;
    title = t;
    buttons = std::move(b);
  }
  // Presses the first button. The at call throws std::out_of_range when no popup is open, so a
  // wrong press fails the test.
  void Press() {
    // Copied out because clear destroys the button that holds it. Clearing comes before the call,
    // so a popup shown by the action keeps its own buttons.
    auto action = buttons.at(0).onClickCallback;
    buttons.clear();
    if (action) action();
  }
};

struct FakeToasts : Engine::Component, General::IInfoOverlay {
  Log* log = nullptr;
  std::vector<std::string> terms;
  void ShowTerm(const General::ToastTermRequest& request, std::function<void(const std::string&)>) override {
    terms.push_back(request.term);
  }
  void RemoveToast(const std::string&, bool) override {}
  void RemoveAllToasts() override { log->push_back("toasts removed"); }
  bool UpdateToastIfExisting(const std::string&, const std::string&, float) override { return false; }
};

struct FakeAnalytics : Engine::Component, General::IAnalytics {
  std::vector<std::string> names;
  // The view may point to text that ends with the call, so the name is stored as a string of its
  // own.
  void SendAnalyticsEvent(std::string_view name, std::string_view) override { names.emplace_back(name); }
};

// One world per test, with the manager wired to fakes. SetUp publishes the settings, fills the
// database, builds the nodes and lets two frames pass; tests then use EnterAR and FindFloor for
// the usual path. The component pointers are null until BuildScene has run and are not owned here.
class ARManagerFixture : public ::testing::Test {
 protected:
  static constexpr double kFrame = 1.0 / 60.0;

  ARManagerFixture() = default;
  // A world of other options (a simulation's, that settles its workers each frame).
  explicit ARManagerFixture(Engine::WorldOptions options) : world(std::move(options)) {}

  // Declared before scope and sim, which are built from it; members are made in this order and
  // destroyed in reverse.
  Engine::World world;
  Engine::World::Scope scope{world};
  Platform::AR::ARSimulation& sim = Platform::AR::ARSimulation::Of(world);
  std::shared_ptr<General::ProjectConfiguration> settings = std::make_shared<General::ProjectConfiguration>();
  std::unique_ptr<Data::DatabaseManager> db;
  // The fakes hold its address, so tests empty it with clear and it has to stay this one object.
  Log log;
  Location::ContentManager* content = nullptr;
  UI::LoadingScreenViewController* loading = nullptr;
  UI::GenericViewController* cameraView = nullptr;
  FakeScenes* scenes = nullptr;
  FakeMedia* media = nullptr;
  FakeGuideTools* guide = nullptr;
  FakeOverlay* overlay = nullptr;
  FakeTutorial* tutorial = nullptr;
  FakeMethod* marker = nullptr;
  FakeMethod* geospatial = nullptr;
  FakeMethod* cloud = nullptr;
  FakePopup* popup = nullptr;
  FakeToasts* toasts = nullptr;
  FakeAnalytics* analytics = nullptr;
  Engine::Node* origin = nullptr;
  ARCalibrationManager* manager = nullptr;

  // Stations "001".."003", image-marker mode, one active scene each; "001" current.
  void SetUp() override {
    settings->projectName = "Sample";
    world.Service<General::ActiveProjectConfiguration>().Publish(settings);
    Data::UserManager::SetCurrentPersona(std::make_shared<Data::Traveller>());
    // Granted up front so that the permission does not hold up StartAR; a test of a denial changes
    // the state itself.
    Platform::Permissions::SimulatedPermissions::Of(world).SetState(
        Platform::Permissions::kCamera, Platform::Permissions::SimulatedPermissions::State::Granted);
    db = std::make_unique<Data::DatabaseManager>(world);
    // For i = 2 this gives stationID "002", stationIDInt 2 and one scene "20". The order matters,
    // as Station(n) finds a record by position.
    for (int i = 1; i <= 3; ++i) {
      auto station = std::make_shared<Data::StationRecord>();
      station->stationID = "00" + std::to_string(i);
      station->stationIDInt = i;
      auto scene = std::make_shared<Data::SceneRecord>();
      scene->sceneID = std::to_string(i * 10);
      scene->active = true;
      station->scenes.push_back(scene);
      db->stations().push_back(station);
    }
    world.Build([this] { BuildScene(); });
    content->currentStation = Station(1);
    content->currentScene = Station(1)->scenes.front();
    world.StepFrames(2, kFrame);
  }

  // Order matters: the loading screen comes before the fake scenes that link to it, and the
  // manager last, when the objects its fields link to exist. The links are set inside Build,
  // before SetUp steps the first frame.
  void BuildScene() {
    Engine::Node* canvas = world.CreateNode("Canvas");
    canvas->AddComponent<Engine::Canvas>();
    world.CreateNode("UIManager", canvas)->AddComponent<UI::UIManager>();
    loading = AddView<UI::LoadingScreenViewController>(canvas, "LoadingScreen");
    cameraView = AddView<UI::GenericViewController>(canvas, "CameraView");

    Engine::Node* fakes = world.CreateNode("Fakes");
    scenes = fakes->AddComponent<FakeScenes>();
    scenes->log = &log;
    scenes->loadingScreen = loading->Weak<UI::LoadingScreenViewController>();
    media = fakes->AddComponent<FakeMedia>();
    guide = fakes->AddComponent<FakeGuideTools>();
    guide->log = &log;
    overlay = fakes->AddComponent<FakeOverlay>();
    overlay->log = &log;
    tutorial = fakes->AddComponent<FakeTutorial>();
    tutorial->log = &log;
    popup = fakes->AddComponent<FakePopup>();
    toasts = fakes->AddComponent<FakeToasts>();
    toasts->log = &log;
    analytics = fakes->AddComponent<FakeAnalytics>();
    General::IAnalytics::Register(world, analytics->Weak<General::IAnalytics>());
    // Three objects of one class on one node; the name tells them apart in the log, as in "begin
    // marker".
    marker = AddMethod(fakes, "marker");
    geospatial = AddMethod(fakes, "geospatial");
    cloud = AddMethod(fakes, "cloud");
    origin = world.CreateNode("ObjectsOrigin");

    content = world.CreateNode("ContentManager")->AddComponent<Location::ContentManager>();
    Data::DatabaseManager* raw = db.get();
    content->databaseManager = [raw] { return raw; };

    manager = world.CreateNode("ARCalibrationManager")->AddComponent<ARCalibrationManager>();
    manager->contentManager = content->Weak<Location::ContentManager>();
    manager->databaseManager = [raw] { return raw; };
    manager->objectsOrigin = origin->Weak();
    manager->infoOverlay = toasts->Weak<General::IInfoOverlay>();
    manager->popup = popup->Weak<General::IPopupWindow>();
    manager->loadingScreen = loading->Weak<UI::LoadingScreenViewController>();
    manager->cameraViewController = cameraView->Weak<UI::AbstractViewController>();
    manager->arSceneControl = scenes->Weak<IARSceneControl>();
    manager->media = media->Weak<IARMedia>();
    manager->guideTools = guide->Weak<IARGuideTools>();
    manager->coachingOverlay = overlay->Weak<IARCoachingOverlay>();
    manager->markerTutorial = tutorial->Weak<IMarkerTutorial>();
    manager->markerCalibrator = marker->Weak<CalibrationMethodBase>();
    manager->geospatialCalibrator = geospatial->Weak<CalibrationMethodBase>();
    manager->cloudAnchorCalibrator = cloud->Weak<CalibrationMethodBase>();
  }

  template <class V>
  V* AddView(Engine::Node* canvas, const std::string& name) {
    Engine::Node* node = world.CreateNode(name, canvas);
    node->AddComponent<Engine::RectTransform>();
    V* view = node->AddComponent<V>();
    // Without an animation, isVisible can be checked right after a show or hide, with no frames in
    // between.
    view->animationMethod = UI::ViewAnimationMethod::Instant;
    view->disableViewNameLogging = true;
    return view;
  }

  FakeMethod* AddMethod(Engine::Node* node, std::string name) {
    auto* method = node->AddComponent<FakeMethod>();
    method->log = &log;
    method->name = std::move(name);
    return method;
  }

  // Counts from 1: Station(1) is stations()[0], and 1 to 3 are valid after SetUp. The record is
  // shared with the database, so a change to it is seen there.
  std::shared_ptr<Data::StationRecord> Station(int n) { return db->stations()[n - 1]; }
  void Frames(int n) { world.StepFrames(n, kFrame); }
  void Run(double seconds) { world.RunFor(seconds, kFrame); }

  // StartAR, the warm-up and scene building, the readiness routine and the
  // caution popup (pressed when shown): the camera view is up.
  void EnterAR() {
    manager->StartAR();
    Run(1.0);
    // There may be no popup, as for project "QTV" or a second start; Press would throw then.
    if (!popup->buttons.empty()) popup->Press();
    Frames(1);
    // A failed ASSERT leaves this helper, not the calling test, which runs on with the failure
    // recorded.
    ASSERT_TRUE(cameraView->isVisible) << "AR did not become ready";
  }
  // A floor 1.2 m under the camera, found by the coaching (the overlay hides).
  void FindFloor(float metresBelow = 1.2f) {
    // The plane is added while the overlay counts as shown, and two frames let it be detected
    // before hidden is raised. The other way round, the coaching would end with no floor found.
    overlay->shown.Raise();
    sim.AddFloorBelowCamera(metresBelow);
    Frames(2);
    overlay->hidden.Raise();
  }
};

}  // namespace Mirvel::ARCalibration::Testing
