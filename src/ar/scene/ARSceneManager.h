// ARSceneManager: turns the tour records of the current station into AR
// content. A build deletes the roots made before, places the current scene's
// root under the content origin at the scene's pose (inactive until shown),
// fills it with one node per scene object through the content-source chain,
// preloads the scene audio, feeds the loading bar, plays the station's intro
// video before its first scene, and raises OnARScenesInitialized. It shows
// and hides roots with a 1.5 s fade, finds the current root and its objects,
// orders transparent images back to front and deletes every root when AR
// closes or a scene is rebuilt.
//
// Guarantees: one build is live at a time: starting one while another is
// placing drops the earlier one's callbacks and deletes its root; a build's
// status is reported after its root is stored and deactivated, also when
// every object answered at once; a failed intro video closes the viewer and
// the build completes; a deleted root leaves no fade entry behind. Each
// collaborator that is unset or gone gets the neutral behaviour written in
// SceneCollaborators.h.
// Owner: the single instance of the main scene, for the whole run. Thread
// rules: main thread only; object answers arrive on the main thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "ar/calibration/ARCalibrationCollaborators.h"
#include "ar/scene/SceneCollaborators.h"
#include "ar/scene/SceneNames.h"
#include "engine/Event.h"
#include "engine/Routine.h"
#include "engine/Scheduler.h"
#include "engine/Tween.h"
#include "engine/WeakPtr.h"
#include "engine/World.h"
#include "frame/IARSceneBuildState.h"
#include "frame/Singleton.h"
#include "location/ContentManagerCollaborators.h"
#include "location/LocationCollaborators.h"
#include "ui/IPointOfInterestPanel.h"
#include "ui/IPopupWindow.h"

namespace Mirvel::ARCalibration {
class ARSetupManager;
}
namespace Mirvel::Data {
class AssetDownloadResult;
struct UploadDownloadError;
enum class UploadDownloadHandlerStatus : std::int32_t;
class SceneObjectRecord;
class SceneRecord;
class StationRecord;
}  // namespace Mirvel::Data
namespace Mirvel::Engine {
class Material;
class Renderer;
}  // namespace Mirvel::Engine
namespace Mirvel::Location {
class ContentManager;
}
namespace Mirvel::UI {
class LoadingScreenViewController;
}

namespace Mirvel::ARCalibration {
class FreePlacementInteraction;
}

