// A device for the guided-tour tests: a world with a small tour database
// (stations "001" with scenes 10, 11, 12 active and 13 inactive plus two
// no-AR media objects, "002" with scene 20, "003" without AR), real tour
// progress, the channel, the interpreter and the guide mode controller, and
// recording fakes of every collaborator. Fakes write what they are asked
// into one log; the commands handed to the transport are read back from the
// channel's log lines. Station "001" and scene 10 are current; AR is on and
// calibrated; guide sync is on.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/DatabaseManager.h"
#include "data/Personas.h"
#include "data/SceneRecord.h"
#include "data/StationRecord.h"
#include "data/UserManager.h"
#include "engine/Canvas.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/Logger.h"
#include "frame/ProjectConfiguration.h"
#include "location/ContentManager.h"
#include "location/PreviewPanelCollaborators.h"
#include "multiuser/GuideModeController.h"
#include "multiuser/GuidedTourCollaborators.h"
#include "multiuser/MultipeerManager.h"
#include "multiuser/TourCommandInterpreter.h"
#include "ui/IPointOfInterestPanel.h"

namespace Mirvel::Multiuser::Testing {

using Log = std::vector<std::string>;

// Unix milliseconds for the world clock's wall time. It divides evenly by 1000, so the device
// starts on a whole second: 1,700,000,000.
inline constexpr std::int64_t kStart = 1'700'000'000'000;
inline constexpr double kFrame = 1.0 / 60;
inline constexpr const char* kTimestamp = "2024-03-05T14-07-09Z";

// Pastes both arguments into the JSON unescaped, so a quote or backslash in either would break the
// text. Changing firstStationId renames the first station but leaves its scenes 10 to 13 as they
// are, which gives a test a database where the station that was current no longer exists under its
// old id.
inline std::string TourText(const std::string& timestamp, const std::string& firstStationId = "001") {
  return R"({"timestamp":")" + timestamp +
         R"(","scenes":[{"sceneID":"10","active":true},{"sceneID":"11","active":true},)"
         R"({"sceneID":"12","active":true},{"sceneID":"13","active":false},{"sceneID":"20","active":true},)"
         R"({"sceneID":"30","active":true}],"stations":[{"stationID":")" +
         firstStationId +
         R"(","stationIDInt":1,"scenes":[{"sceneID":"10"},{"sceneID":"11"},{"sceneID":"12"},{"sceneID":"13"}],)"
         R"("noARObjects":[{"objectID":"v","videoPath":"media/intro.mp4","titleTerm":"Media.Intro"},)"
         R"({"objectID":"i","imagePath":"media/map.png","titleTerm":"Media.Map"}]},)"
         R"({"stationID":"002","stationIDInt":2,"scenes":[{"sceneID":"20"}]},)"
         R"({"stationID":"003","stationIDInt":3,"isARStation":false,"scenes":[{"sceneID":"30"}]}]})";
}

struct Recording : Engine::Component {
  // Not owned. TourDevice::Add points it at the device's log right after the component is created,
  // and Note dereferences it unchecked, so a fake must not note anything from its constructor.
  Log* log = nullptr;
  void Note(const std::string& line) const { log->push_back(line); }
};

struct FakeAR : Recording, IGuideAR {
  bool on = true;
  bool calibrated = true;
  Engine::Event<bool> changed;
  bool IsAREnabled() const override { return on; }
  Engine::Event<bool>& OnARChanged() override { return changed; }
  bool IsCalibrated() const override { return calibrated; }
  Engine::Event<>& OnCalibrationSuccess() override { return calibrationSucceeded; }
  Engine::Event<> calibrationSucceeded;
  void StartAR() override { Note("start AR"); }
  // The flags are written as three digits in parameter order, so a call with focusLost alone
  // leaves "reset calibration 100".
  void ResetARCalibration(bool focusLost, bool deleteScenes, bool hideScene) override {
    Note("reset calibration " + std::to_string(focusLost) + std::to_string(deleteScenes) + std::to_string(hideScene));
  }
  // The field changes before the event is raised, so a listener that asks IsAREnabled during the
  // event gets the new value. The event is raised even when the value stays the same. Assigning
  // `on` directly changes the answer without telling anyone.
  void Switch(bool value) {
    on = value;
    changed.Raise(value);
  }
};

struct FakeScenes : Recording, IGuideScenes {
  std::vector<std::string> downloaded;
  bool contentActive = true;
  std::vector<std::string> DownloadedStations() const override { return downloaded; }
  bool IsCurrentSceneContentActive() const override { return contentActive; }
  void AddAdminColliders(Engine::Node& node) override { Note("colliders " + node.Name()); }
};

