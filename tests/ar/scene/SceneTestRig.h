// A device for the scene manager's tests: tour progress with one station of
// two scenes, the content origin, a loading screen, AR switched on, the
// "VareVedodos" layer, a scriptable content source (deliver, fail or hold
// per address), recording fakes of the popup, the intro-video viewer, the
// editor, the guided-tour channel, the guiding line and the direction
// indicator, and a scene-object component whose answer the test chooses.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ar/scene/ARSceneManager.h"
#include "ar/scene/AbstractSceneObjectBehaviour.h"
#include "data/IUploadDownloadHandler.h"
#include "data/Personas.h"
#include "data/SceneObjectRecord.h"
#include "data/SceneRecord.h"
#include "data/StationRecord.h"
#include "data/UploadDownloadManager.h"
#include "data/UserManager.h"
#include "engine/Canvas.h"
#include "engine/Material.h"
#include "engine/MeshRenderer.h"
#include "engine/Node.h"
#include "engine/Primitive.h"
#include "engine/RectTransform.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/IARSwitch.h"
#include "frame/MessageHandler.h"
#include "frame/MessageTypes.h"
#include "frame/Messages.h"
#include "location/ContentManager.h"
#include "ui/IPopupWindow.h"
#include "ui/LoadingScreenViewController.h"
#include "ui/UIManager.h"
#include "support/TestTerms.h"

namespace Mirvel::ARScene::Testing {

using Journal = std::vector<std::string>;
using Results = AbstractSceneObjectBehaviour::Results;

// A scene-object component that answers as told and writes what it is asked.
struct ScriptedObject : AbstractSceneObjectBehaviour {
  // Never keeps the request open; the other two answer inside the call.
  enum class Answer { Success, Failure, Never };
  Answer answer = Answer::Success;
  std::string label = "scripted";
  // Shared with the rig so that entries from several objects end up in one order. May be null, in
  // which case nothing is written.
  std::shared_ptr<Journal> journal;
  // The completion callback of a Never request, for a test to call later. A second request
  // replaces it.
  std::function<void(Results)> pending;

  // The journal entry comes first, so an unanswered request is recorded too. Success and Failure
  // both report full progress before the result, and either callback may be empty.
  void DownloadContent(std::function<void(Results)> onComplete, std::function<void(float)> onProgress) override {
    if (journal) journal->push_back(label + ":download");
    if (answer == Answer::Never) {
      pending = std::move(onComplete);
      return;
    }
    if (onProgress) onProgress(1.0f);
    if (onComplete) onComplete(answer == Answer::Success ? Results::Success : Results::Failure);
  }
  void OnAddedToScene() override {}
  void OnSceneActivated() override {
    if (journal) journal->push_back(label + ":activated");
  }
  void OnSceneDeactivated() override {
    if (journal) journal->push_back(label + ":deactivated");
  }
};

// A content source answering per address: deliver (the fill sets what the
// result carries), fail with a status, or hold until the test releases it.
class FakeContent : public Data::IUploadDownloadHandler {
 public:
  enum class Mode { Deliver, Fail, Hold };
  // A script for one address. It stays in place after use, so repeated requests get the same
  // treatment until the test changes it.
  struct Reply {
    Mode mode = Mode::Deliver;
    // Used only when the reply fails.
    Data::UploadDownloadHandlerStatus status = Data::UploadDownloadHandlerStatus::GenericError;
    // Runs when the answer is given, not when the reply is set up, so a held request sees the
    // state at its release. Empty leaves the result as constructed.
    std::function<void(Data::AssetDownloadResult&)> fill;
    std::vector<float> progress;  // sent before the answer
  };
  // One waiting request with its own callbacks; the same path can be in the list more than once.
  struct Held {
    std::string path;
    Data::OnAssetCompleted completed;
    Data::OnHandlerFailed failed;
    Data::OnHandlerProgress progress;
  };

  std::map<std::string, Reply> replies;  // other addresses: NotFound
  // Each requested address in order, unknown ones included, so tests can check both what was
  // loaded and how often.
  std::vector<std::string> asked;
  std::vector<Held> held;

