// The session half: entering AR, switching it on and off, the rig, the
// readiness routine, planes and the camera permission. The calibration half
// is in ARCalibrationManagerCalibration.cpp.
#include "ar/calibration/ARCalibrationManager.h"

#include <algorithm>

#include "ar/calibration/ARSetupManager.h"
#include "platform/ar/ARCloudAnchorManager.h"
#include "platform/ar/AREarthManager.h"
#include "ar/calibration/ARWorldMapController.h"
#include "ar/calibration/QRCodeReader.h"
#include "data/CatalogAssetDownloadHandler.h"
#include "data/DatabaseManager.h"
#include "data/Personas.h"
#include "data/SceneObjectRecord.h"
#include "data/SceneRecord.h"
#include "data/StationRecord.h"
#include "data/UploadDownloadManager.h"
#include "data/UserManager.h"
#include "engine/Camera.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/AppStatus.h"
#include "frame/ITermTranslator.h"
#include "frame/Logger.h"
#include "frame/MessageHandler.h"
#include "frame/MessageTypes.h"
#include "frame/Messages.h"
#include "frame/PermissionsManager.h"
#include "location/ContentManager.h"
#include "location/CurrentLocationManager.h"
#include "location/MapUIController.h"
#include "platform/ar/ARCameraManager.h"
#include "platform/ar/ARPlane.h"
#include "platform/ar/ARPlaneManager.h"
#include "platform/ar/ARSimulation.h"
#include "platform/map/MapView.h"
#include "ui/AbstractViewController.h"
#include "ui/LoadingScreenViewController.h"