// Playing and pausing flip `started`, but no call here moves `time`. A test that needs a playback
// position sets the field itself.
struct FakeAudio : Recording, IGuideAudio {
  bool clip = true;
  bool started = false;
  float time = 0;
  bool HasClip() const override { return clip; }
  bool IsAudioStarted() const override { return started; }
  float Time() const override { return time; }
  void PlayAudio() override {
    started = true;
    Note("play");
  }
  void PauseAudio() override {
    started = false;
    Note("pause");
  }
  // The cast cuts towards zero, so 9.9 seconds is noted as "skip 9".
  void SkipSeconds(float s) override { Note("skip " + std::to_string(static_cast<int>(s))); }
  // The value is kept with the six decimals of std::to_string, so 12.5 is noted as "seek
  // 12.500000". An expected line has to be spelled that way.
  void SeekAudio(float s) override { Note("seek " + std::to_string(s)); }
  void FadeInVolume(float s) override { Note("fade in " + std::to_string(static_cast<int>(s))); }
};

struct FakeIdle : Recording, IGuideIdleScreen {
  bool visible = false;
  bool IsVisible() const override { return visible; }
  // Visibility changes within the call, with or without a fade. The flag shows only in the log, as
  // in "idle show at once".
  void ShowIdleScreen(bool show, bool dontFade) override {
    visible = show;
    Note(std::string(show ? "idle show" : "idle hide") + (dontFade ? " at once" : ""));
  }
};

struct FakeMedia : Recording, IGuideFullscreenMedia {
  void ShowView(bool show) override { Note(show ? "media show" : "media hide"); }
  // Reads the id through the pointer, so a null object is not allowed here. SetMediaTexture below
  // ignores its argument and accepts a null one.
  void SetMedia(const std::shared_ptr<Data::SceneObjectRecord>& object) override { Note("media video " + object->objectID); }
  void SetMediaTexture(const std::shared_ptr<Engine::Texture2D>&) override { Note("media image"); }
  void SetTitle(const std::string& text) override { Note("media title " + text); }
};

struct FakeImages : Recording, Location::IPreviewImages {
  // Callbacks waiting for their image, in request order. Nothing here calls them: a test answers
  // by invoking an entry, and can therefore do so late, out of order or not at all.
  std::vector<TextureDone> pending;
  void GetImageForObject(const Data::SceneObjectRecord& object, bool thumbnail, TextureDone done) override {
    Note("image request " + object.objectID + (thumbnail ? " thumbnail" : ""));
    pending.push_back(std::move(done));
  }
  // This request and the blurred one below drop their callback without calling it or noting
  // anything, so code waiting for either answer would wait for ever.
  void GetFirstThumbnailForScene(const Data::SceneRecord&, TextureDone) override {}
  void GetBlurredImageForObject(const Data::SceneObjectRecord&, TextureDone) override {}
};

struct FakeLive : Recording, IGuideLivestream {
  bool on = false;
  bool IsLiveStreamModeEnabled() const override { return on; }
  void SetLiveStreamMode(bool value) override {
    on = value;
    Note(value ? "live on" : "live off");
  }
};

struct FakeLook : Recording, IGuideCameraAdjustment {
  void Activate(const Data::CameraAdjustment&) override { Note("camera look"); }
};

struct FakeButton : Recording, IStartTourButton {
  bool shown = false;
  bool interactable = false;
  // Counts SetInteractable calls, including those that repeat the same value. That call writes no
  // log line, so this counter is how a test sees that the button was evaluated again.
  int checks = 0;
  bool logic = true;
  void SetShown(bool value) override {
    shown = value;
    Note(value ? "button show" : "button hide");
  }
  void SetInteractable(bool value) override {
    interactable = value;
    ++checks;
  }
  bool HasStartStationLogic() const override { return logic; }
  void PlayStartEffect() override { Note("start effect"); }
};

struct FakeVisuals : Recording, IARDebugVisuals {
  // Stays null until a test sets it. BuildScene fills TourDevice::origin, which is a different
  // field, so by default RigOrigin reports no node.
  Engine::Node* origin = nullptr;
  void SetPlanesShown(bool shown) override { Note(shown ? "planes show" : "planes hide"); }
  void SetPointCloudsShown(bool shown) override { Note(shown ? "clouds show" : "clouds hide"); }
  void EnablePointCloudManager() override { Note("clouds manager"); }
  Engine::Node* RigOrigin() const override { return origin; }
};

struct FakeScreen : Recording, IGuideModeScreen {
  bool captureVisible = false;
  void ShowCloseARButton() override { Note("close button"); }
  void PopulatePanelWithAllLocations() override { Note("panel all"); }
  bool IsCaptureViewVisible() const override { return captureVisible; }
  void Vibrate() override { Note("vibrate"); }
  void AllowLandscape() override { Note("landscape"); }
  void SetAllowedScreenOrientations() override { Note("orientations"); }
};