  SupportedFeatures GetSupportedFeatures() const override { return {false, true, false, false}; }
  // Records the address, sends the scripted progress, then holds or answers. A delivered or failed
  // request is answered before this returns, so callers meet their callbacks inside their own
  // call.
  void DownloadAsset(Data::AssetKind, const std::string& path, Data::OnAssetCompleted onCompleted,
                     Data::OnHandlerFailed onFailed, Data::OnHandlerProgress onProgress) override {
    asked.push_back(path);
    auto it = replies.find(path);
    if (it == replies.end()) {
      onFailed(Data::UploadDownloadHandlerStatus::NotFound, Data::UploadDownloadError{"not here"});
      return;
    }
    // A reference into the map. Callbacks may add addresses, since that leaves std::map entries in
    // place, but must not erase this one while it is in use.
    const Reply& reply = it->second;
    for (float v : reply.progress)
      if (onProgress) onProgress(v);
    // The progress above has gone out already, so a held request looks like a download that
    // stalled partway.
    if (reply.mode == Mode::Hold) {
      held.push_back({path, std::move(onCompleted), std::move(onFailed), std::move(onProgress)});
      return;
    }
    Answer(reply, onCompleted, onFailed);
  }
  // Answers every held request for `path` as its reply says (Hold: deliver).
  void Release(const std::string& path, bool fail = false) {
    // The matching requests are moved out first, because an answer may start new downloads that
    // add to the held list. Answering while walking that list would break the loop; this way a
    // request made meanwhile waits for the next Release.
    std::vector<Held> now;
    std::erase_if(held, [&](Held& h) {
      if (h.path != path) return false;
      now.push_back(std::move(h));
      return true;
    });
    for (Held& h : now) {
      // A copy, so that the stored reply keeps its Hold mode and the next request for the path is
      // held again. With fail set, the status comes from the stored reply.
      Reply reply = replies[path];
      reply.mode = fail ? Mode::Fail : Mode::Deliver;
      Answer(reply, h.completed, h.failed);
    }
  }
  // Uploads fail at once, while the two calls below succeed at once: the listing hands over a
  // newly made result and the reload just reports that it is done.
  void UploadAsset(const std::string&, const std::optional<std::string>&, Data::OnHandlerDone,
                   Data::OnHandlerFailed onFailed, Data::OnHandlerProgress) override {
    onFailed(Data::UploadDownloadHandlerStatus::GenericError, Data::UploadDownloadError{"no uploads"});
  }
  void ListAllAssets(Data::OnAssetListCompleted onCompleted, Data::OnHandlerFailed, Data::OnHandlerProgress) override {
    onCompleted(std::make_shared<Data::AssetListDownloadResult>());
  }
  void ReloadFileList(Data::OnHandlerDone onCompleted) override { onCompleted(); }

