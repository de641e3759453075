// ARSceneManager: the build of the current scene, its counting and progress,
// the intro video, completion and the failure popup.
#include "ar/scene/ARSceneManager.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "ar/scene/AbstractSceneObjectBehaviour.h"
#include "data/EulerAngles.h"
#include "data/Personas.h"
#include "data/SceneRecord.h"
#include "data/StationRecord.h"
#include "data/UploadDownloadManager.h"
#include "data/UserManager.h"
#include "engine/Node.h"
#include "frame/ARSceneBuildStatus.h"
#include "frame/Logger.h"
#include "frame/MessageTypes.h"
#include "frame/Messages.h"
#include "location/ContentManager.h"
#include "platform/localization/LocalizationManager.h"
#include "ui/LoadingScreenViewController.h"

namespace Mirvel::ARScene {

namespace {

using General::Logger;

void LogScenes(const std::string& text) {
  Logger::LogToConsole(text);
  Logger::LogToUI(Logger::LogType::Scenes, text);
}

// An empty text counts as blank too, as all_of is true for an empty range. The unsigned char
// parameter matters: isspace is undefined for negative values, which UTF-8 bytes can be as plain
// char.
bool IsBlank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

}  // namespace

// One PlaceScene call: its counts, its progress table and its callbacks,
// which are dropped once the status has been reported.
struct ARSceneManager::PlaceState {
  // One answer is expected for each object, plus one for the audio if there is any; the scene is
  // finished when loadedCount reaches this number.
  std::size_t targetCount = 0;
  std::size_t loadedCount = 0;
  std::size_t successfulCount = 0;
  std::map<std::string, float> progress;
  StatusDone onFinishedDownload;
  Progress onProgressUpdated;