struct FakePanel : Recording, General::IPointOfInterestPanel {
  bool DontAllowShowing() const override { return false; }
  void SetDontAllowShowing(bool) override {}
  // Finishes before it returns, reporting true, so code chained to the end of the animation runs
  // inside the call. Just the offset is noted, cut to whole units.
  void Show(bool, bool, float offset, std::function<void(bool)> done) override {
    Note("panel show " + std::to_string(static_cast<int>(offset)));
    if (done) done(true);
  }
  // Also finishes inside the call, but leaves no log line. A test cannot see from the log that the
  // panel was hidden.
  void Hide(bool, std::function<void()> done) override {
    if (done) done();
  }
  bool IsShown() const override { return false; }
};

struct TourDevice {
  // Declared first because the database is constructed from it. Members are destroyed in reverse
  // order, so the database goes before the world it refers to.
  Engine::World world;
  std::shared_ptr<General::ProjectConfiguration> settings = std::make_shared<General::ProjectConfiguration>();
  std::unique_ptr<Data::DatabaseManager> db;
  Log log;
  FakeAR* ar = nullptr;
  FakeScenes* scenes = nullptr;
  FakeAudio* audio = nullptr;
  FakeIdle* idle = nullptr;
  FakeMedia* media = nullptr;
  FakeImages* images = nullptr;
  FakeLive* live = nullptr;
  FakeLook* look = nullptr;
  FakeButton* button = nullptr;
  FakeVisuals* visuals = nullptr;
  FakeScreen* screen = nullptr;
  FakePanel* panel = nullptr;
  Engine::Node* origin = nullptr;
  MultipeerManager* channel = nullptr;
  Location::ContentManager* content = nullptr;
  TourCommandInterpreter* interpreter = nullptr;
  GuideModeController* controller = nullptr;
  // Number of Logic lines that existed at the last MarkLog. Sent and Logged start reading at this
  // index, so earlier lines are out of their sight.
  std::size_t logicMark = 0;

  explicit TourDevice(std::shared_ptr<Data::Persona> persona, bool guideSync = true, const std::string& name = "device")
      : world(Engine::WorldOptions{.name = name}) {
    // The logger, persona and channel calls that follow take no world argument. The scope names
    // the world they act on, which matters as soon as a test holds two devices.
    Engine::World::Scope scope(world);
    world.GetClock().SetWallClockStart(kStart);
    settings->useMultipeerGuideSync = guideSync;
    world.Service<General::ActiveProjectConfiguration>().Publish(settings);
    General::Logger::SetBuildFlags({.developmentEditor = true, .debugBuild = true});
    Data::UserManager::SetCurrentPersona(std::move(persona));
    db = std::make_unique<Data::DatabaseManager>(world);
    // Has to come before the scene is built, because BuildScene copies the raw database pointer
    // into the components' lookups.
    db->LoadFromParsedJSON(db->ParseJSON(TourText(kTimestamp)));
    world.Build([this] { BuildScene(); });
    content->currentStation = Station("001");
    content->currentScene = Scene("10");
    // Lets one frame pass with the station and scene already set, so that startup work is over
    // before the log is cleared and the mark is set. Without the two lines after it, a test's
    // expected lines would be mixed with those of the setup.
    world.StepFrames(1, kFrame);
    log.clear();
    MarkLog();
  }