 private:
  static void Answer(const Reply& reply, const Data::OnAssetCompleted& completed, const Data::OnHandlerFailed& failed) {
    if (reply.mode == Mode::Fail) {
      failed(reply.status, Data::UploadDownloadError{"scripted failure"});
      return;
    }
    // Each answer gets its own result, so what one request does with it cannot show up in another.
    auto result = std::make_shared<Data::AssetDownloadResult>();
    if (reply.fill) reply.fill(*result);
    completed(result);
  }
};

// Keeps the last popup shown and counts how many there were. No buttons means that no popup is
// open.
struct FakePopup : Engine::Component, General::IPopupWindow {
  int shows = 0;
  std::string title, message;
  General::Icon icon = General::Icon::None;
  std::vector<General::PromptButton> buttons;
  void Show(const std::string& t, const std::string& m, std::vector<General::PromptButton> b, General::Icon i,
            std::shared_ptr<Engine::Texture2D>) override {
    ++shows;
    title = t;
    message = m;
    icon = i;
    buttons = std::move(b);
  }
  // Presses the first button. Its action is copied and the buttons are cleared before it runs,
  // because the action may open another popup; clearing afterwards would wipe the new popup's
  // buttons. The check returns from Press when nothing is open.
  void Press() {
    ASSERT_FALSE(buttons.empty()) << "no popup is open";
    auto action = buttons.front().onClickCallback;
    buttons.clear();
    if (action) action();
  }
};

struct FakeViewer : Engine::Component, IIntroVideoViewer {
  bool shown = false;
  int shows = 0;
  std::string title;
  std::vector<std::string> played;  // "clip:<name>" or "path:<path>"
  // Hide raises closing; nothing here raises ended, so a test does that itself to play a video to
  // its end.
  Engine::Event<> closing, ended;
  void SetTitle(const std::string& text) override { title = text; }
  // Calls done before returning, as if the view had no opening animation.
  void Show(std::function<void()> done) override {
    ++shows;
    shown = true;
    if (done) done();
  }
  void Hide() override {
    // A second Hide does nothing, so closing is raised once for each time the viewer was shown and
    // hidden.
    if (!shown) return;
    shown = false;
    closing.Raise();
  }
  void PlayVideoClip(std::shared_ptr<Data::VideoClipAsset> clip) override {
    // A null clip is recorded as "clip:" with no name, so a test can tell it from no call.
    played.push_back("clip:" + (clip ? clip->name : std::string()));
  }
  void PlayVideoPath(const std::string& path) override { played.push_back("path:" + path); }
  Engine::Event<>& OnViewWillBecomeInvisible() override { return closing; }
  Engine::Event<>& OnPlaybackEnded() override { return ended; }
};

struct FakeEditor : Engine::Component, ISceneEditor {
  bool manipulation = false;
  bool toolbar = false;
  // -1 until a face is set; after that it holds the latest one.
  int pickupFace = -1;
  std::vector<std::string> collidersFor;  // node names
  // Tests raise these events to act as the editor; the fake does not raise them itself.
  Engine::Event<Engine::Node&> removing;
  Engine::Event<> toolbarShown;
  Engine::Event<> toolbarHidden;
  Engine::Event<> deselected;
  bool IsObjectManipulationEnabled() const override { return manipulation; }
  bool IsEditToolbarShown() const override { return toolbar; }
  void AddEditingColliders(Engine::Node& node) override { collidersFor.push_back(node.Name()); }
  void SetPickupButtonFace(int face) override { pickupFace = face; }
  Engine::Event<Engine::Node&>& OnBeforeRemoveObject() override { return removing; }
  Engine::Event<>& OnShowToolbar() override { return toolbarShown; }
  Engine::Event<>& OnHideToolbar() override { return toolbarHidden; }
  Engine::Event<>& ObjectDeselected() override { return deselected; }
};

// One component stands in for three interfaces, so the manager's three references lead to the same
// counters.
struct FakeGuidance : Engine::Component, ISceneGuideSync, Location::IGuidingLine, IDirectionIndicatorControl {
  int mediaStateRequests = 0;
  int targetsCleared = 0;
  int indicatorHidden = 0;
  void AskForGuideMediaState() override { ++mediaStateRequests; }
  void SetTarget(Engine::WeakPtr<Engine::Node> target, float, std::function<void()>) override {
    // Counts just the calls that take the target away; setting a real node leaves no trace here.
    if (!target) ++targetsCleared;
  }
  void HideDirectionIndicator() override { ++indicatorHidden; }
};

struct FakeARSwitch : Engine::Component, General::IARSwitch {
  // Changing this flag raises nothing. A test that wants listeners to hear of it raises the event
  // as well.
  bool on = true;
  Engine::Event<bool> changed;
  bool IsAREnabled() const override { return on; }
  Engine::Event<bool>& OnARChanged() override { return changed; }
};

// Base for the scene manager's tests. SetUp leaves a station with scenes "10" and "20", the first
// of them current, and a visible loading screen. A test then scripts content with the Serve
// helpers, calls Build, and reads the journal, the fakes and the scene roots under the origin.
class SceneRig : public ::testing::Test {
 public:
  static constexpr double kFrame = 1.0 / 60.0;
  static constexpr int kLayer = 9;
  static constexpr const char* kLanguage = "en";

  Engine::World world;
  Engine::World::Scope scope{world};
  std::shared_ptr<General::ProjectConfiguration> settings = std::make_shared<General::ProjectConfiguration>();
  std::shared_ptr<FakeContent> content = std::make_shared<FakeContent>();
  std::shared_ptr<Journal> journal = std::make_shared<Journal>();
  std::shared_ptr<Data::StationRecord> station = std::make_shared<Data::StationRecord>();
  Location::ContentManager* progress = nullptr;
  UI::LoadingScreenViewController* loading = nullptr;
  FakePopup* popup = nullptr;
  FakeViewer* viewer = nullptr;
  FakeEditor* editor = nullptr;
  FakeGuidance* guidance = nullptr;
  FakeARSwitch* ar = nullptr;
  Engine::Node* origin = nullptr;
  Engine::Node* templates = nullptr;  // inactive holder of content templates
  ARSceneManager* manager = nullptr;
  int initializedRaised = 0;
  int closeARSent = 0;
  // A member and not a local lambda, because adding and removing the listener must both refer to
  // this same function.
  std::function<void()> onCloseAR = [this] { ++closeARSent; };