namespace Mirvel::ARScene {

class AbstractSceneObjectBehaviour;

// The outcome of placing a scene or one object.
enum class DownloadStatus : int { Success = 0, PartialSuccess = 1, Failure = 2 };

class ARSceneManager : public Helpers::Singleton<ARSceneManager>,
                       public ARCalibration::IARSceneControl,
                       public Location::IARScenes,
                       public Helpers::IARSceneBuildState {
 public:
  static constexpr const char* kScenePrefabTag = SceneNames::kScenePrefabTag;
  static constexpr const char* kObjectPrefabTag = SceneNames::kObjectPrefabTag;
  static constexpr const char* kNavigationTargetTag = SceneNames::kNavigationTargetTag;
  static constexpr const char* kNavigationTargetName = SceneNames::kNavigationTargetName;
  static constexpr const char* kSceneOriginName = SceneNames::kSceneOriginName;
  static constexpr const char* kSceneLayer = SceneNames::kSceneLayer;
  static constexpr const char* kFailedTitleTerm = "Popup.Error.Title";
  static constexpr const char* kFailedMessageTerm = "Popup.Error.FailedToLoadScenes";
  static constexpr const char* kOkayTerm = "Button.Okay";
  static constexpr const char* kDownloadingTerm = "Progress.Downloading";
  static constexpr double kFadeSeconds = 1.5;
  static constexpr double kPlaceDelaySeconds = 0.1;
  static constexpr double kFindRootPollSeconds = 0.1;

  using ObjectDone = std::function<void(Engine::Node* node, DownloadStatus status)>;
  using StatusDone = std::function<void(DownloadStatus status)>;
  using Progress = std::function<void(float progress)>;

  ARSceneManager();

  // ---- set by the scene builder (templates have working defaults) ----
  Engine::Template vistaPrefab;
  Engine::Template videoPrefab;
  Engine::Template videoLoopPrefab;
  Engine::Template navigationTargetPrefab;
  // Content templates built into the app, by the prefabPath that names them
  // (placed without a load); other paths load through the content sources.
  std::map<std::string, Engine::Template> builtInPrefabs;
  std::shared_ptr<Engine::Material> sceneHelperMaterial;
  // The content origin: the parent of every scene root.
  Engine::WeakPtr<Engine::Node> objectsOrigin;
  Engine::WeakPtr<Location::ContentManager> contentManager;
  // The AR rig's component; none while AR is off (or unset).
  std::function<ARCalibration::ARSetupManager*()> arSetupManager;
  Engine::WeakPtr<UI::LoadingScreenViewController> loadingScreen;
  Engine::WeakPtr<General::IPopupWindow> popup;
  // Read in Start: set before the first frame.
  Engine::WeakPtr<ISceneEditor> editor;
  Engine::WeakPtr<IIntroVideoViewer> introVideoViewer;
  Engine::WeakPtr<ISceneGuideSync> guideSync;
  Engine::WeakPtr<Location::IGuidingLine> guidingLine;
  Engine::WeakPtr<IGuidingLineFade> guidingLineFade;
  Engine::WeakPtr<IDirectionIndicatorControl> directionIndicator;
  Engine::WeakPtr<ISceneRenderQuality> renderQuality;
  Engine::WeakPtr<IOcclusionSettings> occlusionSettings;

  // ---- state others read ----
  bool areARscenesInitializing = false;
  bool areARscenesInitialized = false;
  Engine::WeakPtr<Engine::Node> currentARSceneGO;
  bool isCurrentSceneVisible = false;
  std::map<std::string, Engine::TweenHandle> sceneFadingTweens;
  Engine::WeakPtr<Engine::Renderer> varevedodoRenderer;
  bool currentSceneVisibleForCamera = false;
  float currentSceneVisibleSince = -1.0f;
  Engine::WeakPtr<Engine::Node> currentlyPickedupGO;
  std::shared_ptr<Data::SceneObjectRecord> currentlyPickedupObjectRecord;
  bool pickedupObjectIsTemporary = false;
  float defaultPickedUpDistance = 3.0f;
  bool isOnFreePlacementMode = false;
  // Tap-to-place at a free-placement station.
  Engine::WeakPtr<ARCalibration::FreePlacementInteraction> freePlacementInteraction;
  // Slid in again once a tap-to-place is confirmed.
  Engine::WeakPtr<General::IPointOfInterestPanel> poiPanel;
  // Only at a free-placement station, with the tap-to-place component and the
  // AR session running: the current scene's root is placed by hand.
  void StartFreePlacement(bool alreadyPlaced);
  // Ids of the stations whose content this device has loaded: a build of
  // one of their scenes completed (a failed one does not count).
  std::set<std::string> downloadedContentPerStation;

  Engine::Event<> OnARScenesInitializedEvent;
  Engine::Event<> OnUpdateCurrentARSceneGO;
  Engine::Event<> OnSceneContentPlaced;
  Engine::Event<> OnDeleteSceneStarted;
  Engine::Event<> OnDeleteSceneAsyncStarted;

  // ---- building ----
  // Builds unless a build completed or runs; the arguments do not matter.
  void InitializeARContentForCurrentStation(double atLatitude, double atLongitude, bool ignoreMemoryChecks) override;
  // Rebuilds the current scene unconditionally.
  void InitializeContentForCurrentScene();
  // Stops the live build: its routine, its root, the loading screen and the
  // intro video it plays (the viewer closes); the scenes count as neither
  // built nor building. Nothing when no build runs.
  void CancelBuild() override;
  // The new root (active), filled asynchronously; the status is reported
  // once, inside the call when nothing has to load.
  Engine::Node* PlaceScene(const std::shared_ptr<Data::SceneRecord>& sceneRecord, const glm::vec3& pos,
                           const glm::quat& rot, StatusDone onFinishedDownload, Progress onProgressUpdated);

  // ---- placement by kind: each reports (node or none, status) at most once ----
  void AddVistaToScene(const std::shared_ptr<Data::SceneObjectRecord>& objectRecord, Engine::Node* sceneGO,
                       ObjectDone onFinishedDownload, Progress onProgressUpdated);
  void AddVideoToScene(const std::shared_ptr<Data::SceneObjectRecord>& objectRecord, Engine::Node* sceneGO,
                       bool isTemporary, ObjectDone onFinishedDownload, Progress onProgressUpdated);
  void AddPrefabToScene(const std::shared_ptr<Data::SceneObjectRecord>& objectRecord, Engine::Node* sceneGO,
                        ObjectDone onFinishedDownload, Progress onProgressUpdated);
  void AddGltfModelToScene(const std::shared_ptr<Data::SceneObjectRecord>& objectRecord, Engine::Node* sceneGO,
                           ObjectDone onFinishedDownload, Progress onProgressUpdated);
  void PreloadSceneAudio(const std::string& audioFilePath, StatusDone onFinishedDownload,
                         Progress onProgressUpdated);

  // ---- markers ----
  void AddSceneOriginBoxToScene(Engine::Node* sceneGO);
  void HideSceneOriginBoxInScene(Engine::Node* sceneGO);
  // The position counts only when the marker is made.
  void AddNavigationTargetObjectToScene(Engine::Node* sceneGO, float x, float y, float z, bool visible);
  void HideNavigationTargetObjectInScene(Engine::Node* sceneGO);
  void SetNavigationTargetColor(bool, const std::shared_ptr<Engine::Material>&) {}

  // ---- visibility ----
  void ShowARScene(Engine::Node* sceneGO, bool show);
  // Waits for a running fade-out and a completed build, then shows or hides
  // the current root once it exists. Nothing while AR is off.
  void ShowCurrentScene(bool show) override;
  void HideAllScenes() override;
  void ToggleHumanOcclusionForScene();
  bool HasFinishedFadingScene() const { return _hasFinishedFadingScene; }

  // ---- deletion (refused while a build is placing) ----
  void DeleteAllScenes() override;
  Engine::Routine DeleteAllScenesAsync();

  // ---- for guided tours ----
  // The current scene's root exists and is active in the scene.
  bool IsCurrentSceneContentActive() const;
  // The colliders through which the editor picks `node`; nothing without an editor.
  void AddAdminColliders(Engine::Node& node);

  // ---- editing hooks (the in-app editor's; see SceneEditingHost.h) ----
  using PlacedNode = std::function<void(Engine::Node* node)>;
  // Hangs `node` defaultPickedUpDistance ahead of the AR camera, selected and held.
  void PickupSceneObject(Engine::Node& node, bool keepRotation);
  void SetCurrentlyPickedupObjectRecord();
  // Checks, lets go of what is held, then places the record's object and
  // picks it up. With the AR session not yet running the checks wait for it.
  // Exactly one of `completion` / `failure` runs once the checks passed.
  void PositionPrefab(const std::shared_ptr<Data::SceneObjectRecord>& record, bool temporary,
                      std::function<void()> completion, std::function<void()> failure);
  // Creates the record's object under the current root by its first path;
  // `completion` gets the node, or none (also for a record that names none).
  void PlaceSceneObject(const std::shared_ptr<Data::SceneObjectRecord>& record, bool isTemporary,
                        PlacedNode completion, Progress progress);
  using CatalogueLoaded = std::function<void(std::shared_ptr<Data::AssetDownloadResult> result)>;
  using CatalogueFailed = std::function<void(Data::UploadDownloadHandlerStatus status, const Data::UploadDownloadError& error)>;
  // Loads the catalogue object's asset by its kind (a glTF model loads while
  // it is made), then places a copy with a new id (NewCatalogueObjectId) as
  // a temporary held object; once placed, closes the content screen and
  // hands `completion` the load's result.
  void DownloadAndPlaceObject(const std::shared_ptr<Data::SceneObjectRecord>& record, CatalogueLoaded completion,
                              CatalogueFailed failure, Progress progress);
  void DropCurrentGO();
  void DropSceneObject();
  void DropVarevedodoScene();
  void UpdateSceneFromTransform(Engine::Node& node, const std::shared_ptr<Data::SceneRecord>& sceneRecord,
                                const std::shared_ptr<Data::SceneObjectRecord>& objectRecord);
  void OnScenePausedForFreePlacement(Engine::Node& root, bool deactivate);
  // A catalogue copy's id: the GUID's 16 bytes in Base64 with the file-name
  // safe alphabet ("-" for "+", "_" for "/"), then "_" and the source id.
  static std::string NewCatalogueObjectId(const std::array<std::uint8_t, 16>& guid, const std::string& sourceId);

  // ---- finding ----
  Engine::Node* FindCurrentSceneGO();
  void FindFirstObjectInSceneAsync(std::function<void(Engine::Node*)> OnComplete);
  Engine::Node* FindFirstObjectInScene() const;
  Engine::Node* FindClosestSceneObject(const Engine::Node& location) const;
  bool CurrentVarevedodoIsVisible() const;
  Engine::Node* GetNavigationTarget(bool onlyIfMoved) const;
  Engine::Renderer* GetCurrentSceneVisibilityTargetRenderer();
  void UpdateCurrentSceneVisibility();

  // ---- transparent images ----
  void SortTransparentObjectsByDistanceToCamera();
  static float CalculateDistanceToCamera(const glm::vec3& a, const glm::vec3& b);
  const std::vector<Engine::WeakPtr<AbstractSceneObjectBehaviour>>& TransparentObjects() const {
    return _transparentObjects;
  }

  // ---- interfaces for other subsystems ----
  bool AreARScenesInitialized() const override { return areARscenesInitialized; }
  void SetARScenesInitialized(bool initialized) override { areARscenesInitialized = initialized; }
  bool AreARScenesInitializing() const override { return areARscenesInitializing; }
  Engine::Event<>& OnARScenesInitialized() override { return OnARScenesInitializedEvent; }
  // Free placement is not a mode of this manager: isOnFreePlacementMode stays false.
  void SetFreePlacementMode(bool) override {}
  bool CurrentSceneHasObjects() const override;
  void FadeOutGuidingLine() override;
  void SetCurrentSceneVisible(bool visible) override { isCurrentSceneVisible = visible; }
  // Tour progress's view of this manager (lives as long as the manager).
  Engine::WeakPtr<Location::IProgressScenes> ProgressScenes();

 protected:
  void OnAwake() override;
  void Start() override;
  void OnDestroyed() override;

 private:
  Engine::EventToken placedToken_;
  struct PlaceState;
  class ProgressScenesView : public Location::IProgressScenes {
   public:
    explicit ProgressScenesView(ARSceneManager& owner) : owner_(owner) {}
    void FindCurrentSceneGO() override { owner_.FindCurrentSceneGO(); }
    void HideSceneRoot(const std::string& sceneId) override;
    void InitializeContentForCurrentScene() override { owner_.InitializeContentForCurrentScene(); }

   private:
    ARSceneManager& owner_;
  };

  Engine::Routine BuildRoutine(std::uint64_t build);
  Engine::Routine ShowCurrentSceneRoutine(bool show);
  Engine::Routine ShowCurrentSceneWhenGoAvailable(bool show);
  Engine::Routine FindFirstObjectRoutine(std::function<void(Engine::Node*)> onComplete);
  void CancelLiveBuild();
  void OnSceneDownloaded(std::uint64_t build, DownloadStatus status);
  void PlayIntroVideo(std::uint64_t build);
  void EndIntroVideo(std::uint64_t build);
  void Complete(std::uint64_t build);
  void FailurePath(std::uint64_t build);
  void HideLoadingAndViewer();
  void ObjectAnswered(const std::shared_ptr<PlaceState>& state, const std::string& path, bool success, bool audio);
  void SetDefaultTemplates();
  // The built-in template's node for `prefabPath`, made once; none when not built in.
  Engine::Node* BuiltInTemplateNode(const std::string& prefabPath);
  void AddEditingCollidersToAll();
  void ClearGuidanceForDeletion();
  void ForgetDeletedScenes();
  void RemoveTransparentOf(Engine::Node& node);
  void PruneTransparentObjects();
  void AddTransparent(AbstractSceneObjectBehaviour& component);
  void ApplyObjectPose(Engine::Node& node, const Data::SceneObjectRecord& record) const;
  void ApplyTagAndLayer(Engine::Node& node) const;
  bool EditMode() const;
  bool AREnabled() const;
  ARCalibration::ARSetupManager* Rig() const { return arSetupManager ? arSetupManager() : nullptr; }
  std::shared_ptr<Data::SceneRecord> CurrentScene() const;
  std::shared_ptr<Data::StationRecord> CurrentStation() const;
  std::string LanguageCode() const;
  std::string Translate(const std::string& term) const;
  int SceneLayer() const;

  bool _hasFinishedFadingScene = true;
  std::vector<Engine::WeakPtr<AbstractSceneObjectBehaviour>> _transparentObjects;
  Engine::ScheduleHandle _initSceneAsyncRun;
  // Every build gets a new number; answers of an older one reach nobody.
  std::uint64_t buildCounter_ = 0;
  std::uint64_t liveBuild_ = 0;
  // The root of the live build while it places (deleted when it is replaced).
  Engine::WeakPtr<Engine::Node> liveRoot_;
  // Set while the build routine places its root: a status that arrives
  // meanwhile waits until the root is stored and deactivated.
  bool placingRoot_ = false;
  bool statusWaiting_ = false;
  DownloadStatus waitingStatus_ = DownloadStatus::Success;
  std::shared_ptr<Data::StationRecord> buildStation_;
  bool buildHasIntroVideo_ = false;
  // The live build's intro video is in the viewer.
  bool introPlaying_ = false;
  Engine::EventToken introClosedToken_;
  Engine::EventToken introEndedToken_;
  ProgressScenesView progressView_{*this};
  void ContinuePositionPrefab(const std::shared_ptr<Data::SceneObjectRecord>& record, bool temporary,
                              std::function<void()> completion, std::function<void()> failure);
  bool ARSessionRunning() const;
  Engine::ScheduleHandle sessionWait_;
  std::map<std::string, Engine::WeakPtr<Engine::Node>> builtInTemplateNodes_;
  Engine::WeakPtr<Engine::Node> builtInTemplateHolder_;
};

}  // namespace Mirvel::ARScene
