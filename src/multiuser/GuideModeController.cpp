/*
 * Runs the guide's side of a shared tour: the persona decides which modes and buttons are offered,
 * and the Synced methods turn the guide's actions into commands for the multipeer channel. The
 * screen, channel, AR and other helpers are looked up at the moment of use, and a step whose
 * helper is gone is skipped. _isTourStarted links the persona, calibration and restore paths and
 * decides whether the start button is offered. Sending a station also saves it with the time,
 * which RestoreSavedGuideState reads back. Finger taps in two screen corners lead to admin and
 * promotion mode.
 */
#include "multiuser/GuideModeController.h"

#include <algorithm>
#include <charconv>

#include "ar/scene/SceneNames.h"
#include "data/DatabaseManager.h"
#include "data/Personas.h"
#include "data/SceneRecord.h"
#include "data/StationRecord.h"
#include "data/UserManager.h"
#include "engine/Canvas.h"
#include "engine/Clock.h"
#include "engine/Node.h"
#include "engine/Screen.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/AppStatus.h"
#include "frame/Logger.h"
#include "frame/ProjectConfiguration.h"
#include "location/ContentManager.h"
#include "multiuser/MultipeerManager.h"
#include "multiuser/TourCommandInterpreter.h"
#include "platform/gestures/FingerTracker.h"