  void SetUp() override {
    // Settings, persona, layer, language and content source are in place before the scene is
    // built, so components find them when they start.
    world.Service<General::ActiveProjectConfiguration>().Publish(settings);
    Data::UserManager::SetCurrentPersona(std::make_shared<Data::Traveller>());
    world.SetLayerName(kLayer, ARSceneManager::kSceneLayer);
    // Makes English the current language.
    Mirvel::Testing::ImportEnglishTerms(world, "Scene.Test,Text,,Test\r\n");
    Data::UploadDownloadManager::AddHandler(content);
    MessageBus::Messages::Of(world).Get<MessageBus::CloseARMsg>().AddListener(
        MessageBus::MessageHandler<>::Callable(onCloseAR));
    station->stationID = "001";
    station->stationIDInt = 1;
    for (const char* id : {"10", "20"}) {
      auto scene = std::make_shared<Data::SceneRecord>();
      scene->sceneID = id;
      scene->active = true;
      station->scenes.push_back(scene);
    }
    world.Build([this] { BuildScene(); });
    // Can be set only now, since the content manager is created during the build. The frames below
    // then run with a station and a scene already chosen.
    progress->currentStation = station;
    progress->currentScene = station->scenes.front();
    loading->Show();
    Frames(2);
  }

  void TearDown() override {
    // The listener refers to a member of the fixture, so it is removed while that member still
    // exists.
    MessageBus::Messages::Of(world).Get<MessageBus::CloseARMsg>().RemoveListener(
        MessageBus::MessageHandler<>::Callable(onCloseAR));
  }

  void BuildScene() {
    Engine::Node* canvas = world.CreateNode("Canvas");
    canvas->AddComponent<Engine::Canvas>();
    world.CreateNode("UIManager", canvas)->AddComponent<UI::UIManager>();
    Engine::Node* screen = world.CreateNode("LoadingScreen", canvas);
    screen->AddComponent<Engine::RectTransform>();
    loading = screen->AddComponent<UI::LoadingScreenViewController>();
    // Instant, so that showing or hiding the screen needs no simulated time.
    loading->animationMethod = UI::ViewAnimationMethod::Instant;
    loading->disableViewNameLogging = true;

    Engine::Node* fakes = world.CreateNode("Fakes");
    popup = fakes->AddComponent<FakePopup>();
    viewer = fakes->AddComponent<FakeViewer>();
    editor = fakes->AddComponent<FakeEditor>();
    guidance = fakes->AddComponent<FakeGuidance>();
    ar = fakes->AddComponent<FakeARSwitch>();
    General::IARSwitch::Register(world, ar->Weak<General::IARSwitch>());
    templates = world.CreateNode("Templates");
    templates->SetActive(false);
    origin = world.CreateNode("ObjectsOrigin");
    progress = world.CreateNode("ContentManager")->AddComponent<Location::ContentManager>();

    // Created after the nodes and fakes it refers to, so the references below can be taken from
    // existing components.
    manager = world.CreateNode("ARSceneManager")->AddComponent<ARSceneManager>();
    manager->objectsOrigin = origin->Weak();
    manager->contentManager = progress->Weak<Location::ContentManager>();
    manager->loadingScreen = loading->Weak<UI::LoadingScreenViewController>();
    manager->popup = popup->Weak<General::IPopupWindow>();
    manager->introVideoViewer = viewer->Weak<IIntroVideoViewer>();
    manager->editor = editor->Weak<ISceneEditor>();
    manager->guideSync = guidance->Weak<ISceneGuideSync>();
    manager->guidingLine = guidance->Weak<Location::IGuidingLine>();
    manager->directionIndicator = guidance->Weak<IDirectionIndicatorControl>();
    // Video templates whose component the test scripts; a child names the template.
    manager->videoPrefab = ScriptedTemplate("Video", ScriptedObject::Answer::Success);
    manager->videoLoopPrefab = ScriptedTemplate("Loop", ScriptedObject::Answer::Success);
    (void)manager->OnARScenesInitialized().Subscribe([this] { ++initializedRaised; });
  }