namespace Mirvel::ARCalibration {

namespace {

using General::AppStatus;
using MessageBus::MessageHandler;

// Sends tracking notes to the log view under one type, so they can be told apart from other
// entries.
void LogTracking(std::string_view text) { General::Logger::LogToUI(General::Logger::LogType::ARTracking, text); }

// True when the current persona is a P or derives from it. Without a persona the cast gets null
// and the answer is false.
template <class P>
bool PersonaIs() {
  return dynamic_cast<P*>(Data::UserManager::CurrentPersona().get()) != nullptr;
}

// The node's height in world space, so planes can be compared whatever their parents are.
float WorldHeight(const Platform::AR::ARPlane& plane) { return plane.GetNode().Position().y; }

}  // namespace

// ---- lifecycle ----------------------------------------------------------

void ARCalibrationManager::OnAwake() {
  // Makes this manager the world's AR switch, so other parts can turn AR on and off through the
  // interface without knowing this class.
  General::IARSwitch::Register(GetWorld(), Weak<General::IARSwitch>());
  // The flags handler is registered ahead of the marker handler.
  Listen(onARChanged_, [this](bool on) { OnARChangedFlags(on); });
  Listen(onARChanged_, [this](bool on) { OnARChangedForMarkers(on); });
  Listen(OnCalibrationSuccessEvent, [this] {
    // The tools are fetched when calibration succeeds and not here, because they may be set on the
    // manager after it wakes.
    if (IARGuideTools* tools = guideTools.Get()) tools->OnCalibrationSucceeded();
  });
  Listen(OnCalibrationSuccessEvent, [this] { OnCalibrationSucceededHandler(); });

  auto& bus = MessageBus::Messages::Of(GetWorld());
  auto& finished = bus.Get<MessageBus::CameraOnboardingFinishedMsg>();
  // Removing before adding keeps the handler registered once, even if it was already on the bus. A
  // double registration would enter AR twice for one message.
  finished.RemoveListener(MessageHandler<>::Bind<&ARCalibrationManager::OnCameraOnboardingFinished>(this));
  finished.AddListener(MessageHandler<>::Bind<&ARCalibrationManager::OnCameraOnboardingFinished>(this));
  auto& settingsMsg = bus.Get<MessageBus::OpeniOSSettingsMsg>();
  settingsMsg.RemoveListener(MessageHandler<>::Bind<&ARCalibrationManager::OnOpeniOSSettings>(this));
  settingsMsg.AddListener(MessageHandler<>::Bind<&ARCalibrationManager::OnOpeniOSSettings>(this));
  auto& back = bus.Get<MessageBus::BackFromCameraDeniedViewMsg>();
  back.RemoveListener(MessageHandler<>::Bind<&ARCalibrationManager::OnBackFromCameraDeniedView>(this));
  back.AddListener(MessageHandler<>::Bind<&ARCalibrationManager::OnBackFromCameraDeniedView>(this));

  if (IARCoachingOverlay* overlay = coachingOverlay.Get()) {
    overlayShowToken_ = overlay->OnShowOverlay().Subscribe([this] { OnShowOverlay(); });
    overlayHideToken_ = overlay->OnHideOverlay().Subscribe([this] { OnHideOverlay(); });
    // Remembers that the overlay was there at wake-up. If it is set later, InitOutdoorAR finds
    // this false and subscribes then.
    overlaySubscribed_ = true;
  }
}

// The database and the configuration are made by the composition root when it wakes.
void ARCalibrationManager::Start() {
  // A changed database may replace the stations and scenes that the present calibration rests on,
  // so the calibration is reset.
  if (Data::DatabaseManager* db = Database())
    Listen(db->OnDatabaseChanged, [this] { ResetARCalibration(false, true, true); });

  auto settings = General::ActiveProjectConfiguration::Current();
  // The heartbeat runs just for projects with guide sync. Each beat fetches the tools anew, says
  // hello, and repeats the calibrated state while it holds, so a peer that joins late still learns
  // of it.
  if (settings && settings->useMultipeerGuideSync)
    heartbeat_ = GetWorld().GetScheduler().Every(
        kHeartbeatSeconds,
        [this] {
          IARGuideTools* tools = guideTools.Get();
          if (!tools) return;
          tools->SyncedHello();
          if (IsCalibrated()) tools->SyncIsCalibrated();
        },
        0.0, Anchor().Flag());
}

// The bus handlers and the token callbacks hold a plain `this`. They have to be gone before the
// object is, or a later message would call into freed memory.
void ARCalibrationManager::OnDestroyed() {
  auto& bus = MessageBus::Messages::Of(GetWorld());
  bus.Get<MessageBus::CameraOnboardingFinishedMsg>().RemoveListener(
      MessageHandler<>::Bind<&ARCalibrationManager::OnCameraOnboardingFinished>(this));
  bus.Get<MessageBus::OpeniOSSettingsMsg>().RemoveListener(
      MessageHandler<>::Bind<&ARCalibrationManager::OnOpeniOSSettings>(this));
  bus.Get<MessageBus::BackFromCameraDeniedViewMsg>().RemoveListener(
      MessageHandler<>::Bind<&ARCalibrationManager::OnBackFromCameraDeniedView>(this));
  Engine::Scheduler& scheduler = GetWorld().GetScheduler();
  scheduler.Abort(heartbeat_);
  scheduler.Abort(planeDetectionRun_);
  // Includes tokens that may be unset, depending on how far AR had come.
  for (Engine::EventToken* token : {&frameToken_, &conduitToken_, &planesToken_, &compassToken_, &relocalizedToken_,
                                    &scenesForMethodToken_, &scenesForQRToken_, &restartToken_, &scanTutorialToken_,
                                    &overlayShowToken_, &overlayHideToken_, &noOverlayPlaneToken_})
    token->Remove();
  for (auto& token : analyticsTokens_) token->Remove();
}

void ARCalibrationManager::Update() {
  // With AR off there is no tracking to watch, no marker to scan and no anchor to draw.
  if (!_isAREnabled) return;
  // The framework's first tracked frame after the set-up is the moment tracking counts as stable.
  if (outdoorInited_ && !trackingStabilizedRaised_ && Platform::AR::ARSimulation::Of(GetWorld()).IsTracking()) {
    // Set before raising, so one session raises the event once. DisableAR clears it for the next
    // session.
    trackingStabilizedRaised_ = true;
    OnTrackingStabilized.Raise();
  }
  PollQRReader();
  DrawCloudAnchors();
}

// ---- helpers ------------------------------------------------------------

ARSetupManager* ARCalibrationManager::ARSetup() const {
  // A rig that is being destroyed counts as no rig, so callers cannot attach anything to a dying
  // node.
  ARSetupManager* rig = arSetupManager_.Get();
  return rig && !rig->IsDestroying() ? rig : nullptr;
}

// Returns a shared pointer, so the caller's station stays alive even if the content manager moves
// on to another one.
std::shared_ptr<Data::StationRecord> ARCalibrationManager::CurrentStation() const {
  Location::ContentManager* content = contentManager.Get();
  return content ? content->currentStation : nullptr;
}

// False without a station, so callers treat that case like a station with ordinary calibration.
bool ARCalibrationManager::CurrentStationUsesFreePlacement() const {
  auto station = CurrentStation();
  return station && station->calibrationMode == Data::CalibrationMode::FreePlacement;
}

Location::CurrentLocationManager* ARCalibrationManager::LocationManager() const {
  // The handle set on the manager goes first; otherwise the shared instance is used, which may be
  // null, so callers check the result.
  if (Location::CurrentLocationManager* manager = currentLocationManager.Get()) return manager;
  return Location::CurrentLocationManager::Instance();
}

// `databaseManager` is a function that is asked on each call, so a database made later or replaced
// is picked up.
Data::DatabaseManager* ARCalibrationManager::Database() const { return databaseManager ? databaseManager() : nullptr; }

void ARCalibrationManager::SetOriginPose(const glm::vec3& position, const glm::quat& rotation) {
  if (Engine::Node* origin = objectsOrigin.Get()) {
    origin->SetPosition(position);
    origin->SetRotation(rotation);
  }
}

// Without a scene manager, InitializeContentForCurrentStation sets the flag that answers here.
// ScenesInitializedEvent makes the same choice, so the flag and the event come from the same
// source.
bool ARCalibrationManager::ScenesInitialized() const {
  if (IARSceneControl* scenes = arSceneControl.Get()) return scenes->AreARScenesInitialized();
  return scenesBuiltWithoutManager_;
}

Engine::Event<>& ARCalibrationManager::ScenesInitializedEvent() {
  if (IARSceneControl* scenes = arSceneControl.Get()) return scenes->OnARScenesInitialized();
  return scenesBuiltFallback_;
}

void ARCalibrationManager::HideLoadingScreen() {
  if (UI::LoadingScreenViewController* screen = loadingScreen.Get()) screen->Hide();
}

// Starts building the current station's scenes at the given position. The loading screen is hidden
// and the finished event raised either by the scene manager or, without one, right here.
void ARCalibrationManager::InitializeContentForCurrentStation(double latitude, double longitude) {
  auto settings = General::ActiveProjectConfiguration::Current();
  if (IARSceneControl* scenes = arSceneControl.Get())
    return scenes->InitializeARContentForCurrentStation(latitude, longitude, settings && settings->ignoreMemoryChecks);
  // Nothing to build: the loading screen goes and the (empty) scenes count as built.
  HideLoadingScreen();
  // The flag is set before the event is raised, so a listener that asks ScenesInitialized gets
  // true.
  scenesBuiltWithoutManager_ = true;
  scenesBuiltFallback_.Raise();
}

// ---- entering AR --------------------------------------------------------

void ARCalibrationManager::StartAR() {
  // The first step into AR. It leads through camera onboarding to CameraOnboardingFinishedMsg,
  // which OnCameraOnboardingFinished handles; AR itself is not on yet when this returns from
  // showing the onboarding.
  Location::CurrentLocationManager* location = LocationManager();
  // The flag holds off a second start while the first is under way or AR is open. DisableAR clears
  // it, and until then further calls do nothing.
  if (!location || location->isCameraUIStarted) return;
  location->isCameraUIStarted = true;
  location->arWasClosedManually = false;
  ICameraOnboarding* onboarding = cameraOnboarding.Get();
  // Without onboarding screens the message is sent straight away, so the path into AR is the same
  // in both cases.
  if (!onboarding) {
    MessageBus::Messages::Of(GetWorld()).Get<MessageBus::CameraOnboardingFinishedMsg>().Send();
    return;
  }
  if (onboarding->CheckIfCameraOnboardingNeedsToBeShown()) {
    onboarding->ShowCameraOnboarding();
    // The visitor has to go through the screens first; their end sends the message that continues
    // the entry.
    return;
  }
  onboarding->OnCameraOnboardingDone();
  onboarding->HideCameraOnboarding();
}

// Closes the station panel and enters AR behind the loading screen: first AR is switched on, then
// the station's content is warmed up, and OnPreloadComplete starts the build. Without a loading
// screen the same steps run at once.
void ARCalibrationManager::OnCameraOnboardingFinished() {
  if (General::IPointOfInterestPanel* panel = poiPanel.Get()) panel->Hide(true, {});
  // The loading screen may run this later, when the manager could be gone, so it holds a weak
  // handle and not `this`.
  auto enter = [self = Weak<ARCalibrationManager>()] {
    ARCalibrationManager* me = self.Get();
    if (!me) return;
    // AR goes on before the warm-up starts. The readiness routine then waits on its own until the
    // loading screen is gone and the scenes are built.
    me->SetAREnabled(true);
    me->PreloadAllScenes(
        me->CurrentStation(),
        [self](float progress) {
          if (ARCalibrationManager* m = self.Get())
            if (UI::LoadingScreenViewController* screen = m->loadingScreen.Get()) screen->SetProgress(progress);
        },
        [self] {
          if (ARCalibrationManager* m = self.Get()) m->OnPreloadComplete();
        });
  };
  if (UI::LoadingScreenViewController* screen = loadingScreen.Get())
    screen->Show(true, std::move(enter));
  else
    enter();
}

// Runs when the warm-up has ended, or at once when there was no station to warm up.
void ARCalibrationManager::OnPreloadComplete() {
  if (!CurrentStation()) {
    // AR without a station would wait for scenes that never come.
    HideLoadingScreen();
    Engine::Log::Warning("ARCalibrationManager: no current station after the content warm-up; closing AR");
    SetAREnabled(false);
    return;
  }
  Location::CurrentLocationManager* location = LocationManager();
  // Without a location manager the scenes are built for latitude and longitude 0.
  InitializeContentForCurrentStation(location ? location->lastGlobalLatitude : 0.0,
                                     location ? location->lastGlobalLongitude : 0.0);
}

// Loads the station's objects into the caches in the background. Without a station it completes
// immediately, and onComplete still runs so that the caller's sequence goes on.
void ARCalibrationManager::PreloadAllScenes(std::shared_ptr<Data::StationRecord> station,
                                            std::function<void(float)> onProgress, std::function<void()> onComplete) {
  if (!station) {
    if (onComplete) onComplete();
    return;
  }
  // A new warm-up replaces the one that is running, and the replaced one does not reach its
  // onComplete.
  StopRoutine(_preloadRoutine);
  _preloadRoutine = StartRoutine(PreloadRoutine(std::move(station), std::move(onProgress), std::move(onComplete)));
}

// The station's objects only, one at a time, each let go of as soon as it
// is in the caches, so that a large station never holds more than one.
Engine::Routine ARCalibrationManager::PreloadRoutine(std::shared_ptr<Data::StationRecord> station,
                                                     std::function<void(float)> onProgress,
                                                     std::function<void()> onComplete) {
  // The objects are collected first, because progress needs the total. The shared pointers keep
  // them alive across the waits below, even if the station's lists change.
  std::vector<std::shared_ptr<Data::SceneObjectRecord>> objects;
  for (const auto& scene : station->scenes)
    if (scene)
      for (const auto& object : scene->objects.Items())
        if (object) objects.push_back(object);
  // May be 0 for a station without objects; the loop that divides by it does not run then, and
  // onComplete follows directly.
  const float total = static_cast<float>(objects.size());
  std::size_t done = 0;
  auto self = Weak<ARCalibrationManager>();
  for (const auto& object : objects) {
    // A new flag for each object, shared with the callbacks, so a late callback cannot mark the
    // next object as finished.
    auto finished = std::make_shared<bool>(false);
    const std::string& path = object->GetPathFromAssetType();
    const auto request = Data::UploadDownloadManager::WarmUpRequestFor(object->GetAssetType());
    General::Logger::LogToConsole(std::string(request.consoleLine) + path);
    // The share already completed. With 4 objects and 2 of them done this is 0.5, so half of the
    // third object reports 0.5 / 4 + 0.5 = 0.625.
    const float before = static_cast<float>(done) / total;
    Data::UploadDownloadManager::LoadAsset(
        request.kind, path,
        [finished](std::shared_ptr<Data::AssetDownloadResult> result) {
          // The delivered object is let go of here because the warm-up wants it in the caches and
          // not in use; the build asks for it again.
          if (result) Data::UploadDownloadManager::ReleaseDelivered(*result);
          if (auto catalog = Data::UploadDownloadManager::FindHandler<Data::CatalogAssetDownloadHandler>())
            catalog->ClearAllOperationHandles();
          Data::UploadDownloadManager::ReleaseUnusedAssets();
          *finished = true;
        },
        // A failed object counts as done: building the scene asks for it again and reports it.
        [finished](Data::UploadDownloadHandlerStatus, const Data::UploadDownloadError&) { *finished = true; },
        [self, onProgress, total, before](float p) {
          if (self.Get() && onProgress) onProgress(p / total + before);
        },
        Anchor().Flag());
    // The next request starts after this one has ended in success or failure, which keeps the
    // loads strictly one at a time.
    co_await Engine::Wait::Until([finished] { return *finished; });
    ++done;
  }
  if (onComplete) onComplete();
}

// ---- switching ----------------------------------------------------------

void ARCalibrationManager::SetAREnabled(bool enabled) {
  // Asking for the state that already holds does nothing, so the event is not raised twice for one
  // change.
  if (enabled == _isAREnabled) return;
  if (enabled)
    EnableAR();
  else
    DisableAR();
  _isAREnabled = enabled;
  // Raised last, with the flag already set, so listeners that ask IsAREnabled see the new state.
  onARChanged_.Raise(enabled);
}

// Prepares everything an AR session needs and starts the readiness routine, which does the
// waiting. DisableAR undoes these steps, so a change here usually needs its counterpart there.
void ARCalibrationManager::EnableAR() {
  Engine::World& world = GetWorld();
  if (AppStatus* status = AppStatus::Instance()) status->SetArState(AppStatus::ARState::init);
  if (General::IInfoOverlay* toasts = infoOverlay.Get()) toasts->RemoveAllToasts();
  // The interface's own audio listener is off during AR and is switched on again in DisableAR.
  if (Engine::Component* listener = uiAudioListener.Get()) listener->SetEnabled(false);

  // DisableAR destroys the rig, so an entry normally makes a new one. A rig that is still there is
  // used as it is.
  if (!ARSetup()) {
    auto settings = General::ActiveProjectConfiguration::Current();
    // A template set on the manager wins over the one the project configuration names. With no
    // configuration the lookup gets an empty name.
    const Engine::Template rigTemplate =
        arSetupPrefab ? *arSetupPrefab : ARSetupTemplate(settings ? settings->ARSetupPrefab.name : std::string());
    Engine::Node* root = world.Instantiate(rigTemplate);
    // Inactive nodes are searched too, because the rig is not activated until further down.
    ARSetupManager* setup = root ? root->GetComponentInChildren<ARSetupManager>(true) : nullptr;
    if (!setup) Engine::Log::Error("ARCalibrationManager: the AR rig template has no ARSetupManager; add one to it");
    arSetupManager_ = setup ? setup->Weak<ARSetupManager>() : Engine::WeakPtr<ARSetupManager>();
  }
  ARSetupManager* rig = ARSetup();
  // The cloud extensions are switched off for projects without cloud anchors and in the editor.
  // This comes before the rig is activated, so they do not get to run first.
  if (!UseCloudAnchors() || runsInEditor) {
    Engine::Component* earth = rig ? rig->arEarthManager.Get() : nullptr;
    Engine::Component* cloud = rig ? rig->arCloudAnchorManager.Get() : nullptr;
    if (earth) earth->SetEnabled(false);
    if (cloud) cloud->SetEnabled(false);
    if (!earth && !cloud) Engine::Log::Warning("ARCalibrationManager: the AR rig has no cloud extensions to disable");
  }
  // The map camera gives up its "MainCamera" tag, so that a search for the main camera does not
  // find it during AR. DisableAR puts the tag back.
  if (Location::MapUIController* map = mapUIController.Get())
    if (Engine::Camera* camera = map->mapCamera.Get()) camera->GetNode().SetTag("Untagged");
  if (rig) rig->GetNode().SetActive(true);

  // A routine left from an earlier entry would reach the caution popup a second time.
  StopRoutine(readinessRoutine_);
  readinessRoutine_ = StartRoutine(ReadinessRoutine());
}

// Takes AR from switched on to ready for the visitor: it hides the map, waits for the first camera
// frame, a short delay and the finished scenes, then goes on to the caution popup. DisableAR stops
// it at whichever wait it has reached.
Engine::Routine ARCalibrationManager::ReadinessRoutine() {
  if (AppStatus* status = AppStatus::Instance()) status->SetAppUIState(AppStatus::AppUIState::AR);
  _isAREnabled = true;
  if (Location::MapUIController* map = mapUIController.Get()) {
    // The tiles are dropped before the map is hidden, which frees their memory for the AR session.
    if (Platform::Map::MapView* view = map->map.Get()) view->ClearTiles();
    map->HideMap();
  }
  // Cleared before subscribing, so that a frame from an earlier session does not count.
  firstCameraFrame_ = false;
  frameToken_.Remove();
  if (ARSetupManager* rig = ARSetup())
    if (Platform::AR::ARCameraManager* camera = rig->arCameraManager.Get())
      frameToken_ = camera->OnFrameReceived.Subscribe([this](const Platform::AR::ARCameraFrameEventArgs&) {
        firstCameraFrame_ = true;
        // One frame is enough, so the subscription ends itself.
        frameToken_.Remove();
      });
  co_await Engine::Wait::Until([this] { return firstCameraFrame_; });
  co_await Engine::Wait::Seconds(kReadinessDelaySeconds);
  // Waits until no fullscreen media covers the view, the loading screen is gone and the scenes are
  // built. A missing media part or loading screen does not hold this up.
  co_await Engine::Wait::Until([this] {
    IARMedia* m = media.Get();
    UI::LoadingScreenViewController* screen = loadingScreen.Get();
    return !(m && m->IsFullscreenMediaVisible()) && !(screen && screen->isVisible) && ScenesInitialized();
  });
  ShowCautionPopupOrContinue();
}

// Shows the caution popup before the camera view, or goes straight on for the exempt project,
// after it has been shown, or without a popup window. DisableAR leaves the flag alone, so entering
// AR again does not bring the popup back.
void ARCalibrationManager::ShowCautionPopupOrContinue() {
  auto settings = General::ActiveProjectConfiguration::Current();
  const bool exempt = settings && settings->projectName == kProjectWithoutCautionPopup;
  General::IPopupWindow* window = popup.Get();
  if (exempt || _hasShownCautionPopup) return ShowCameraViewAndInitOutdoor();
  _hasShownCautionPopup = true;
  if (!window) return ShowCameraViewAndInitOutdoor();
  std::vector<General::PromptButton> buttons;
  buttons.emplace_back(General::ITermTranslator::Translate(kCautionButtonTerm), [self = Weak<ARCalibrationManager>()] {
    ARCalibrationManager* me = self.Get();
    if (!me) return;
    // The popup can stay open while the app moves elsewhere. If the app is no longer in its AR
    // state when the button is pressed, AR is closed instead of opening the camera view over
    // another screen.
    AppStatus* status = AppStatus::Instance();
    if (status && status->appUIState() == AppStatus::AppUIState::AR)
      me->ShowCameraViewAndInitOutdoor();
    else
      me->SetAREnabled(false);
  });
  window->Show(General::ITermTranslator::Translate(kCautionTitleTerm),
               General::ITermTranslator::Translate(kCautionMessageTerm), std::move(buttons), General::Icon::None);
}

// The camera view comes up first, so that the coaching started by InitOutdoorAR has its screen
// beneath it.
void ARCalibrationManager::ShowCameraViewAndInitOutdoor() {
  if (UI::AbstractViewController* camera = cameraViewController.Get()) camera->Show();
  InitOutdoorAR();
}

// Starts watching the tracking and the coaching that looks for a ground plane. Tokens are removed
// before they are set again, so a repeated call does not leave two handlers.
void ARCalibrationManager::InitOutdoorAR() {
  compassToken_.Remove();
  compassToken_ = OnTrackingStabilized.Subscribe([this] { OnTrackingStabilizedAlign(); });
  // Lets Update look for the first tracked frame. The subscription above has to exist by then,
  // because OnTrackingStabilized is raised once for the session.
  outdoorInited_ = true;
  if (ARWorldMapController* worldMap = worldMapController.Get()) {
    relocalizedToken_.Remove();
    relocalizedToken_ = worldMap->OnWorldmapRelocalized.Subscribe([this] { OnWorldmapRelocalized(); });
  }
  IARCoachingOverlay* overlay = coachingOverlay.Get();
  if (overlay) {
    // The overlay may have been set after OnAwake. The overlay subscriptions outlast an AR
    // session, as DisableAR does not remove them, so they are made once.
    if (!overlaySubscribed_) {
      overlayShowToken_ = overlay->OnShowOverlay().Subscribe([this] { OnShowOverlay(); });
      overlayHideToken_ = overlay->OnHideOverlay().Subscribe([this] { OnHideOverlay(); });
      overlaySubscribed_ = true;
    }
    overlay->EnableForAnyPlane();
    return;
  }
  // No overlay: detection starts now and the first plane ends the coaching.
  OnShowOverlay();
  // A single set of found planes can raise the event several times. The token removes itself on
  // the first, so the coaching ends once.
  noOverlayPlaneToken_.Remove();
  noOverlayPlaneToken_ = OnLowestGroundPlaneUpdated.Subscribe([this] {
    noOverlayPlaneToken_.Remove();
    OnHideOverlay();
  });
}

// The world map has given the session a new frame of reference, so scenes placed in the old one no
// longer fit. They are marked as not initialized, the content origin returns to the identity pose,
// and AR stops feeding the visitor's location.
void ARCalibrationManager::OnWorldmapRelocalized() {
  LogTracking("relocalized with worldmap, resetting AR scene");
  if (IARSceneControl* scenes = arSceneControl.Get()) scenes->SetARScenesInitialized(false);
  SetOriginPose(glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
  if (Location::CurrentLocationManager* location = LocationManager()) location->SetUpdateLocationUsingAR(false);
}

void ARCalibrationManager::DisableAR() {
  if (PersonaIs<Data::Guest>())
    if (IARGuideTools* tools = guideTools.Get(); tools && tools->IsLivestreamModeEnabled()) return;
  Engine::World& world = GetWorld();
  IARSceneControl* scenes = arSceneControl.Get();

  // The routine is stopped before the teardown, or it could wake from a wait and open the popup or
  // the camera view over the map.
  StopRoutine(readinessRoutine_);
  // A warm-up that ends after AR is off would build the station's scenes.
  StopRoutine(_preloadRoutine);
  // These handlers belong to the session that is ending. The readiness routine and InitOutdoorAR
  // subscribe the frame, plane and relocalization tokens again on the next entry.
  frameToken_.Remove();
  noOverlayPlaneToken_.Remove();
  relocalizedToken_.Remove();
  scenesForMethodToken_.Remove();
  scenesForQRToken_.Remove();
  restartToken_.Remove();
  scanTutorialToken_.Remove();
  StopRoutine(stationSwitch_);
  // Both flags go back together: Update stops looking for tracked frames, and the next session
  // raises OnTrackingStabilized again.
  outdoorInited_ = false;
  trackingStabilizedRaised_ = false;

  // 1. Scenes.
  if (scenes) {
    scenes->SetFreePlacementMode(false);
    // A build under way (its intro video with it) would place its scene after AR is off.
    scenes->CancelBuild();
    scenes->DeleteAllScenes();
  }
  if (IARImageCaches* images = imageCaches.Get()) images->ClearFullImageCaches();
  scenesBuiltWithoutManager_ = false;
  // 2. Flags elsewhere.
  isARTrackingStable = false;
  if (Location::CurrentLocationManager* location = LocationManager()) {
    // StartAR returns early while this is true, so AR could not be entered again without clearing
    // it.
    location->isCameraUIStarted = false;
    location->SetUpdateLocationUsingAR(false);
  }
  // 3. Guiding line.
  if (scenes) scenes->FadeOutGuidingLine();
  // 4. Planes.
  DisablePlaneDetection(false);
  // The handle is dropped, so ForceToGroundPlane does not use the height of a plane from a session
  // that has ended.
  lowestGroundPlane.Reset();
  isARPlaneDetected = false;
  for (const auto& weak : detectedPlanes)
    if (Platform::AR::ARPlane* plane = weak.Get()) plane->destroyOnRemoval = true;
  // 5. Content origin.
  if (Engine::Node* origin = objectsOrigin.Get()) {
    origin->SetPosition(glm::vec3(0.0f));
    origin->SetRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    origin->SetLocalPosition(glm::vec3(0.0f));
    origin->SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
  }
  detectedPlanes.clear();
  // 6. Scanning and methods (the cloud-anchor method keeps running).
  DisableQRDetection();
  EndMethod(markerCalibrator);
  EndMethod(geospatialCalibrator);
  // 7. Overlays.
  if (IARCoachingOverlay* overlay = coachingOverlay.Get()) {
    overlay->SetActivatesAutomatically(false);
    overlay->ShowARCoachingOverlay(false, false);
  }
  ShowImageMarkerTutorial(false);
  _isCalibrated = false;
  // 8. Camera view, compass.
  if (UI::AbstractViewController* camera = cameraViewController.Get()) camera->Hide();
  // The compass alignment must not run on a tracking event that comes after AR has gone.
  compassToken_.Remove();
  // 9. Rig.
  if (ARSetupManager* rig = ARSetup()) world.Destroy(&rig->GetNode());
  // With the handle empty, ARSetup answers null and the next EnableAR makes a new rig.
  arSetupManager_.Reset();
  // 10. Map camera, UI audio.
  if (Location::MapUIController* map = mapUIController.Get())
    if (Engine::Camera* camera = map->mapCamera.Get()) camera->GetNode().SetTag("MainCamera");
  // The counterpart of EnableAR, which switched this listener off.
  if (Engine::Component* listener = uiAudioListener.Get()) listener->SetEnabled(true);
  // 11.
  _isAREnabled = false;
  // 12. Back to the map.
  auto persona = Data::UserManager::CurrentPersona();
  // The app returns to the map for personas that may see it. Without a persona, or without that
  // access, the map and the app state are left as they are.
  if (persona && persona->Can(Data::Access::Map)) {
    if (Location::MapUIController* map = mapUIController.Get()) map->ShowMap(false, true);
    if (AppStatus* status = AppStatus::Instance()) {
      status->SetAppUIState(AppStatus::AppUIState::map);
      status->SetArState(AppStatus::ARState::init);
    }
  }
  // 13. A guide's guests stop too.
  if (PersonaIs<Data::Guide>())
    if (IARGuideTools* tools = guideTools.Get()) {
      tools->SyncedStopStation();
      tools->HideStartTourButton();
    }
  // 14, 15. The content bundles the scenes used, and whatever else the
  // sources keep that nothing uses now the scenes are gone.
  if (auto catalog = Data::UploadDownloadManager::FindHandler<Data::CatalogAssetDownloadHandler>())
    catalog->ClearAllOperationHandles();
  Engine::Log::Info("Unloading unused assets");
  Data::UploadDownloadManager::ReleaseUnusedAssets();
}

// ---- planes -------------------------------------------------------------

void ARCalibrationManager::EnablePlaneDetection() {
  ARSetupManager* rig = ARSetup();
  // Does nothing when AR is off or there is no rig, so isPlaneDetectionEnabled stays as it was.
  if (!_isAREnabled || !rig) return;
  LogTracking("enabling plane detection");
  if (Platform::AR::ARPlaneManager* planes = rig->arPlaneManager.Get()) {
    planes->SetEnabled(true);
    // Removed first, because a second call without a disable in between would otherwise deliver
    // each change twice.
    conduitToken_.Remove();
    conduitToken_ = planes->OnPlanesChanged.Subscribe(
        [this](const Platform::AR::ARPlanesChangedEventArgs& args) { PlanesChangedConduit(args); });
  }
  planesToken_.Remove();
  planesToken_ = rig->arPlaneManagerPlanesChangedActions.Subscribe(
      [this](const Platform::AR::ARPlanesChangedEventArgs& args) { OnPlanesChanged(args); });
  isPlaneDetectionEnabled = true;
}

// Passes the change on to the rig's event, so that other listeners can use the rig and need not
// know the plane manager.
void ARCalibrationManager::PlanesChangedConduit(const Platform::AR::ARPlanesChangedEventArgs& args) {
  if (ARSetupManager* rig = ARSetup()) rig->arPlaneManagerPlanesChangedActions.Raise(args);
}

// Keeps the list of live planes and the lowest of them, which serves as the ground. Heights are
// read anew on each pass, so a plane that has moved is judged by its present height.
void ARCalibrationManager::OnPlanesChanged(const Platform::AR::ARPlanesChangedEventArgs& args) {
  // A change that merely removes planes ends here; entries for planes that are gone are dropped at
  // the next addition or update.
  if (args.added.empty() && args.updated.empty()) return;
  if (!isARPlaneDetected) {
    isARPlaneDetected = true;
    LogTracking("detected a plane");
  }
  auto remember = [this](Platform::AR::ARPlane* plane) {
    if (!plane) return;
    // A plane is known by its address and not by its height or size, since an updated plane comes
    // back as the same object.
    const bool known = std::any_of(detectedPlanes.begin(), detectedPlanes.end(),
                                   [plane](const auto& weak) { return weak.Get() == plane; });
    if (!known) detectedPlanes.push_back(plane->Weak<Platform::AR::ARPlane>());
  };
  for (Platform::AR::ARPlane* plane : args.added) remember(plane);
  for (Platform::AR::ARPlane* plane : args.updated) remember(plane);
  // Planes whose node is gone drop out here, so the list stays one entry per live plane.
  std::erase_if(detectedPlanes, [](const auto& weak) { return weak.Get() == nullptr; });
  for (const auto& weak : detectedPlanes) {
    Platform::AR::ARPlane* plane = weak.Get();
    if (!plane) continue;
    // Keeps a remembered plane from being destroyed on removal while the session runs. DisableAR
    // sets this back to true before it clears the list.
    plane->destroyOnRemoval = false;
    Platform::AR::ARPlane* lowest = lowestGroundPlane.Get();
    // Starting with no ground, planes at -1.0, -1.4 and -1.2 raise the event twice: -1.0 becomes
    // the ground, -1.4 replaces it, and -1.2 is not lower. A plane of equal height does not
    // replace the present one, and a ground plane that is gone is replaced by the next in the
    // list.
    if (!lowest || WorldHeight(*lowest) > WorldHeight(*plane)) {
      lowestGroundPlane = weak;
      OnLowestGroundPlaneUpdated.Raise();
    }
  }
}

// Detects planes for a limited time, with their visuals hidden until the time is up.
void ARCalibrationManager::EnablePlaneDetectionTemporarily(float seconds) {
  if (!_isAREnabled) return;
  EnablePlaneDetection();
  if (IARGuideTools* tools = guideTools.Get()) tools->ShowPlanes(false);
  Engine::Scheduler& scheduler = GetWorld().GetScheduler();
  // A new call starts the time again. With 5 seconds asked for at 0 and again at 3, detection ends
  // at 8 and not at 5.
  scheduler.Abort(planeDetectionRun_);
  planeDetectionRun_ = scheduler.After(
      seconds,
      [this] {
        // Stations with free placement go on needing planes, so detection stays on there.
        // Elsewhere it stops, and the fact that a plane was found is kept.
        if (!CurrentStationUsesFreePlacement()) DisablePlaneDetection(true);
        if (IARGuideTools* tools = guideTools.Get()) tools->ShowPlanes(true);
      },
      Anchor().Flag());
}

// `keepInited` decides whether isARPlaneDetected survives. The plane list and lowestGroundPlane
// are not touched here, so the ground height can still be used after detection has stopped.
void ARCalibrationManager::DisablePlaneDetection(bool keepInited) {
  // Detection is off already, but a caller that does not keep the result still gets it cleared.
  if (!isPlaneDetectionEnabled) {
    if (!keepInited) isARPlaneDetected = false;
    return;
  }
  // With AR off only the flags are cleared, and `keepInited` has no say. DisableAR therefore calls
  // this while _isAREnabled is still true and the rig still exists.
  if (!_isAREnabled) {
    isPlaneDetectionEnabled = false;
    isARPlaneDetected = false;
    return;
  }
  LogTracking("disabling plane detection");
  conduitToken_.Remove();
  planesToken_.Remove();
  if (ARSetupManager* rig = ARSetup())
    if (Platform::AR::ARPlaneManager* planes = rig->arPlaneManager.Get()) planes->SetEnabled(false);
  if (!keepInited) isARPlaneDetected = false;
  isPlaneDetectionEnabled = false;
}

// Moves a position to the height of the lowest plane and keeps x and z: with the ground at -1.2,
// (2, 0.5, 3) becomes (2, -1.2, 3). Without a known plane the position comes back unchanged.
glm::vec3 ARCalibrationManager::ForceToGroundPlane(const glm::vec3& position) const {
  Platform::AR::ARPlane* plane = lowestGroundPlane.Get();
  if (!plane) return position;
  return {position.x, WorldHeight(*plane), position.z};
}

// ---- camera permission --------------------------------------------------

bool ARCalibrationManager::VerifyPermission() {
  if (General::PermissionsManager::CheckPermissionIn(GetWorld(), General::Permission::Camera)) return true;
  if (ICameraOnboarding* onboarding = cameraOnboarding.Get()) onboarding->ShowCameraOnboarding();
  // Remembered so that OnApplicationFocus reads the visitor's answer when the app gets the focus
  // back.
  didAskForCameraPermission = true;
  return false;
}

// The answer arrives as text, and anything other than exactly "true" counts as a denial.
void ARCalibrationManager::iOSPermissionCallback(const std::string& permissionWasGranted) {
  HandleCameraPermission(permissionWasGranted == "true");
}

void ARCalibrationManager::OnApplicationFocus(bool hasFocus) {
  // Focus changes that do not follow a question for the camera are ignored.
  if (!hasFocus || !didAskForCameraPermission) return;
  // Cleared before the answer is handled, so one question leads to one answer even if the focus
  // changes again.
  didAskForCameraPermission = false;
  HandleCameraPermission(General::PermissionsManager::CheckPermissionIn(GetWorld(), General::Permission::Camera));
}

// Both ways of learning the answer end here. A grant clears the stored denial and closes the
// onboarding; a denial is stored and closes AR after a short delay.
void ARCalibrationManager::HandleCameraPermission(bool granted) {
  Engine::PlayerPreferences& prefs = GetWorld().Prefs();
  if (granted) {
    LogTracking("camera permission was granted");
    prefs.SetInt(didDenyCameraPermissionPrefsKey, 0);
    if (ICameraOnboarding* onboarding = cameraOnboarding.Get()) onboarding->HideCameraOnboarding();
    return;
  }
  LogTracking("camera permission was denied");
  // Marks the onboarding as not shown, alongside the denial that is stored next.
  prefs.SetInt(AppStatus::camOnboardingShownKey, 0);
  prefs.SetInt(didDenyCameraPermissionPrefsKey, 1);
  // The delay leaves the onboarding on screen for a moment. The onboarding is hidden before the
  // message asks for AR to be closed.
  Own(GetWorld().GetScheduler().After(
      kDenialCloseSeconds,
      [this] {
        if (ICameraOnboarding* onboarding = cameraOnboarding.Get()) onboarding->HideCameraOnboarding();
        MessageBus::Messages::Of(GetWorld()).Get<MessageBus::CloseARMsg>().Send();
      },
      Anchor().Flag()));
}

// Going back from the denied screen leaves AR too, since there is nothing to show without the
// camera. The message is sent even when no onboarding is set.
void ARCalibrationManager::OnBackFromCameraDeniedView() {
  if (ICameraOnboarding* onboarding = cameraOnboarding.Get()) onboarding->HideCameraDeniedView();
  MessageBus::Messages::Of(GetWorld()).Get<MessageBus::CloseARMsg>().Send();
}

}  // namespace Mirvel::ARCalibration