namespace Mirvel::Multiuser {

namespace {

using General::Logger;
using T = TourCommandType;

// In seconds; it also serves as the answer of DefaultSyncDelay when there is no channel.
constexpr float kSyncDelay = 0.6f;
constexpr float kMediaStateDelay = 0.75f;

// True for P and for types derived from it, and false when there is no persona.
template <class P>
bool PersonaIs() {
  return dynamic_cast<const P*>(Data::UserManager::CurrentPersona().get()) != nullptr;
}

// Walks the tree below the node depth first, leaving out the node itself. Object prefabs count
// only while active in the hierarchy, navigation targets also while inactive, and the children of
// a match are still visited.
void CollectTagged(Engine::Node& node, std::vector<Engine::Node*>& out) {
  for (Engine::Node* child : node.Children()) {
    const bool object = child->CompareTag(ARScene::SceneNames::kObjectPrefabTag) && child->ActiveInHierarchy();
    if (object || child->CompareTag(ARScene::SceneNames::kNavigationTargetTag)) out.push_back(child);
    CollectTagged(*child, out);
  }
}

// The app wrote it; anything else reads as the epoch, which is too old to restore.
// The stored time in Unix milliseconds; 0 (long ago) unless the whole text
// is a time from 1970 on.
std::int64_t ParseMillis(const std::string& text) {
  std::int64_t value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  // "1500" gives 1500, while "1500x" stops before the end of the text, "-5" is negative and a
  // number too large for 64 bits sets an error, so these three give 0.
  return result.ec == std::errc() && result.ptr == text.data() + text.size() && value >= 0 ? value : 0;
}

}  // namespace

// ---- lifecycle ----------------------------------------------------------------

void GuideModeController::Start() {
  // The current persona is applied directly, and the subscription then takes care of later
  // changes.
  ApplyPersonaModes();
  Listen(Data::UserManager::OnPersonaChanged(), [this](const std::shared_ptr<Data::Persona>&) { ApplyPersonaModes(); });
  if (IGuideAR* ar = arCalibration.Get()) Listen(ar->OnARChanged(), [this](bool on) { OnARChanged(on); });
}

void GuideModeController::OnEnable() {
  fingerToken_ = Platform::Gestures::FingerTracker::Of(GetWorld()).OnFingerDown.Subscribe(
      [this](const Platform::Gestures::Finger& finger) { OnFingerDown(finger.screenPosition); });
  if (General::AppStatus* status = General::AppStatus::Instance())
    adminToken_ = status->OnAdminStateChanged.Subscribe([this] { OnAdminStateChanged(); });
}

// Both handlers capture this, so they must be removed here; OnEnable subscribes them again.
void GuideModeController::OnDisable() {
  fingerToken_.Remove();
  adminToken_.Remove();
}

// The repeating check captures this as well and must not run after the component is gone.
void GuideModeController::OnDestroy() { GetWorld().GetScheduler().Abort(connectionCountLabelSetter); }

// ---- helpers --------------------------------------------------------------------

bool GuideModeController::IsAREnabled() const {
  const IGuideAR* ar = arCalibration.Get();
  return ar && ar->IsAREnabled();
}

bool GuideModeController::IsSyncOn() const {
  auto settings = General::ActiveProjectConfiguration::Current();
  // Without a project configuration sync counts as off.
  return settings && settings->useMultipeerGuideSync;
}

std::int64_t GuideModeController::NowUnixMillis() const { return GetWorld().GetClock().UnixMillisNow(); }

void GuideModeController::SetIsTourStarted(bool started) {
  // The event carries no value, so the flag is set first for handlers that read it.
  _isTourStarted = started;
  OnTourStateChanged.Raise();
}

void GuideModeController::ShowStartButton() {
  if (IStartTourButton* button = startTourButton.Get()) button->SetShown(true);
}

void GuideModeController::HideDynamicButtons() {
  if (IStartTourButton* button = startTourButton.Get()) button->SetShown(false);
}

// ---- persona modes --------------------------------------------------------------

void GuideModeController::ApplyPersonaModes() {
  // A guide gets both modes, and a persona that is neither guide nor guest gets creator mode
  // without guide mode. For a guest nothing is changed here.
  if (PersonaIs<Data::Guide>()) {
    EnableGuideMode(true);
  } else if (!PersonaIs<Data::Guest>()) {
    EnableGuideMode(false);
    EnableCreatorMode();
  }
}

void GuideModeController::EnableGuideMode(bool enable) {
  Engine::Scheduler& scheduler = GetWorld().GetScheduler();
  // Aborting first keeps a second call with true from leaving two repeating checks running, and it
  // is all that switching off needs besides the flag.
  scheduler.Abort(connectionCountLabelSetter);
  if (enable) {
    EnableCreatorMode();
    if (IGuideModeScreen* s = screen.Get()) s->ShowCloseARButton();
    const IGuideAR* ar = arCalibration.Get();
    // The persona is used without a null check, so enabling needs one to be set; ApplyPersonaModes
    // passes true only for a guide. The button appears only when the persona may use multipeer, AR
    // is on and calibrated and the tour has not started.
    if (Data::UserManager::CurrentPersona()->Can(Data::Access::Multipeer) && ar && ar->IsAREnabled() &&
        ar->IsCalibrated() && !_isTourStarted)
      ShowStartButton();
    CheckStartButton();
    connectionCountLabelSetter =
        scheduler.Every(kStartButtonCheckSeconds, [this] { CheckStartButton(); }, kStartButtonCheckSeconds,
                        Anchor().Flag());
    const IGuideIdleScreen* idle = idleScreen.Get();
    const Location::ContentManager* content = contentManager.Get();
    // A station already chosen while the idle screen is up is announced again, which also renews
    // its saved time.
    if (idle && idle->IsVisible() && content && content->currentStation && !content->currentStation->stationID.empty())
      SyncedSetCurrentStation(content->currentStation->stationID);
  }
  isGuideModeEnabled = enable;
}

void GuideModeController::CheckStartButton() {
  IStartTourButton* button = startTourButton.Get();
  if (!button) return;
  MultipeerManager* channel = multipeerManager.Get();
  // Calibrated first: the connected count prunes the table it reads.
  const std::int32_t calibrated = channel ? channel->GetCalibratedPeerCount() : 0;
  const std::int32_t connected = channel ? channel->GetConnectedPeerCount() : 0;
  // With 3 guests connected and 2 calibrated the button is locked, and it opens at 3 of 3. Without
  // a channel both counts are 0, so it can be pressed.
  button->SetInteractable(calibrated >= connected);
}

void GuideModeController::EnableCreatorMode() {
  if (IGuideModeScreen* s = screen.Get()) s->PopulatePanelWithAllLocations();
  Engine::Node* origin = objectsOrigin.Get();
  IGuideScenes* sceneHooks = scenes.Get();
  if (!origin || !sceneHooks) return;
  std::vector<Engine::Node*> nodes;
  // The nodes are gathered before the first one is handed over, so changes that AddAdminColliders
  // makes to the tree cannot disturb the walk.
  CollectTagged(*origin, nodes);
  for (Engine::Node* node : nodes) sceneHooks->AddAdminColliders(*node);
}

// ---- senders ----------------------------------------------------------------------

void GuideModeController::SyncedSetCurrentStation(const std::string& stationId) {
  if (stationId.empty()) return;
  if (MultipeerManager* channel = multipeerManager.Get())
    channel->SendSyncedCommand(T::setCurrentStation, {.stringParam = stationId}, kSyncDelay, false, "", true);
  // Saving does not depend on the channel, so the station can be restored even if nothing was
  // sent. The time goes in as decimal text, the form ParseMillis expects.
  auto& prefs = GetWorld().Prefs();
  prefs.SetString(kCurrentStationKey, stationId);
  prefs.SetString(kLastSetKey, std::to_string(NowUnixMillis()));
}

void GuideModeController::SyncedChangeScene(bool next) {
  const Location::ContentManager* content = contentManager.Get();
  // The command carries the scene current on this device, not the one to change to; the direction
  // lies in the command type. Without a current scene the text is empty.
  const std::string sceneId = content && content->currentScene ? content->currentScene->sceneID.Text() : std::string();
  if (MultipeerManager* channel = multipeerManager.Get())
    channel->SendSyncedCommand(next ? T::nextScene : T::prevScene, {.stringParam = sceneId}, kSyncDelay, false, "",
                               true);
}

void GuideModeController::SyncedNextScene() { SyncedChangeScene(true); }
void GuideModeController::SyncedPrevScene() { SyncedChangeScene(false); }

void GuideModeController::SyncedPlayAndSeekAudio() {
  // Playing goes through the interpreter rather than straight to the channel as the other senders
  // do.
  if (TourCommandInterpreter* replies = interpreter.Get()) replies->SyncAudioState(true, "");
}

void GuideModeController::SyncedPauseAudio() {
  if (MultipeerManager* channel = multipeerManager.Get())
    channel->SendSyncedCommand(T::pauseAudio, {}, kSyncDelay, false, "", true);
}

void GuideModeController::SyncedRewindAudio(float seconds) {
  if (MultipeerManager* channel = multipeerManager.Get())
    channel->SendSyncedCommand(T::skipAudioSeconds, {.floatParam = seconds}, kSyncDelay, false, "", true);
}

void GuideModeController::SyncedStartTour() {
  // A guest must not start the tour for the group, so the call ends before anything is sent.
  if (PersonaIs<Data::Guest>()) return;
  if (MultipeerManager* channel = multipeerManager.Get())
    channel->SendSyncedCommand(T::startTour, {}, kSyncDelay, false, "", true);
}

void GuideModeController::SyncedStopStation() {
  if (PersonaIs<Data::Guest>()) return;
  if (MultipeerManager* channel = multipeerManager.Get())
    channel->SendSyncedCommand(T::stopStation, {}, kSyncDelay, false, "", true);
  // The tour can be started again from here, but the button comes back only when sync and AR are
  // both on.
  if (IsSyncOn() && IsAREnabled()) ShowStartButton();
}

void GuideModeController::SyncIsCalibrated() {
  if (MultipeerManager* channel = multipeerManager.Get())
    channel->SendSyncedCommand(T::isCalibrated, {}, kSyncDelay, false, "", true);
}

void GuideModeController::SyncedHello() {
  if (MultipeerManager* channel = multipeerManager.Get())
    channel->SendSyncedCommand(T::hello, {}, kSyncDelay, false, "", true);
}

void GuideModeController::SyncedShowIdleScreen(bool state) {
  if (!IsSyncOn()) return;
  // The shared instance is used when the member pointer is empty, so the idle screen can be
  // announced before a channel is assigned. The command goes out with no delay, and the state
  // travels as 1 or 0.
  MultipeerManager* channel = multipeerManager ? multipeerManager.Get() : MultipeerManager::Instance();
  if (channel) channel->SendSyncedCommand(T::showIdleScreen, {.numParam = state ? 1 : 0}, 0.0f, true, "", true);
}

void GuideModeController::SendShowFullScreenMedia(const std::string& mediaPath, float delaySeconds) {
  if (MultipeerManager* channel = multipeerManager.Get())
    channel->SendSyncedCommand(T::showFullScreenMedia, {.stringParam = mediaPath, .numParam = 1}, delaySeconds, false,
                               "", true);
}

void GuideModeController::AskForGuideMediaState() {
  if (MultipeerManager* channel = multipeerManager.Get())
    channel->SendSyncedCommand(T::askForGuideMediaState, {}, kMediaStateDelay, true, "", true);
}

float GuideModeController::DefaultSyncDelay() const {
  const MultipeerManager* channel = multipeerManager.Get();
  return channel ? channel->defaultSyncDelay : kSyncDelay;
}

int GuideModeController::ConnectedPeerCount() const {
  MultipeerManager* channel = multipeerManager.Get();
  return channel ? channel->GetConnectedPeerCount() : 0;
}

bool GuideModeController::IsLivestreamModeEnabled() const {
  const IGuideLivestream* live = livestream.Get();
  return live && live->IsLiveStreamModeEnabled();
}

// ---- calibration and AR ------------------------------------------------------------

void GuideModeController::OnCalibrationSucceeded() {
  if (IGuideModeScreen* s = screen.Get()) s->Vibrate();
  // A guide gets the start button if the tour is not yet running and AR is on. A persona that may
  // use multipeer but fails this test gets neither the button nor a started tour and has to wait
  // for the start.
  if (PersonaIs<Data::Guide>() && !_isTourStarted && IsAREnabled()) {
    ShowStartButton();
  } else if (!Data::UserManager::CurrentPersona()->Can(Data::Access::Multipeer)) {
    // Without a guide to start it, the tour starts with the calibration.
    SetIsTourStarted(true);
  }
  OnSecondCalibrationSuccess();
}

void GuideModeController::OnSecondCalibrationSuccess() {
  if (IsAREnabled() && showDebugUI) ShowCoordinateSystemArrows(true);
}

void GuideModeController::OnARChanged(bool on) {
  // Switching off needs no work: the methods below return early while AR is off. For the same
  // reason AR must already report itself as on when this event arrives.
  if (!on) return;
  if (showDebugUI) {
    if (IARDebugVisuals* visuals = debugVisuals.Get()) visuals->EnablePointCloudManager();
    ShowPointClouds();
    ShowPlanes(true);
    ShowCoordinateSystemArrows(true);
  } else {
    ShowPlanes(false);
    HidePointClouds();
    ShowCoordinateSystemArrows(false);
  }
}

void GuideModeController::OnAdminStateChanged() {
  // Without an app status showDebugUI keeps its value. The visuals are hidden whichever way the
  // admin state went, and the new value is used the next time AR switches on.
  if (const General::AppStatus* status = General::AppStatus::Instance()) showDebugUI = status->IsAdmin();
  if (!IsAREnabled()) return;
  ShowPlanes(false);
  HidePointClouds();
  ShowCoordinateSystemArrows(false);
}

void GuideModeController::ShowPlanes(bool show) {
  if (!IsAREnabled()) return;
  // The wish is noted even when there are no visuals to apply it to, but not while AR is off.
  hidingPlanes = !show;
  if (IARDebugVisuals* visuals = debugVisuals.Get()) visuals->SetPlanesShown(show);
}

void GuideModeController::HidePointClouds() {
  if (!IsAREnabled()) return;
  hidingPointClouds = true;
  if (IARDebugVisuals* visuals = debugVisuals.Get()) visuals->SetPointCloudsShown(false);
}

void GuideModeController::ShowPointClouds() {
  if (!IsAREnabled()) return;
  hidingPointClouds = false;
  if (IARDebugVisuals* visuals = debugVisuals.Get()) visuals->SetPointCloudsShown(true);
}

void GuideModeController::ShowCoordinateSystemArrows(bool show) {
  if (!IsAREnabled()) return;
  const IARDebugVisuals* visuals = debugVisuals.Get();
  // Markers may hang below the rig or below the objects' origin, and either root can be missing.
  // Only direct children are looked at, so a "marker_" node deeper in the tree keeps its state.
  for (Engine::Node* root : {visuals ? visuals->RigOrigin() : nullptr, objectsOrigin.Get()}) {
    if (!root) continue;
    for (Engine::Node* child : root->Children())
      if (child->Name().starts_with("marker_")) child->SetActive(show);
  }
}

// ---- corner gestures and promotion mode ---------------------------------------------

bool GuideModeController::CountQuickTap(std::int32_t& counter, std::int64_t& lastTime, std::int64_t now) {
  // The first tap after a pause sets the counter to 0 and quick ones raise it to 1, 2, 3 and 4, so
  // the fifth tap returns true. The time is kept after that, so if the tapping goes on, four more
  // taps are enough. A gap of exactly kQuickTapMillis already starts over.
  counter = now - lastTime < kQuickTapMillis ? counter + 1 : 0;
  lastTime = now;
  if (counter <= 3) return false;
  counter = 0;
  return true;
}

void GuideModeController::OnFingerDown(glm::vec2 position) {
  // Only the gap between two taps matters, so local time will do here; the saved state uses
  // NowUnixMillis instead.
  const std::int64_t now = Engine::Clock::ToUnixMillis(GetWorld().GetClock().LocalNow());
  auto settings = General::ActiveProjectConfiguration::Current();
  const bool allowPromotion = settings && settings->allowPromotionMode;

  const auto flags = Logger::GetBuildFlags();
  // CountQuickTap stands last in the condition because it changes the counter: taps outside the
  // corner, or in a build without these flags, are not counted. They do not reset the count
  // either.
  if ((flags.debugBuild || flags.developmentEditor) && position.x < kAdminCornerPixels &&
      position.y < kAdminCornerPixels && CountQuickTap(swTouchCounter, lastSwTouchTime, now)) {
    // Admin mode is not available in this app, so the flip changes nothing and
    // the settings screen it would open over the idle screen never shows.
    if (General::AppStatus* status = General::AppStatus::Instance()) status->SetIsAdmin(!status->IsAdmin());
    const IGuideModeScreen* s = screen.Get();
    if (s && s->IsCaptureViewVisible() && allowPromotion) TogglePromotionMode();
  }

  const float width = static_cast<float>(Engine::Screen::Of(GetWorld()).Width());
  // The same order applies here, with a counter of its own, so taps in one corner never add to
  // those in the other.
  if (allowPromotion && position.x > width - kPromotionCornerPixels && position.x < width &&
      position.y < kPromotionCornerPixels && CountQuickTap(seTouchCounter, lastSeTouchTime, now))
    TogglePromotionMode();
}

void GuideModeController::TogglePromotionMode() {
  bool flipped = false;
  bool lastDisabled = false;
  if (std::vector<Engine::WeakPtr<Engine::Canvas>>* canvases = allSceneCanvases ? allSceneCanvases() : nullptr) {
    // Dead handles are removed first, because the loop below uses each canvas without a null
    // check.
    std::erase_if(*canvases, [](const Engine::WeakPtr<Engine::Canvas>& c) { return !c; });
    for (const auto& handle : *canvases) {
      Engine::Canvas* canvas = handle.Get();
      const bool kept = std::any_of(dontHideInPromotionMode.begin(), dontHideInPromotionMode.end(),
                                    [&](const Engine::WeakPtr<Engine::Canvas>& k) { return k.Get() == canvas; });
      if (kept) continue;
      // Each canvas is flipped on its own, so a mixed set stays mixed with the states swapped. The
      // last one flipped decides the mode: if it ends up disabled, promotion mode counts as on.
      canvas->SetEnabled(!canvas->Enabled());
      flipped = true;
      lastDisabled = !canvas->Enabled();
    }
  }
  IGuideModeScreen* s = screen.Get();
  // If no canvas was flipped, the normal display is restored, just as when promotion mode ends.
  // Planes and point clouds return only if the debug display is wanted.
  if (flipped && lastDisabled) {
    HidePointClouds();
    ShowPlanes(false);
    if (s) s->AllowLandscape();
  } else {
    if (showDebugUI) {
      ShowPlanes(true);
      ShowPointClouds();
    }
    if (s) s->SetAllowedScreenOrientations();
  }
}

// ---- saved state ----------------------------------------------------------------------

void GuideModeController::RestoreSavedGuideState() {
  auto& prefs = GetWorld().Prefs();
  // A missing or unreadable time becomes 0, which makes the age the whole span since 1970 and ends
  // the restore below.
  const std::int64_t age = NowUnixMillis() - ParseMillis(prefs.GetString(kLastSetKey, "0"));
  if (age > kRestoreMaxAgeMillis) return;
  Logger::LogToUI(Logger::LogType::Logic, "restoring guide scene state from PlayPrefs");

  Location::ContentManager* content = contentManager.Get();
  Data::DatabaseManager* db = databaseManager ? databaseManager() : nullptr;
  const std::string stationId = prefs.GetString(kCurrentStationKey);
  const std::string sceneId = prefs.GetString(kCurrentSceneKey);
  // The station is set before the scene, and each search stops at its first match. An ID that is
  // no longer in the database is passed over, leaving the current choice as it is.
  if (content && db) {
    if (!stationId.empty())
      for (const auto& station : db->stations())
        if (station && station->stationID == stationId) {
          content->SetCurrentStation(station, true);
          break;
        }
    if (!sceneId.empty())
      for (const auto& scene : db->scenes())
        if (scene && scene->sceneID == sceneId) {
          content->SetCurrentScene(scene, false, true);
          break;
        }
  }
  if (prefs.GetInt(kStationStartedKey, 0) == 1)
    Own(GetWorld().GetScheduler().After(
        kRestoredTourStartSeconds,
        [this] {
          // The tour is marked as started before AR starts, so a calibration that follows does not
          // offer the start button to a guide again.
          SetIsTourStarted(true);
          if (IGuideAR* ar = arCalibration.Get()) ar->StartAR();
        },
        Anchor().Flag()));
  // This is sent without waiting for the delayed tour start above, and also when no station or
  // scene was found.
  if (TourCommandInterpreter* replies = interpreter.Get()) replies->SendCurrentGuideSceneState("");
}

}  // namespace Mirvel::Multiuser
