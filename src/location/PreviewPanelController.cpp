/*
 * Shows a station's preview panel and decides whether the user may enter the station. Entering
 * runs as an attempt: ShowPreviewedStation starts it, the content check leads to Decide, then
 * Continue (perhaps after an onboarding screen), then HandOver, and the AR switch's next change
 * settles it. Finish ends an attempt and reports to its callback. The panel half fills texts and
 * media tiles for one station and keeps it in lastPreviewedStation, which the gate reads later.
 * Much of the work finishes in later callbacks, so these hold weak handles and check them before
 * touching the panel.
 */
#include "location/PreviewPanelController.h"

#include <algorithm>

#include "data/DatabaseManager.h"
#include "data/Personas.h"
#include "data/SceneObjectRecord.h"
#include "data/SceneRecord.h"
#include "data/StationRecord.h"
#include "data/UserManager.h"
#include "engine/AspectRatioFitter.h"
#include "engine/Button.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/RawImage.h"
#include "engine/RectTransform.h"
#include "engine/Screen.h"
#include "engine/Text.h"
#include "engine/Texture2D.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/AppStatus.h"
#include "frame/IARSwitch.h"
#include "frame/IToastService.h"
#include "frame/MessageTypes.h"
#include "frame/Messages.h"
#include "frame/MobileDeviceInfo.h"
#include "location/ContentManager.h"
#include "location/CurrentLocationManager.h"
#include "location/MapCameraMovementController.h"
#include "location/MapUIController.h"
#include "location/StationMarkerBehaviour.h"
#include "platform/localization/LocalizationManager.h"
#include "ui/DetectDeviceOrientationChange.h"
#include "ui/IPopupWindow.h"
#include "ui/InfoOverlay.h"
#include "ui/PoiBehaviourBase.h"
#include "ui/RawImageAspectFitter.h"
#include "ui/RectTransformExtensions.h"