  // The value passed on is the mean over the paths that have reported so far, not over all
  // targets. One path at 1.0 gives 1.0; when a second reports 0.5 the mean falls to 0.75. Objects
  // with the same path share one entry.
  void ReportProgress(const std::string& path, float value) {
    if (!onProgressUpdated) return;
    progress[path] = value;
    float sum = 0.0f;
    for (const auto& [key, v] : progress) sum += v;
    // The copy keeps the function alive during the call, even if the call leads to the callbacks
    // in this state being dropped.
    Progress callback = onProgressUpdated;
    callback(sum / static_cast<float>(progress.size()));
  }
};

ARSceneManager::ARSceneManager() { SetDefaultTemplates(); }

void ARSceneManager::OnAwake() {
  Helpers::ARSceneBuildStatus::Of(GetWorld()).SetSource(Weak<Helpers::IARSceneBuildState>());
}

void ARSceneManager::Start() {
  ISceneEditor* edit = editor.Get();
  if (!edit) return;
  Listen(edit->OnBeforeRemoveObject(), [this](Engine::Node& node) { RemoveTransparentOf(node); });
  Listen(edit->OnShowToolbar(), [this] { AddEditingCollidersToAll(); });
}

void ARSceneManager::OnDestroyed() {
  introClosedToken_.Remove();
  introEndedToken_.Remove();
}

Engine::WeakPtr<Location::IProgressScenes> ARSceneManager::ProgressScenes() {
  // The view is a member of this manager, so its weak pointer is tied to the manager's own life
  // flag.
  return Engine::WeakPtr<Location::IProgressScenes>(&progressView_, Anchor().Flag());
}

// ---- building ----

void ARSceneManager::InitializeARContentForCurrentStation(double, double, bool) {
  // Repeated calls while a build runs or after one has finished do nothing.
  // InitializeContentForCurrentScene has no such check and replaces a running build.
  if (areARscenesInitialized || areARscenesInitializing) return;
  InitializeContentForCurrentScene();
}

void ARSceneManager::InitializeContentForCurrentScene() {
  // Station and intro are noted at the start, so the later steps work with this station even if
  // the current one changes while assets load.
  buildStation_ = CurrentStation();
  buildHasIntroVideo_ = false;
  if (buildStation_) {
    std::optional<std::string> intro = buildStation_->introVideoLocalized.GetAssetPath(LanguageCode());
    buildHasIntroVideo_ = intro && !intro->empty();
  }
  StopRoutine(_initSceneAsyncRun);
  // Two builds placing side by side would leave two roots and two
  // completions; the newer one wins.
  CancelLiveBuild();
  // Each build gets its own number, which its callbacks carry along. They act only while it equals
  // liveBuild_, so answers for a replaced build fall away; 0 in liveBuild_ means that no build is
  // live.
  const std::uint64_t build = ++buildCounter_;
  _initSceneAsyncRun = StartRoutine(BuildRoutine(build));
}

void ARSceneManager::CancelBuild() {
  // Three signs are needed because liveBuild_ is set only after the old scenes are deleted and the
  // delay is over, while the routine itself ends long before the last asset has answered.
  const bool building =
      GetWorld().GetScheduler().IsActive(_initSceneAsyncRun) || liveBuild_ != 0 || areARscenesInitializing;
  if (!building) return;
  StopRoutine(_initSceneAsyncRun);
  // Read before CancelLiveBuild, which clears the flag.
  const bool intro = introPlaying_;
  CancelLiveBuild();
  areARscenesInitializing = false;
  areARscenesInitialized = false;
  LogScenes("Scene build cancelled");
  if (UI::LoadingScreenViewController* screen = loadingScreen.Get()) screen->Hide();
  // Closing the viewer stops the intro video; its close no longer completes anything.
  if (intro)
    if (IIntroVideoViewer* viewer = introVideoViewer.Get()) viewer->Hide();
}

void ARSceneManager::CancelLiveBuild() {
  if (liveBuild_ == 0) return;
  // Cleared before the root is destroyed, so that anything the destruction sets off finds no live
  // build and cannot complete it.
  liveBuild_ = 0;
  introPlaying_ = false;
  introClosedToken_.Remove();
  introEndedToken_.Remove();
  if (Engine::Node* root = liveRoot_.Get()) {
    // currentARSceneGO is let go only if it is this build's root; another scene's root stays
    // current.
    if (currentARSceneGO.Get() == root) currentARSceneGO.Reset();
    GetWorld().DestroyImmediate(root);
  }
  liveRoot_.Reset();
  PruneTransparentObjects();
  areARscenesInitializing = false;
}

Engine::Routine ARSceneManager::BuildRoutine(std::uint64_t build) {
  // The old scenes are gone before a new root is made. Until the delay has passed nothing is live,
  // so stopping the routine is enough to cancel.
  co_await DeleteAllScenesAsync();
  co_await Engine::Wait::Seconds(kPlaceDelaySeconds);
  areARscenesInitializing = true;
  // Set before the scene is looked up, because the failure popup's button acts only for the live
  // build.
  liveBuild_ = build;
  std::shared_ptr<Data::SceneRecord> scene = CurrentScene();
  if (!scene) {
    FailurePath(build);
    co_return;
  }
  auto self = Weak<ARSceneManager>();
  // While this flag is set, OnSceneDownloaded only stores the status, since loaders may answer
  // before PlaceScene has returned the root.
  placingRoot_ = true;
  statusWaiting_ = false;
  Engine::Node* root = PlaceScene(
      scene, glm::vec3(scene->originRelX, scene->originRelY, scene->originRelZ),
      Data::EulerAngles::ToRotation(glm::vec3(scene->orientationX, scene->orientationY, scene->orientationZ)),
      [self, build](DownloadStatus status) {
        if (ARSceneManager* m = self.Get()) m->OnSceneDownloaded(build, status);
      },
      [self, build](float progress) {
        ARSceneManager* m = self.Get();
        if (!m || m->liveBuild_ != build) return;
        if (UI::LoadingScreenViewController* screen = m->loadingScreen.Get()) screen->SetProgress(progress);
      });
  placingRoot_ = false;
  if (root) {
    liveRoot_ = root->Weak();
    currentARSceneGO = root->Weak();
    // The new scene stays hidden at this point; building it does not show it.
    root->SetActive(false);
  }
  // A status that came inside PlaceScene is reported now, so that whoever
  // hears of the completion finds the root stored and hidden.
  if (statusWaiting_) {
    statusWaiting_ = false;
    OnSceneDownloaded(build, waitingStatus_);
  }
}

// Creates the root and starts all loads, then returns the root without waiting for them.
// onFinishedDownload is called once, after the last answer, which can be before this method
// returns. A null record gives Failure and no root.
Engine::Node* ARSceneManager::PlaceScene(const std::shared_ptr<Data::SceneRecord>& sceneRecord, const glm::vec3& pos,
                                         const glm::quat& rot, StatusDone onFinishedDownload,
                                         Progress onProgressUpdated) {
  if (!sceneRecord) {
    if (onFinishedDownload) onFinishedDownload(DownloadStatus::Failure);
    return nullptr;
  }
  Engine::World& world = GetWorld();
  // The root is named after the scene ID, and HideSceneRoot finds it again by that name.
  Engine::Node* root = world.CreateNode(sceneRecord->sceneID, objectsOrigin.Get());
  root->SetTag(kScenePrefabTag);
  // A negative layer means there is none to set, and the node keeps the one it has.
  if (SceneLayer() >= 0) root->SetLayer(SceneLayer());
  root->SetLocalPosition(pos);
  root->SetLocalRotation(rot);
  root->SetLocalScale(glm::vec3(1.0f));

  const bool manipulation = editor && editor->IsObjectManipulationEnabled();
  if (manipulation) AddSceneOriginBoxToScene(root);
  AddNavigationTargetObjectToScene(root, sceneRecord->navigationTargetX, sceneRecord->navigationTargetY,
                                   sceneRecord->navigationTargetZ, manipulation);

  LogScenes("Preloading audio for scene " + sceneRecord->sceneID);
  const std::string audioPath = sceneRecord->audioFiles.GetAssetPath(LanguageCode()).value_or("");
  const bool hasAudio = !IsBlank(audioPath);

  auto state = std::make_shared<PlaceState>();
  // The full count has to stand before the first load starts. A loader that answers at once would
  // otherwise make loadedCount equal to targetCount too early and end the scene after its first
  // object.
  state->targetCount = sceneRecord->objects.size() + (hasAudio ? 1 : 0);
  state->onFinishedDownload = std::move(onFinishedDownload);
  state->onProgressUpdated = std::move(onProgressUpdated);
  auto self = Weak<ARSceneManager>();

  if (hasAudio) {
    PreloadSceneAudio(
        audioPath,
        [self, state, audioPath](DownloadStatus status) {
          // The lambda owns a share of the state but holds the manager weakly: the counts last as
          // long as a load is pending, while the manager may go away before it answers.
          if (ARSceneManager* m = self.Get()) m->ObjectAnswered(state, audioPath, status == DownloadStatus::Success, true);
        },
        [state, audioPath](float value) { state->ReportProgress(audioPath, value); });
  }

  LogScenes("Preloading objects for scene " + sceneRecord->sceneID);
  // A copy: placing an object may add to the scene's collection.
  const std::vector<std::shared_ptr<Data::SceneObjectRecord>> objects = sceneRecord->objects.Items();
  for (const auto& record : objects) {
    // A record with several paths is placed once, by the first that is set in the order image,
    // video, prefab, glTF. The chain that picks the loader below must keep the same order, or the
    // log and progress would name a different asset.
    std::string path;
    if (!record->imagePath.empty())
      path = record->imagePath;
    else if (!record->videoPath.empty())
      path = record->videoPath;
    else if (!record->prefabPath.empty())
      path = record->prefabPath;
    else if (!record->gltfPath.empty())
      path = record->gltfPath;
    // The callback takes copies of state and path, since path belongs to a single pass of the loop
    // and the answer may come much later.
    ObjectDone done = [self, state, path](Engine::Node*, DownloadStatus status) {
      if (ARSceneManager* m = self.Get()) m->ObjectAnswered(state, path, status == DownloadStatus::Success, false);
    };
    Progress progress = [state, path](float value) { state->ReportProgress(path, value); };
    if (!record->imagePath.empty())
      AddVistaToScene(record, root, std::move(done), std::move(progress));
    else if (!record->videoPath.empty())
      AddVideoToScene(record, root, false, std::move(done), std::move(progress));
    else if (!record->prefabPath.empty())
      AddPrefabToScene(record, root, std::move(done), std::move(progress));
    else if (!record->gltfPath.empty())
      AddGltfModelToScene(record, root, std::move(done), std::move(progress));
    else
      ObjectAnswered(state, path, true, false);  // audio-only or empty: nothing to place
  }

  // With no objects and no audio there is no answer to wait for, so ObjectAnswered would never run
  // and the scene is reported as finished here.
  if (state->targetCount == 0) {
    StatusDone finished = std::move(state->onFinishedDownload);
    Progress progress = std::move(state->onProgressUpdated);
    state->onFinishedDownload = {};
    state->onProgressUpdated = {};
    if (progress) progress(1.0f);
    if (finished) finished(DownloadStatus::Success);
  }

  if (currentlyPickedupGO && editor) editor->SetPickupButtonFace(1);
  return root;
}

// Counts one answer and reports the status after the last. With four targets, four successes give
// Success, one to three give PartialSuccess and none gives Failure.
void ARSceneManager::ObjectAnswered(const std::shared_ptr<PlaceState>& state, const std::string& path, bool success,
                                    bool audio) {
  ++state->loadedCount;
  if (success) ++state->successfulCount;
  Logger::LogToUI(Logger::LogType::Scenes, (success ? "Loaded " : "Failed to load ") + path);
  if (state->loadedCount != state->targetCount || !state->onFinishedDownload) return;
  // The callbacks are moved out and cleared before they are called, so that the status cannot be
  // reported twice and whatever they captured is released.
  StatusDone finished = std::move(state->onFinishedDownload);
  Progress progress = std::move(state->onProgressUpdated);
  state->onFinishedDownload = {};
  state->onProgressUpdated = {};
  // Only an audio answer that comes last sends this closing 1.0; after a last object, progress
  // stays at the last reported value.
  if (audio && progress) progress(1.0f);
  DownloadStatus status = DownloadStatus::PartialSuccess;
  if (state->successfulCount == state->targetCount)
    status = DownloadStatus::Success;
  else if (state->successfulCount == 0)
    status = DownloadStatus::Failure;
  finished(status);
}

void ARSceneManager::OnSceneDownloaded(std::uint64_t build, DownloadStatus status) {
  if (build != liveBuild_) return;
  if (placingRoot_) {
    statusWaiting_ = true;
    waitingStatus_ = status;
    return;
  }
  // Only a complete failure stops the build. With PartialSuccess the scene goes on like a full
  // one, without the objects that failed.
  if (status == DownloadStatus::Failure) {
    FailurePath(build);
    return;
  }
  std::shared_ptr<Data::SceneRecord> scene = CurrentScene();
  // The intro video belongs to the station, so it plays only when the current scene equals the
  // first in the station's list.
  const bool firstScene = buildStation_ && !buildStation_->scenes.empty() && scene &&
                          buildStation_->scenes.front() && buildStation_->scenes.front()->Equals(scene.get());
  if (buildHasIntroVideo_ && firstScene)
    PlayIntroVideo(build);
  else
    Complete(build);
}

void ARSceneManager::PlayIntroVideo(std::uint64_t build) {
  IIntroVideoViewer* viewer = introVideoViewer.Get();
  if (!viewer || !buildStation_) {
    Complete(build);
    return;
  }
  const std::string path = buildStation_->introVideoLocalized.GetAssetPath(LanguageCode()).value_or("");
  auto self = Weak<ARSceneManager>();
  // Subscribed before the viewer shows: a viewer that is up at once may
  // close again before Show returns.
  introClosedToken_.Remove();
  introEndedToken_.Remove();
  introClosedToken_ = viewer->OnViewWillBecomeInvisible().Subscribe([self, build] {
    if (ARSceneManager* m = self.Get()) m->EndIntroVideo(build);
  });
  introEndedToken_ = viewer->OnPlaybackEnded().Subscribe([self, build] {
    if (ARSceneManager* m = self.Get()) m->EndIntroVideo(build);
  });
  // Set before Show, because a viewer that closes during Show runs EndIntroVideo, which clears the
  // flag; setting it afterwards would leave it on.
  introPlaying_ = true;
  viewer->SetTitle(Translate(kDownloadingTerm));
  Engine::WeakPtr<IIntroVideoViewer> weakViewer = introVideoViewer;
  Engine::WeakPtr<UI::LoadingScreenViewController> weakLoading = loadingScreen;
  // The video is loaded from Show's callback. The lambdas hold weak pointers, as the manager,
  // viewer or loading screen may be gone when the asset arrives.
  viewer->Show([self, weakViewer, weakLoading, path] {
    auto giveUp = [weakViewer, weakLoading] {
      if (UI::LoadingScreenViewController* screen = weakLoading.Get()) screen->Hide();
      if (IIntroVideoViewer* v = weakViewer.Get()) v->Hide();
    };
    Data::UploadDownloadManager::LoadAsset(
        Data::AssetKind::VideoClip, path,
        [self, weakViewer, weakLoading, giveUp](std::shared_ptr<Data::AssetDownloadResult> result) {
          IIntroVideoViewer* v = weakViewer.Get();
          // A ready clip is preferred to a file path. With neither, or once the manager is gone,
          // the viewer is closed instead of being left without a video.
          if (self && v && result && result->videoClip) {
            v->PlayVideoClip(result->videoClip);
          } else if (self && v && result && result->videoPath && !result->videoPath->empty()) {
            v->PlayVideoPath(*result->videoPath);
          } else {
            giveUp();
            return;
          }
          if (UI::LoadingScreenViewController* screen = weakLoading.Get()) screen->Hide();
        },
        // Nothing would ever close the viewer after a failed load; closing
        // it lets the build complete.
        [giveUp, path](Data::UploadDownloadHandlerStatus status, const Data::UploadDownloadError& error) {
          Logger::LogToUI(Logger::LogType::Scenes, "Failed to load intro video " + path + " (" +
                                                       Data::UploadDownloadHandlerStatusName(status) + ", " +
                                                       error.message + ")");
          giveUp();
        });
  });
}

// Reached when the viewer closes or when playback ends, whichever is first. Dropping both
// subscriptions keeps the other event from ending the intro again.
void ARSceneManager::EndIntroVideo(std::uint64_t build) {
  introPlaying_ = false;
  introClosedToken_.Remove();
  introEndedToken_.Remove();
  Complete(build);
}

void ARSceneManager::Complete(std::uint64_t build) {
  // A second call for the same build also stops here, because the first one sets liveBuild_ to 0.
  if (build != liveBuild_) return;
  if (buildStation_) downloadedContentPerStation.insert(buildStation_->stationID);
  areARscenesInitialized = true;
  // Listeners run while areARscenesInitializing is still true and liveBuild_ is still set; both
  // are cleared once they return.
  OnARScenesInitializedEvent.Raise();
  _initSceneAsyncRun = {};
  areARscenesInitializing = false;
  liveBuild_ = 0;
  liveRoot_.Reset();
  // Hiding comes last: closing the viewer can raise its events, and by now no live build is left
  // for them to complete.
  HideLoadingAndViewer();
}

// The build stays live until the popup's button is pressed, so areARscenesInitializing also
// remains true and InitializeARContentForCurrentStation starts nothing meanwhile.
void ARSceneManager::FailurePath(std::uint64_t build) {
  auto self = Weak<ARSceneManager>();
  auto pressed = [self, build] {
    ARSceneManager* m = self.Get();
    // A newer build replaced this one: its popup only closes.
    if (!m || m->liveBuild_ != build) return;
    m->liveBuild_ = 0;
    m->liveRoot_.Reset();
    auto persona = Data::UserManager::CurrentPersona();
    // A Creator or Guide stays in AR with the failed scene counted as initialized. Every other
    // persona, and a missing one, for which both casts give null, leads to CloseARMsg.
    const bool staysInAR = dynamic_cast<Data::Creator*>(persona.get()) || dynamic_cast<Data::Guide*>(persona.get());
    if (staysInAR) {
      m->areARscenesInitialized = true;
      m->areARscenesInitializing = false;
      return;
    }
    // Cleared before AR closes: closing deletes the scenes only when no build
    // counts as running, and the failed root would stay with its textures.
    m->areARscenesInitialized = false;
    m->areARscenesInitializing = false;
    MessageBus::Messages::Of(m->GetWorld()).Get<MessageBus::CloseARMsg>().Send();
  };
  General::IPopupWindow* window = popup.Get();
  if (window) {
    std::vector<General::PromptButton> buttons;
    buttons.emplace_back(Translate(kOkayTerm), pressed);
    window->Show(Translate(kFailedTitleTerm), Translate(kFailedMessageTerm), std::move(buttons),
                 General::Icon::Warning);
  }
  HideLoadingAndViewer();
  // Without a popup nobody could press its button, and the build would
  // count as running for ever.
  if (!window) pressed();
}

void ARSceneManager::HideLoadingAndViewer() {
  if (UI::LoadingScreenViewController* screen = loadingScreen.Get()) screen->Hide();
  if (IIntroVideoViewer* viewer = introVideoViewer.Get()) viewer->Hide();
}

// ---- for guided tours ----

bool ARSceneManager::IsCurrentSceneContentActive() const {
  // ActiveInHierarchy also takes the parents into account, so a root that is active itself does
  // not count while a node above it is off.
  const Engine::Node* root = currentARSceneGO.Get();
  return root && root->ActiveInHierarchy();
}

void ARSceneManager::AddAdminColliders(Engine::Node& node) {
  if (ISceneEditor* edit = editor.Get()) edit->AddEditingColliders(node);
}

// ---- shared helpers ----

bool ARSceneManager::CurrentSceneHasObjects() const {
  std::shared_ptr<Data::SceneRecord> scene = CurrentScene();
  return scene && !scene->objects.empty();
}

void ARSceneManager::FadeOutGuidingLine() {
  if (IGuidingLineFade* line = guidingLineFade.Get()) line->FadeOutGuidingLine();
}

// Null when there is no content manager or it has no current scene; callers check before use, and
// BuildRoutine treats null as a failed build.
std::shared_ptr<Data::SceneRecord> ARSceneManager::CurrentScene() const {
  Location::ContentManager* content = contentManager.Get();
  return content ? content->currentScene : nullptr;
}

std::shared_ptr<Data::StationRecord> ARSceneManager::CurrentStation() const {
  Location::ContentManager* content = contentManager.Get();
  return content ? content->currentStation : nullptr;
}

std::string ARSceneManager::LanguageCode() const {
  return Platform::Localization::LocalizationManager::Of(GetWorld()).CurrentLanguageCode();
}

std::string ARSceneManager::Translate(const std::string& term) const {
  return Platform::Localization::LocalizationManager::Of(GetWorld()).GetTranslationOrTerm(term);
}

int ARSceneManager::SceneLayer() const { return SceneNames::SceneLayer(GetWorld()); }

// Only direct children of objectsOrigin are searched, and the first with the scene's ID as its
// name is hidden. An unknown ID changes nothing.
void ARSceneManager::ProgressScenesView::HideSceneRoot(const std::string& sceneId) {
  Engine::Node* origin = owner_.objectsOrigin.Get();
  if (!origin) return;
  for (Engine::Node* child : origin->Children())
    if (child->Name() == sceneId) {
      owner_.ShowARScene(child, false);
      return;
    }
}

}  // namespace Mirvel::ARScene