  // Runs inside World::Build, after the database exists and with the device's scope open.
  // Components are created before the weak references to them are taken, and the channel and the
  // interpreter are joined in both directions once both are there.
  void BuildScene() {
    Engine::Node* fakes = world.CreateNode("Fakes");
    ar = Add<FakeAR>(fakes);
    scenes = Add<FakeScenes>(fakes);
    audio = Add<FakeAudio>(fakes);
    idle = Add<FakeIdle>(fakes);
    media = Add<FakeMedia>(fakes);
    images = Add<FakeImages>(fakes);
    live = Add<FakeLive>(fakes);
    look = Add<FakeLook>(fakes);
    button = Add<FakeButton>(fakes);
    visuals = Add<FakeVisuals>(fakes);
    screen = Add<FakeScreen>(fakes);
    panel = Add<FakePanel>(fakes);
    origin = world.CreateNode("ObjectsOrigin");

    // The lookups below hold this pointer by value. Loading other data into the same
    // DatabaseManager is fine, but replacing the object in `db` would leave them pointing at a
    // destroyed one.
    Data::DatabaseManager* raw = db.get();
    content = world.CreateNode("ContentManager")->AddComponent<Location::ContentManager>();
    content->databaseManager = [raw] { return raw; };
    channel = MultipeerManager::Instance();
    channel->currentStation = content->Weak<General::ICurrentStation>();

    Engine::Node* guide = world.CreateNode("GuideMode");
    interpreter = guide->AddComponent<TourCommandInterpreter>();
    controller = guide->AddComponent<GuideModeController>();
    // The channel sees the interpreter through its interface, while the controller further down
    // gets the concrete type. The references in both directions are weak, so neither component
    // keeps the other alive.
    channel->interpreter = interpreter->Weak<ITourCommandInterpreter>();

    interpreter->multipeerManager = channel->Weak<MultipeerManager>();
    interpreter->guideModeController = controller->Weak<GuideModeController>();
    interpreter->contentManager = content->Weak<Location::ContentManager>();
    interpreter->databaseManager = [raw] { return raw; };
    interpreter->arCalibration = ar->Weak<IGuideAR>();
    interpreter->scenes = scenes->Weak<IGuideScenes>();
    interpreter->audio = audio->Weak<IGuideAudio>();
    interpreter->idleScreen = idle->Weak<IGuideIdleScreen>();
    interpreter->fullscreenMedia = media->Weak<IGuideFullscreenMedia>();
    interpreter->images = images->Weak<Location::IPreviewImages>();
    interpreter->livestream = live->Weak<IGuideLivestream>();
    interpreter->cameraAdjustment = look->Weak<IGuideCameraAdjustment>();
    interpreter->poiPanel = panel->Weak<General::IPointOfInterestPanel>();

    // The controller shares its fakes with the interpreter where both need one, such as AR, scenes
    // and the idle screen. Their requests therefore land in one log in the order they were made.
    controller->startTourButton = button->Weak<IStartTourButton>();
    controller->multipeerManager = channel->Weak<MultipeerManager>();
    controller->interpreter = interpreter->Weak<TourCommandInterpreter>();
    controller->contentManager = content->Weak<Location::ContentManager>();
    controller->databaseManager = [raw] { return raw; };
    controller->objectsOrigin = origin->Weak();
    controller->arCalibration = ar->Weak<IGuideAR>();
    controller->scenes = scenes->Weak<IGuideScenes>();
    controller->idleScreen = idle->Weak<IGuideIdleScreen>();
    controller->livestream = live->Weak<IGuideLivestream>();
    controller->debugVisuals = visuals->Weak<IARDebugVisuals>();
    controller->screen = screen->Weak<IGuideModeScreen>();
  }

  // Fakes must be added through this method: one created with AddComponent alone would have a null
  // log and crash on its first note.
  template <class F>
  F* Add(Engine::Node* node) {
    F* fake = node->AddComponent<F>();
    fake->log = &log;
    return fake;
  }

  // Returns the database's own record, not a copy, so a change made through it is seen by the
  // components too. The result is null for an unknown id, which callers have to rule out before
  // using it.
  std::shared_ptr<Data::StationRecord> Station(const std::string& id) {
    for (const auto& s : db->stations())
      if (s->stationID == id) return s;
    return nullptr;
  }
  std::shared_ptr<Data::SceneRecord> Scene(const std::string& id) {
    for (const auto& s : db->scenes())
      if (s->sceneID == id) return s;
    return nullptr;
  }
  // Gives "" when no station is current, so a test can compare the result without checking for
  // null first.
  std::string CurrentStationId() const { return content->currentStation ? content->currentStation->stationID : ""; }
  std::string CurrentSceneId() const { return content->currentScene ? content->currentScene->sceneID : ""; }

  std::vector<std::string> LogicLines() {
    Engine::World::Scope scope(world);
    return General::Logger::Lines(General::Logger::LogType::Logic);
  }
  // Lines are not removed, just skipped from here on. `log` is separate and has to be cleared on
  // its own.
  void MarkLog() { logicMark = LogicLines().size(); }
  // What was handed to the transport since the mark: "<type> to <peer>".
  std::vector<std::string> Sent() {
    // Commands the channel does not log, such as hello, isCalibrated and seekVideoImmediately, do
    // not appear in this list even though they are sent.
    std::vector<std::string> sent;
    const auto lines = LogicLines();
    // Searched for inside the line because a device without a transport writes "(Would be) " in
    // front. "(Would be) sending multipeer command startTour to guestA" yields "startTour to
    // guestA", the same as with a transport.
    const std::string key = "sending multipeer command ";
    for (std::size_t i = logicMark; i < lines.size(); ++i)
      if (const auto at = lines[i].find(key); at != std::string::npos) sent.push_back(lines[i].substr(at + key.size()));
    return sent;
  }
  // Matches a part of a line, since the mark. A short text can therefore be found in an unrelated
  // line, so a check for absence needs a distinctive one.
  bool Logged(const std::string& part) {
    const auto lines = LogicLines();
    for (std::size_t i = logicMark; i < lines.size(); ++i)
      if (lines[i].find(part) != std::string::npos) return true;
    return false;
  }
  std::string Pref(const std::string& key) { return world.Prefs().GetString(key); }
};

}  // namespace Mirvel::Multiuser::Testing