namespace Mirvel::Location {

namespace {

using General::AppStatus;
using UI::RectTransformExtensions;

std::shared_ptr<General::ProjectConfiguration> Settings() { return General::ActiveProjectConfiguration::Current(); }

// The cast also accepts classes derived from T, and gives false when there is no persona.
template <class T>
bool PersonaIs() {
  return dynamic_cast<T*>(Data::UserManager::CurrentPersona().get()) != nullptr;
}

bool IsFreePlacement(const Data::StationRecord* station) {
  return station && station->calibrationMode == Data::CalibrationMode::FreePlacement;
}

std::shared_ptr<Data::SceneRecord> FirstActiveScene(const Data::StationRecord& station) {
  for (const auto& scene : station.scenes)
    if (scene && scene->active) return scene;
  return nullptr;
}

void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
  // The search goes on behind the inserted text, so a replacement that itself contains the
  // placeholder is not expanded again and the loop ends.
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

// Both kinds get an AspectRatioFitter, which is set from the texture's size for videos and scene
// thumbnails. Image tiles also carry the RawImageAspectFitter that AddObjectTile updates once the
// picture has arrived.
void BuildTile(Engine::Node& root, bool withImageFitter) {
  root.AddComponent<Engine::RectTransform>();
  root.AddComponent<Engine::RawImage>();
  root.AddComponent<Engine::Button>();
  root.AddComponent<Engine::AspectRatioFitter>();
  if (withImageFitter) root.AddComponent<UI::RawImageAspectFitter>();
}

}  // namespace

Engine::Template PreviewPanelController::ImageTile() {
  return {"PreviewMediaImage", [](Engine::World&, Engine::Node& root) { BuildTile(root, true); }};
}

Engine::Template PreviewPanelController::VideoTile() {
  return {"PreviewMediaVideo", [](Engine::World&, Engine::Node& root) { BuildTile(root, false); }};
}

// ---- lifecycle ----------------------------------------------------------

void PreviewPanelController::Start() {
  if (UI::DetectDeviceOrientationChange* detector = UI::DetectDeviceOrientationChange::Instance())
    Listen(detector->OnDimensionsChanged, [this] { UpdateLayout(); });
  UpdateLayout();
  Listen(OnViewWillBecomeInvisible, [this] { OnWillHide(); });
}

void PreviewPanelController::OnDestroy() {
  GetWorld().GetScheduler().Abort(scrollReset_);
  // Whoever waits for an attempt gets its answer, also when the panel goes.
  std::vector<AttemptPtr> open = attempts_;
  // Runs over a copy because Finish erases from attempts_, which would invalidate the iterators of
  // a loop over the member itself.
  for (const AttemptPtr& attempt : open) Finish(attempt, false);
  AbstractViewController::OnDestroy();
}

void PreviewPanelController::OnWillHide() {
  // Undoes what ShowPanelForStation changed: map movement was switched off and, for a preview, the
  // close button was hidden.
  if (MapUIController* map = mapUIController.Get())
    if (MapCameraMovementController* movement = map->mapCameraMovementController()) movement->isMovementEnabled = true;
  // The sheet is shown only when it has been filled again. That may be after this panel is gone,
  // so the completion holds the sheet by weak handle and does not use the panel.
  if (UI::PoiBehaviourBase* sheet = poiPanel.Get()) {
    Engine::WeakPtr<UI::PoiBehaviourBase> weakSheet = poiPanel;
    sheet->Populate(UI::PoiBehaviourBase::Location::All, [weakSheet] {
      if (UI::PoiBehaviourBase* s = weakSheet.Get()) s->Show(true, false, kSheetOffset);
    });
  }
  if (Engine::Node* close = closeButton.Get()) close->SetActive(true);
}

// ---- collaborators ------------------------------------------------------

Data::DatabaseManager* PreviewPanelController::Database() const {
  return databaseManager ? databaseManager() : nullptr;
}

ContentManager* PreviewPanelController::Content() const { return contentManager.Get(); }

// The handle set on the panel wins; otherwise the shared instance is used, but only if it already
// exists. Callers must expect null.
CurrentLocationManager* PreviewPanelController::Location() const {
  if (CurrentLocationManager* location = currentLocationManager.Get()) return location;
  return CurrentLocationManager::isInstantiated() ? CurrentLocationManager::Instance() : nullptr;
}

std::shared_ptr<Data::StationRecord> PreviewPanelController::CurrentStation() const {
  ContentManager* content = Content();
  return content ? content->currentStation : nullptr;
}

// Orders count from 0 and the shown numbers from 1, so order 2 becomes station 3. Without a
// database the result is 0.
int PreviewPanelController::DisplayNumberOf(const Data::StationRecord& station) const {
  Data::DatabaseManager* db = Database();
  return (db ? station.GetOrder(db->stations()) : -1) + 1;
}

std::string PreviewPanelController::Term(const std::string& term) const {
  return Platform::Localization::LocalizationManager::Of(GetWorld()).GetTranslationOrTerm(term);
}

// ---- the gate -----------------------------------------------------------

void PreviewPanelController::ShowPreviewedStation(ShowStationCallback done) {
  // During onboarding the attempt is refused inside the call, with the event raised before the
  // callback. In the other cases the attempt is stored first and answered through Finish.
  AppStatus* status = AppStatus::Instance();
  if (status && status->appUIState() == AppStatus::AppUIState::onboarding) {
    OnAttemptAnswered.Raise(false);
    if (done) done(false);
    return;
  }
  // attempts_ keeps the attempt alive, while the callbacks hold it weakly. Once Finish has removed
  // it, a late answer finds nothing to lock and has no effect.
  auto attempt = std::make_shared<Attempt>();
  attempt->done = std::move(done);
  attempts_.push_back(attempt);
  std::weak_ptr<Attempt> weakAttempt = attempt;
  Engine::WeakPtr<PreviewPanelController> self = Weak<PreviewPanelController>();
  auto answer = [self, weakAttempt](CacheStatus cached) {
    PreviewPanelController* panel = self.Get();
    AttemptPtr a = weakAttempt.lock();
    if (panel && a) panel->Decide(a, cached);
  };
  // Read when the answer comes: the station last previewed by then.
  if (!lastPreviewedStation) {
    // There is no content to check: the attempt is answered for what it is,
    // an attempt without a station (not one whose content is missing).
    (void)GetWorld().GetScheduler().NextFrame(
        [self, weakAttempt] {
          // Runs one frame later, so the caller has returned before its callback is called. By
          // then the panel or the attempt may be gone.
          PreviewPanelController* panel = self.Get();
          AttemptPtr a = weakAttempt.lock();
          if (!panel || !a) return;
          panel->ShowToast("Toast.NoStationsAvailable", "Mirvel", kToastSeconds);
          panel->Finish(a, false);
        },
        Anchor().Flag());
    return;
  }
  // Either source gets the same answer function, so the rest of the attempt does not depend on who
  // checked the content. It may answer inside this call or later.
  if (IStationContentCache* cache = contentCache.Get())
    cache->CheckIfStationContentCached(*lastPreviewedStation, answer);
  else
    Data::UploadDownloadManager::CheckIfStationContentCached(*lastPreviewedStation, answer, Anchor().Flag());
}

// The exemptions come first: a current station without AR, a project that does not require
// closeness, and an admin each pass without a position. Only after that does a missing location
// manager mean no.
bool PreviewPanelController::IsUserCloseEnough() const {
  auto current = CurrentStation();
  if (current && !current->isARStation) return true;
  auto settings = Settings();
  if (settings && !settings->requireUserCloseEnough) return true;
  if (AppStatus* status = AppStatus::Instance(); status && status->IsAdmin()) return true;
  CurrentLocationManager* location = Location();
  if (!location) return false;
  IGateARCalibration* ar = arCalibration.Get();
  // With cloud anchors the location manager's own test replaces the distance limit below.
  if (ar && ar->UseCloudAnchors()) return location->IsUserCloseEnoughForECA();
  const double distance = location->GetDistanceToCurrentStation();
  // A negative distance counts as too far, and so does one of exactly kMaxEntryDistance.
  return distance >= 0.0 && distance < kMaxEntryDistance;
}

// Runs the checks in a fixed order: stations available, content, location permission, distance,
// onboarding. The first that fails ends the attempt, so the user gets at most one reason. The
// checks here look at the current station, while Continue works on the previewed one.
void PreviewPanelController::Decide(const AttemptPtr& attempt, CacheStatus cached) {
  const bool closeEnough = IsUserCloseEnough();
  auto current = CurrentStation();
  Data::DatabaseManager* db = Database();
  if (!current || !db || db->stations().empty()) {
    ShowToast("Toast.NoStationsAvailable", "Mirvel", kToastSeconds);
    return Finish(attempt, false);
  }
  AppStatus* status = AppStatus::Instance();
  const bool online = status && status->internetAvailable;
  // Being offline stops the attempt only when nothing is cached. Partly cached content goes on and
  // gets its own toast in Continue. Without an AppStatus the device counts as offline.
  if (!online && cached == CacheStatus::NotCached) {
    auto settings = Settings();
    if (settings && settings->showNoInternetDetected)
      ShowToast("Toast.NeedInternetConnection", "NoInternet", kToastSeconds);
    return Finish(attempt, false);
  }
  // A freely placed station has no fixed spot to walk to, so the permission check and the distance
  // check are both skipped for it.
  const bool freePlacement = IsFreePlacement(current.get());
  CurrentLocationManager* location = Location();
  if (!freePlacement && location && location->IsLocationPermissionDenied()) {
    Finish(attempt, false);
    Engine::WeakPtr<PreviewPanelController> self = Weak<PreviewPanelController>();
    Own(GetWorld().GetScheduler().After(kDelaySeconds, [self] {
      PreviewPanelController* panel = self.Get();
      // Looked up again after the delay, since the panel or the toast service may have gone in the
      // meantime.
      if (!panel || !General::IToastService::Registered()) return;
      panel->ShowToast("Toast.LocationServicesNotEnabled", "NoLocation", kToastSeconds, [self](const std::string& id) {
        PreviewPanelController* p = self.Get();
        if (!p) return;
        // The id is known only once the toast has been shown, so the check of the location
        // services starts here and gets that id.
        p->toastLocationServicesNotEnabledId = id;
        if (CurrentLocationManager* l = p->Location()) l->CheckLocationServices(id);
      });
    }));
    return;
  }
  if (!closeEnough && !freePlacement) {
    ShowToast("Toast.TooFarFromStation", "WalkingFeet", kToastSeconds);
    return Finish(attempt, false);
  }
  Engine::PlayerPreferences& prefs = GetWorld().Prefs();
  UI::AbstractViewController* onboarding = homeModeOnboardingViewController.Get();
  // Without the onboarding screen nothing would ever close it: go on at once
  // and keep the onboarding for a run that has the screen.
  if (freePlacement && onboarding && prefs.GetInt(kHomeModeOnboardingShownKey, 0) == 0) {
    // Saved before the screen appears, so the onboarding is not shown again even if the app ends
    // while it is open.
    prefs.SetInt(kHomeModeOnboardingShownKey, 1);
    prefs.Save();
    std::weak_ptr<Attempt> weakAttempt = attempt;
    Engine::WeakPtr<PreviewPanelController> self = Weak<PreviewPanelController>();
    // Subscribed before the message below is sent, so a screen that closes quickly is not missed.
    // The cache answer travels along, as the content is not checked a second time.
    attempt->onboardingToken = onboarding->OnViewDidBecomeInvisible.Subscribe([self, weakAttempt, cached] {
      PreviewPanelController* panel = self.Get();
      AttemptPtr a = weakAttempt.lock();
      if (panel && a) panel->Continue(a, cached);
    });
    MessageBus::Messages::Of(GetWorld()).Get<MessageBus::ShowHomeModeOnboarding>().Send();
    return;
  }
  Continue(attempt, cached);
}

void PreviewPanelController::Continue(const AttemptPtr& attempt, CacheStatus cached) {
  // Without this, each later closing of the onboarding screen would run Continue again for the
  // same attempt. On the direct way from Decide there is no subscription to remove.
  attempt->onboardingToken.Remove();
  std::shared_ptr<Data::StationRecord> st = lastPreviewedStation;
  if (!st) {
    // The previewed station was cleared while the attempt waited.
    ShowToast("Toast.NoStationsAvailable", "Mirvel", kToastSeconds);
    return Finish(attempt, false);
  }
  // There is no AR to wait for, so showing the panel is already the success.
  if (!st->isARStation) {
    ShowPanelForStation(st, nullptr, false);
    return Finish(attempt, true);
  }
  auto settings = Settings();
  const std::string projectName = settings ? settings->projectName : std::string();
  // A station without scenes is an error in every project but the one named by
  // kProjectAllowingNoScenes.
  if (st->scenes.empty() && projectName != kProjectAllowingNoScenes) {
    ShowErrorPopup(Term("Popup.Error.StationHasNoScenes"));
    return Finish(attempt, false);
  }
  IGateARCalibration* ar = arCalibration.Get();
  CurrentLocationManager* location = Location();
  // Applies only when cloud anchors are used for this station, it has an ECA and the position is
  // known. A freely placed current station is exempt, as it is in Decide.
  if (ar && ar->UseCloudAnchorsForStation(*st) && st->HasECA() && location && !location->IsUserCloseEnoughForECA() &&
      !IsFreePlacement(CurrentStation().get())) {
    // Placeholders are filled after translation, so each language can put the name and the
    // distance where its sentence needs them. The title is a term too and is translated before it
    // goes in.
    std::string cant = Term("Popup.Error.CantEnterStation");
    ReplaceAll(cant, "{stationName}", Term(st->titleTerm));
    std::string far = Term("Popup.Error.TooFarFromStation");
    const double distance = CurrentLocationManager::GeoDistance(location->currentLatitude, location->currentLongitude,
                                                                st->latitude, st->longitude);
    ReplaceAll(far, "{distance}", CurrentLocationManager::FormatDistance(distance));
    ShowErrorPopup(cant + " " + far);
    return Finish(attempt, false);
  }
  // Only a notice: the attempt goes on.
  if (cached == CacheStatus::PartiallyCached)
    ShowToast("Toast.StationOnlyPartiallyCached", "NoInternet", kPartiallyCachedToastSeconds);
  // Listen before handing over: the local hand-over switches AR on inside the call.
  if (General::IARSwitch* arSwitch = General::IARSwitch::Registered()) {
    std::weak_ptr<Attempt> weakAttempt = attempt;
    Engine::WeakPtr<PreviewPanelController> self = Weak<PreviewPanelController>();
    // The first change of the AR switch decides the attempt: off answers false, on answers true
    // after kDelaySeconds.
    attempt->arToken = arSwitch->OnARChanged().Subscribe([self, weakAttempt](bool on) {
      PreviewPanelController* panel = self.Get();
      AttemptPtr a = weakAttempt.lock();
      if (!panel || !a) return;
      // Later changes no longer count for this attempt. Finish would remove the subscription too,
      // but on success it runs only after the delay.
      a->arToken.Remove();
      if (!on) return panel->Finish(a, false);
      a->delay = panel->GetWorld().GetScheduler().After(
          kDelaySeconds,
          [self, weakAttempt] {
            PreviewPanelController* p = self.Get();
            AttemptPtr again = weakAttempt.lock();
            if (!p || !again) return;
            // The guided devices keep their idle screen until AR has been on for the delay, and
            // lose it just before the attempt is answered.
            if (IStationCommandChannel* channel = p->commandChannel.Get()) channel->SyncedShowIdleScreen(false);
            p->Finish(again, true);
          },
          panel->Anchor().Flag());
    });
  }
  // Returns nothing about success: the answer comes from the AR switch subscription above.
  HandOver(attempt, st);
}

void PreviewPanelController::HandOver(const AttemptPtr&, const std::shared_ptr<Data::StationRecord>& station) {
  // A guest device follows its guide and changes nothing itself.
  if (!PersonaIs<Data::Guide>() && !PersonaIs<Data::Creator>() && !PersonaIs<Data::Traveller>()) return;
  // Raised before either way of entering, so listeners know the station before it becomes current
  // or AR starts.
  OnStationHandedOver.Raise(station);
  // The channel's command covers this device as well, so the local steps below must not run in
  // addition.
  if (IStationCommandChannel* channel = commandChannel.Get()) return channel->SyncedSetCurrentStation(station->stationID);
  // What the channel's command does on this device.
  if (ContentManager* content = Content()) {
    // Order matters: StartAR enters AR for the current station, so station and scene have to be
    // set before it. Without an active scene only the station is set.
    content->SetCurrentStation(station, true);
    if (auto scene = FirstActiveScene(*station)) content->SetCurrentScene(scene, false, true);
  }
  if (IGateARCalibration* ar = arCalibration.Get()) ar->StartAR();
}

// Being in attempts_ is what marks an attempt as open. A second Finish for the same attempt finds
// nothing and returns, so the callback runs at most once however many paths end it.
void PreviewPanelController::Finish(const AttemptPtr& attempt, bool success) {
  auto it = std::find(attempts_.begin(), attempts_.end(), attempt);
  if (it == attempts_.end()) return;
  attempts_.erase(it);
  // Both subscriptions and the pending delay are cut before anyone is told, so none of them can
  // act on an attempt that has been answered.
  attempt->onboardingToken.Remove();
  attempt->arToken.Remove();
  GetWorld().GetScheduler().Abort(attempt->delay);
  // Moved out first: the callback may start another attempt or destroy this panel.
  ShowStationCallback done = std::move(attempt->done);
  attempt->done = nullptr;
  OnAttemptAnswered.Raise(success);
  if (done) done(success);
}

// Without a toast service nothing is shown and onShown does not run, so no caller may depend on it
// for finishing an attempt.
void PreviewPanelController::ShowToast(const std::string& term, const std::string& icon, float seconds,
                                       std::function<void(const std::string&)> onShown) {
  General::IToastService* toasts = General::IToastService::Registered();
  if (!toasts) return;
  General::ToastTermRequest request;
  request.term = term;
  request.icon = icon;
  request.backgroundColor = UI::InfoOverlay::kBackgroundColorName;
  request.foregroundColor = UI::InfoOverlay::kForegroundColorName;
  request.timeoutSeconds = seconds;
  toasts->ShowTerm(request, std::move(onShown));
}

void PreviewPanelController::ShowErrorPopup(const std::string& message) {
  General::IPopupWindow* window = popup.Get();
  // The message goes to the log instead, and the caller still finishes its attempt with false.
  if (!window) {
    Engine::Log::Warning("the station gate has no popup to show \"" + message + "\"; set its popup in the scene");
    return;
  }
  std::vector<General::PromptButton> buttons;
  buttons.emplace_back(Term("Button.Okay"));
  window->Show(Term("Popup.Error.Title"), message, std::move(buttons), General::Icon::Warning);
}

// ---- the panel ----------------------------------------------------------

void PreviewPanelController::SetTextOf(const Engine::WeakPtr<Engine::Text>& text, const std::string& value) {
  if (Engine::Text* t = text.Get()) t->SetText(value);
}

// Makes a station the one to enter without showing the panel, so ShowPreviewedStation can follow
// directly. Null clears it, which an attempt still waiting notices in Continue.
void PreviewPanelController::SkipPreview(std::shared_ptr<Data::StationRecord> station) {
  lastPreviewedStation = station;
  if (!station) return;
  if (ContentManager* content = Content()) content->lastSelectedStationNr = std::to_string(DisplayNumberOf(*station));
}

// The enter button. The attempt starts without a callback, so its result is seen only through
// OnAttemptAnswered. Stations without AR do nothing here, as they have no AR to enter.
void PreviewPanelController::OnStationPreviewSelected() {
  AppStatus* status = AppStatus::Instance();
  const bool onboarding = status && status->appUIState() == AppStatus::AppUIState::onboarding;
  if (!lastPreviewedStation || !lastPreviewedStation->isARStation || onboarding) return;
  // An empty id starts no attempt, but the panel still closes.
  if (!lastPreviewedStation->stationID.empty()) ShowPreviewedStation(ShowStationCallback{});
  Hide();
}

void PreviewPanelController::OnStationPreviewFinished() {
  if (ContentManager* content = Content()) content->AdvanceStationProgress();
  Hide();
}

void PreviewPanelController::ShowPanelForStation(std::shared_ptr<Data::StationRecord> station,
                                                 const StationMarkerBehaviour* marker, bool isPreview) {
  // A null station leaves the panel, its tiles and lastPreviewedStation as they were.
  if (!station) return;
  const int n = DisplayNumberOf(*station);
  ContentManager* content = Content();
  if (content) content->lastSelectedStationNr = std::to_string(n);
  SetTextOf(stationNumberText, "Station " + std::to_string(n));
  SetTextOf(stationTitleText, Term(station->titleTerm));

  if (marker) {
    const StationMarkerState state = marker->markerState;
    const bool visited = state == StationMarkerState::Visited;
    // The first station counts as next until it has been visited, even if its marker is not in the
    // Next state. Once visited it gets the visited label. A marker that is neither hides the chip
    // and leaves its text alone.
    const bool isNext = state == StationMarkerState::Next || (marker->isFirstStation && !visited);
    if (Engine::Node* chip = tourStatusIndicator.Get()) {
      chip->SetActive(isNext || visited);
      if (auto* label = chip->GetComponentInChildren<Engine::Text>(true)) {
        if (isNext) label->SetText(Term("stationPreview.nextStation"));
        else if (visited) label->SetText(Term("stationPreview.visited"));
      }
    }
  }
  // Only hides the button; OnWillHide brings it back, so a later call without isPreview finds it
  // visible.
  if (isPreview)
    if (Engine::Node* close = closeButton.Get()) close->SetActive(false);

  ClearTiles();
  // Thumbnails asked for by an earlier call may still arrive. They carry the old number, so
  // AddSceneTile drops them instead of mixing them into this station. It must go up before the new
  // tiles are requested.
  ++fill_;
  // Guests follow their guide, so they get neither the finish button nor the enter button.
  const bool guest = PersonaIs<Data::Guest>();
  if (!station->isARStation) {
    if (content) {
      // Without AR, opening the panel is already the visit, so the station and its first active
      // scene become current here and not through the gate.
      content->SetCurrentStation(station, true);
      if (auto scene = FirstActiveScene(*station)) content->SetCurrentScene(scene, false, true);
    }
    if (Engine::Node* n = noARIndicator.Get()) n->SetActive(true);
    if (Engine::Node* n = previewFinishedButton.Get()) n->SetActive(!guest);
    if (Engine::Node* n = previewSelectedButton.Get()) n->SetActive(false);
    const std::string noAR =
        Platform::Localization::LocalizationManager::Of(GetWorld()).GetTranslationOrEmpty(station->noARTextTerm);
    // If there is no translation, the term's own text is shown rather than an empty field.
    SetTextOf(stationNoARText, noAR.empty() ? station->noARTextTerm.Text() : noAR);
    for (const auto& object : station->noARObjects)
      if (object) AddObjectTile(object);
    // With a channel, a guide's choice also reaches the guided devices; otherwise it stays on this
    // device.
    if (PersonaIs<Data::Guide>() && commandChannel.Get()) {
      commandChannel.Get()->SyncedSetCurrentStation(station->stationID);
    } else if (content) {
      content->SetCurrentStation(station, true);
    }
  } else {
    if (Engine::Node* n = noARIndicator.Get()) n->SetActive(false);
    if (Engine::Node* n = previewFinishedButton.Get()) n->SetActive(false);
    if (Engine::Node* n = previewSelectedButton.Get()) n->SetActive(!guest);
    SetTextOf(stationNoARText, "");
    // Each tile is made when its picture arrives, so the tiles can end up in another order than
    // the scenes.
    for (const auto& scene : station->scenes)
      if (scene && scene->active) AddSceneTile(scene);
  }
  UpdateLayout();
  // From here on the gate enters this station.
  lastPreviewedStation = station;
  // Keeps the map still while the panel is shown; OnWillHide allows movement again.
  if (MapUIController* map = mapUIController.Get())
    if (MapCameraMovementController* movement = map->mapCameraMovementController()) movement->isMovementEnabled = false;
  Show();
}

// ---- media tiles --------------------------------------------------------

void PreviewPanelController::ClearTiles() {
  // Clears the list first, then destroys every child of the scroll content, including nodes that
  // are not in mediaTiles.
  mediaTiles.clear();
  if (Engine::Node* parent = scrollContentMediaElement.Get())
    for (Engine::Node* child : parent->Children()) GetWorld().Destroy(child);
}

// Gives null when the scroll content is gone or the tile cannot be made, and then lists nothing in
// mediaTiles. The texture may be null and be set later, as AddObjectTile does.
Engine::Node* PreviewPanelController::AddTile(MediaKind kind, const std::string& path,
                                              const std::shared_ptr<Engine::Texture2D>& texture) {
  Engine::Node* parent = scrollContentMediaElement.Get();
  if (!parent) return nullptr;
  Engine::Node* node =
      GetWorld().Instantiate(kind == MediaKind::Video ? previewMediaVideoPrefab : previewMediaImagePrefab, parent);
  if (!node) return nullptr;
  if (auto* raw = node->GetComponentInChildren<Engine::RawImage>(true)) raw->SetTexture(texture);
  mediaTiles.push_back({kind, path, node->Weak()});
  return node;
}

void PreviewPanelController::AddObjectTile(const std::shared_ptr<Data::SceneObjectRecord>& object) {
  // An image wins when the object has both an image and a video. An object with neither gets no
  // tile.
  const bool image = !object->imagePath.empty();
  if (!image && object->videoPath.empty()) return;
  const std::string path = image ? object->imagePath : object->videoPath;
  Engine::Node* node = AddTile(image ? MediaKind::Image : MediaKind::Video, path, nullptr);
  if (!node) return;
  Engine::WeakPtr<PreviewPanelController> self = Weak<PreviewPanelController>();
  Engine::WeakPtr<Engine::Node> weakNode = node->Weak();
  // Kept as a function because it runs at different times: at once for a video, after the picture
  // for an image. The tile may have been destroyed by then, so the button is looked up through the
  // weak node.
  auto bindClick = [self, weakNode, object, image, path] {
    Engine::Node* n = weakNode.Get();
    Engine::Button* button = n ? n->GetComponentInChildren<Engine::Button>(true) : nullptr;
    if (!button) return;
    (void)button->OnClick().Subscribe([self, object, image, path] {
      PreviewPanelController* p = self.Get();
      if (!p) return;
      // Only images set the viewer's title, and before the command that opens the media. Without a
      // translation the term's own text is used.
      if (image)
        if (IFullscreenMediaTitle* viewer = p->fullscreenMedia.Get()) {
          const std::string title =
              Platform::Localization::LocalizationManager::Of(p->GetWorld()).GetTranslationOrEmpty(object->titleTerm);
          viewer->SetMediaTitleText(title.empty() ? object->titleTerm.Text() : title);
        }
      // The extra time is added to the channel's usual delay. Without a channel a click opens
      // nothing.
      if (IStationCommandChannel* channel = p->commandChannel.Get())
        channel->SendShowFullScreenMedia(path, channel->DefaultSyncDelay() + kMediaExtraDelaySeconds);
    });
  };
  // A video opens at once; an image only once its picture is in.
  if (!image) bindClick();
  IPreviewImages* service = images.Get();
  if (!service) return;
  // The weak node is enough to drop pictures of a panel that has been refilled, since its tiles
  // are destroyed. Without a texture the tile stays empty, and an image tile then also stays
  // without a click.
  service->GetImageForObject(*object, true, [weakNode, image, bindClick](std::shared_ptr<Engine::Texture2D> texture) {
    Engine::Node* n = weakNode.Get();
    if (!n || !texture) return;
    if (auto* raw = n->GetComponentInChildren<Engine::RawImage>(true)) raw->SetTexture(texture);
    if (image) {
      if (auto* fitter = n->GetComponentInChildren<UI::RawImageAspectFitter>(true)) fitter->UpdateAspectRatio();
      bindClick();
    } else if (auto* fitter = n->GetComponentInChildren<Engine::AspectRatioFitter>(true); fitter && texture->Height() > 0) {
      // The casts keep the fraction: 1920 x 1080 gives about 1.78, where whole-number division
      // would give 1. The height test above prevents a division by zero.
      fitter->SetAspectRatio(static_cast<float>(texture->Width()) / static_cast<float>(texture->Height()));
    }
  });
}

// Unlike an object tile, a scene tile is created only with its picture, so a scene without one
// leaves no gap.
void PreviewPanelController::AddSceneTile(const std::shared_ptr<Data::SceneRecord>& scene) {
  IPreviewImages* service = images.Get();
  if (!service) return;
  Engine::WeakPtr<PreviewPanelController> self = Weak<PreviewPanelController>();
  const std::uint64_t fill = fill_;
  auto add = [self, fill](std::shared_ptr<Engine::Texture2D> texture) {
    PreviewPanelController* panel = self.Get();
    // Rejects a picture that arrives after the panel has been filled again, as well as a missing
    // one.
    if (!panel || panel->fill_ != fill || !texture) return;
    // The path is empty and no click is bound: the tile only shows the scene.
    Engine::Node* node = panel->AddTile(MediaKind::Image, {}, texture);
    if (!node || texture->Height() <= 0) return;
    if (auto* fitter = node->GetComponent<Engine::AspectRatioFitter>())
      fitter->SetAspectRatio(static_cast<float>(texture->Width()) / static_cast<float>(texture->Height()));
  };
  service->GetFirstThumbnailForScene(*scene, [self, scene, add](std::shared_ptr<Engine::Texture2D> texture) {
    // Without a thumbnail, the blurred picture of the scene's first object is tried, and no
    // further object after it. Both ways end in add, so the fill check covers the second request
    // too.
    if (texture) return add(std::move(texture));
    PreviewPanelController* panel = self.Get();
    if (!panel || scene->objects.empty() || !scene->objects[0]) return;
    if (IPreviewImages* again = panel->images.Get()) again->GetBlurredImageForObject(*scene->objects[0], add);
  });
}

// ---- layout -------------------------------------------------------------

void PreviewPanelController::UpdateLayout() {
  const Engine::Screen& screen = Engine::Screen::Of(GetWorld());
  float left = 0.0f;
  float right = 0.0f;
  // A square screen counts as upright: both margins stay 0 and the panel takes the full width.
  if (screen.Height() < screen.Width()) {
    const Engine::RectTransform* view = panelView.Get();
    const float w = view ? view->Rect().width : 0.0f;
    // With a view 2400 wide and a DPI value of 300, left is 1200 and the panel is 1150 wide, so it
    // stays. With 200, left would be 1600 and the panel only 750 wide, so left becomes 1350 and
    // the panel exactly 1000.
    left = w - 4.0f * General::MobileDeviceInfo::AdjustedScreenDPI();
    // Keeps at least 1000 units of panel and a 50-unit right margin.
    if (w - 50.0f - left < 1000.0f) left = w - 1050.0f;
    right = 50.0f;
  }
  if (Engine::RectTransform* rt = shadow.Get()) {
    // The shadow reaches shadowWidth beyond the panel on both sides, which can make its margins
    // negative.
    RectTransformExtensions::SetLeft(*rt, left - shadowWidth);
    RectTransformExtensions::SetRight(*rt, right - shadowWidth);
  }
  for (Engine::RectTransform* rt : {blurBackground.Get(), panelLayoutParent.Get()})
    if (rt) {
      RectTransformExtensions::SetLeft(*rt, left);
      RectTransformExtensions::SetRight(*rt, right);
    }
  // With left 1350 and right 50 this gives 1300; on an upright screen it is 0.
  if (Engine::RectTransform* rt = navigationButtons.Get()) RectTransformExtensions::SetLeft(*rt, left - right);
  if (Engine::RectTransform* rt = scrollContent.Get()) {
    rt->SetAnchoredPosition({0.0f, 0.0f});
    // Only the reset of the latest layout stays pending. OnDestroy aborts it through the same
    // handle.
    GetWorld().GetScheduler().Abort(scrollReset_);
    Engine::WeakPtr<Engine::RectTransform> weak = scrollContent;
    scrollReset_ = GetWorld().GetScheduler().After(
        kScrollResetDelaySeconds,
        [weak] {
          // The scroll content may have been destroyed during the delay, so it is reached through
          // a weak handle and the panel is not used at all.
          if (Engine::RectTransform* r = weak.Get()) {
            RectTransformExtensions::SetLeft(*r, 0.0f);
            RectTransformExtensions::SetRight(*r, 0.0f);
          }
        },
        Anchor().Flag());
  }
}

}  // namespace Mirvel::Location