  // A template whose child `marker` carries a ScriptedObject answering `answer`.
  Engine::Template ScriptedTemplate(const std::string& marker, ScriptedObject::Answer answer) {
    // Runs for each copy that is made and adds a child named after the marker, so "Video" writes
    // "Video:download" to the journal. marker and answer are copied because the template outlives
    // this call; the journal is read from the rig when the copy is built.
    return {marker + "Prefab", [this, marker, answer](Engine::World& w, Engine::Node& root) {
              auto* object = w.CreateNode(marker, &root)->AddComponent<ScriptedObject>();
              object->answer = answer;
              object->label = marker;
              object->journal = journal;
            }};
  }

  // A content template node under the inactive holder, for the source to deliver.
  Engine::Node* ContentTemplate(const std::string& name, const std::function<void(Engine::Node&)>& build) {
    Engine::Node* root = nullptr;
    // The lambda fills root by reference before Build returns, which is why it can be handed back
    // below.
    world.Build([&] {
      root = world.CreateNode(name, templates);
      build(*root);
    });
    return root;
  }

  // For objects inside content templates. The label tells several of them apart in the shared
  // journal.
  ScriptedObject* AddScripted(Engine::Node& node, const std::string& label, ScriptedObject::Answer answer) {
    auto* object = node.AddComponent<ScriptedObject>();
    object->label = label;
    object->answer = answer;
    object->journal = journal;
    return object;
  }

  void ServeTemplate(const std::string& path, Engine::Node* templ, FakeContent::Mode mode = FakeContent::Mode::Deliver) {
    // A weak reference, so the stored reply does not keep the template alive. Each request gets
    // this same node, unlike ServeModel, which creates a new one.
    Engine::WeakPtr<Engine::Node> weak = templ->Weak();
    // The empty braces set the status to its zero value, so a test that needs a certain failure
    // code sets the status in the stored reply itself.
    content->replies[path] = {mode, {}, [weak](Data::AssetDownloadResult& r) { r.loadedObject = weak; }, {}};
  }
  // Every request gets a new model with one child mesh.
  void ServeModel(const std::string& path, FakeContent::Mode mode = FakeContent::Mode::Deliver) {
    // The nodes are made when the request is answered. Two requests therefore give two separate
    // models, and a held one creates nothing until it is released.
    content->replies[path] = {mode, {}, [this](Data::AssetDownloadResult& r) {
                                Engine::Node* model = world.CreateNode("model");
                                world.CreateNode("mesh", model);
                                r.loadedObject = model->Weak();
                                r.isGltfModel = true;
                              }, {}};
  }
  void Serve(const std::string& path, FakeContent::Mode mode = FakeContent::Mode::Deliver) {
    // Has no fill, so the delivery succeeds but carries only what a new result holds.
    content->replies[path] = {mode, {}, {}, {}};
  }

  static std::shared_ptr<Data::SceneObjectRecord> Object(const std::string& id) {
    auto record = std::make_shared<Data::SceneObjectRecord>();
    record->objectID = id;
    return record;
  }
  // An index past the station's two scenes throws instead of reading out of bounds.
  std::shared_ptr<Data::SceneRecord> Scene(int index = 0) { return station->scenes.at(index); }

  // Looks at direct children of the origin and gives the first with that name, or null when the
  // scene has no root, which tests can use to check that it is gone.
  Engine::Node* Root(const std::string& sceneId) const {
    for (Engine::Node* child : origin->Children())
      if (child->Name() == sceneId) return child;
    return nullptr;
  }
  std::size_t RootCount() const { return origin->ChildCount(); }

  // Starts the station's build and runs it past its deletion and 0.1 s wait.
  void Build() {
    manager->InitializeARContentForCurrentStation(0.0, 0.0, false);
    // At 60 frames a second this is 18 frames, three times the 0.1 s wait. Held or unanswered
    // content is still pending afterwards.
    Run(0.3);
  }
  void Frames(int n) { world.StepFrames(n, kFrame); }
  void Run(double seconds) { world.RunFor(seconds, kFrame); }
};

}  // namespace Mirvel::ARScene::Testing
