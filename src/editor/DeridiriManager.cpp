/*
 * Runs the content screen: a set of pages, each with its own list, one of them current. Show
 * checks login, permission and calibration before the base class opens or closes the view;
 * CompleteOpening and CompleteClosing do what has to wait for the end of that change. ShowPage
 * swaps the filter text between pages and starts the list, which answers through
 * OnInitializedItemList. Two kinds of flags link the steps: isDirty asks for a list to be refilled
 * later, and dataChanged asks for a save when the screen closes.
 */
#include "editor/DeridiriManager.h"

#include <algorithm>
#include <memory>

#include "data/Access.h"
#include "data/DatabaseManager.h"
#include "data/ILoginState.h"
#include "data/IUploadDownloadHandler.h"
#include "data/SceneObjectRecord.h"
#include "data/SceneRecord.h"
#include "data/StationRecord.h"
#include "data/UploadDownloadManager.h"
#include "data/UserManager.h"
#include "editor/AbstractOrganizer.h"
#include "editor/EditorCollaborators.h"
#include "editor/ILoginGate.h"
#include "editor/OneShot.h"
#include "engine/CanvasGroup.h"
#include "engine/Dropdown.h"
#include "engine/InputField.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/ScrollRect.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/ProjectConfiguration.h"
#include "frame/SceneNodeUtilities.h"
#include "location/ContentManager.h"
#include "platform/localization/LocalizationManager.h"
#include "ui/DetectDeviceOrientationChange.h"
#include "ui/IPopupWindow.h"
#include "ui/StackedView.h"

namespace Mirvel::Editor {

namespace {

// Works on the canvas groups under the page's root and does not deactivate the root itself. A page
// without a root is skipped.
void SetPageVisible(const DeridiriManager::DeridiriScreen& page, bool visible) {
  Engine::Node* root = page.root.Get();
  if (!root) return;
  for (Engine::CanvasGroup* group : root->GetComponentsInChildren<Engine::CanvasGroup>(true))
    Helpers::SceneNodeUtilities::SetCanvasGroupVisibleInteractable(group, visible, false);
}

void MarkDirty(AbstractOrganizer* organizer) {
  if (organizer) organizer->isDirty = true;
}

std::string WithoutBlanks(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  return text;
}

}  // namespace

void DeridiriManager::Awake() {
  AbstractViewController::Awake();

  auto weak = Weak<DeridiriManager>();
  Listen(OnViewDidBecomeVisible, [weak] {
    DeridiriManager* self = weak.Get();
    if (!self) return;
    // The assets list gives up its object references when the view goes away, so it is refilled
    // here if it is the page shown. The other pages rely on isDirty, which CompleteOpening checks.
    const DeridiriScreen* page = self->CurrentScreen();
    if (page && page->type == DeridiriScreenType::Objects)
      if (AbstractOrganizer* assets = page->organizer.Get()) assets->RefreshItemList(true);
  });
  // Marks the lists before the view goes, so the next opening finds the current page dirty and
  // refills it. The current list is also told that its page is hidden, as ShowPage does on a
  // change of page.
  Listen(OnViewWillBecomeInvisible, [weak] {
    DeridiriManager* self = weak.Get();
    if (!self) return;
    MarkDirty(self->Organizer(DeridiriScreenType::Stations));
    MarkDirty(self->Organizer(DeridiriScreenType::Scenes));
    if (AbstractOrganizer* assets = self->Organizer(DeridiriScreenType::Objects)) {
      assets->isDirty = true;
      assets->ClearSceneObjectReferences();
    }
    if (AbstractOrganizer* current = self->CurrentOrganizer()) current->OnPageHidden();
  });
  if (UI::DetectDeviceOrientationChange* detector = UI::DetectDeviceOrientationChange::Instance())
    Listen(detector->OnDimensionsChanged, [weak] {
      if (DeridiriManager* self = weak.Get()) self->SetAllOrganizersDirty();
    });
  if (IEditorAR* ar = arCalibration.Get())
    Listen(ar->OnARChanged(), [weak](bool on) {
      if (DeridiriManager* self = weak.Get()) self->OnARChangedForEditor(on);
    });

  if (Engine::Node* add = addContentButton.Get()) {
    // Decided once, from the handlers registered by now. Null entries count as having no upload.
    bool anyUpload = false;
    for (const auto& handler : Data::UploadDownloadManager::handlers())
      anyUpload = anyUpload || (handler && handler->GetSupportedFeatures().supportsUpload);
    add->SetActive(anyUpload);
  }

  UI::StackedView* stack = GetNode().GetComponent<UI::StackedView>();
  if (!stack) stack = GetNode().AddComponent<UI::StackedView>();
  startingStackedView = stack->Weak<UI::StackedView>();

  ReplaceDropdownOptionsWithTranslatedTerms();
  Listen(Platform::Localization::LocalizationManager::Of(GetWorld()).OnLocalize, [weak] {
    if (DeridiriManager* self = weak.Get()) self->ReplaceDropdownOptionsWithTranslatedTerms();
  });
}

void DeridiriManager::OnARChangedForEditor(bool on) {
  // Only switching AR on matters. The filter is emptied both in the list and in the input, because
  // ShowPage copies the input's text back into the list it leaves. A leftover filter could hide
  // the active station, which GoToStationsScreen scrolls to next because scrollToCurrentlyActive
  // is set.
  if (!on) return;
  AbstractOrganizer* stations = Organizer(DeridiriScreenType::Stations);
  if (stations) stations->lastFilterString.clear();
  if (Engine::InputField* input = filterField.Get()) input->SetTextWithoutNotify("");
  if (stations) {
    stations->RefreshFilters(false);
    stations->scrollToCurrentlyActive = true;
  }
}

// ---- Opening and closing ----

void DeridiriManager::Show(bool show) {
  // Asking for the state the screen is already in does nothing. isOpen is not changed here but in
  // CompleteOpening and CompleteClosing, so it tells the old state until the change has ended.
  if (show == isOpen) return;
  const auto settings = General::ActiveProjectConfiguration::Current();
  // Only opening asks for a login, and without active project settings none is required.
  if (show && settings && settings->requireLogin && !IsLoggedIn()) {
    if (ILoginGate* gate = loginGate.Get())
      gate->LoginAndShowView(view.Get());
    else
      Engine::Log::Warning("The content screen needs a login, but no login screen is set; it stays closed");
    return;
  }
  // While the calibration question waits for its answer, further calls end here, so it is not
  // asked twice.
  if (!Data::UserManager::CurrentPersona()->Can(Data::Access::Deridiri) || isAskingForManualCalibration) return;
  // IsAREnabled is false when the AR object is gone, so the dereference behind it is reached only
  // with a live one.
  if (show && IsAREnabled() && !arCalibration->IsCalibrated()) {
    AskForManualCalibration();
    return;
  }
  auto weak = Weak<DeridiriManager>();
  AbstractViewController::Show(show, [weak, show] {
    if (DeridiriManager* self = weak.Get()) self->OnShowCompleted(show);
  });
}

void DeridiriManager::AskForManualCalibration() {
  General::IPopupWindow* window = popup.Get();
  if (!window) {
    // The question could never be answered and would lock the screen.
    Engine::Log::Warning("The content screen asks for a manual calibration, but no popup is set; it stays closed");
    return;
  }
  // Both answers have to clear this flag, because Show returns early as long as it is set.
  isAskingForManualCalibration = true;
  auto weak = Weak<DeridiriManager>();
  std::vector<General::PromptButton> buttons;
  buttons.emplace_back("Button.Yes", [weak] {
    DeridiriManager* self = weak.Get();
    if (!self) return;
    if (IEditorAR* ar = self->arCalibration.Get()) ar->FakeARCalibration(false);
    // Cleared before the deferred Show, which would otherwise return early. The call waits a
    // frame, so it runs outside this button handler. Should AR still report no calibration by
    // then, Show asks the question again.
    self->isAskingForManualCalibration = false;
    (void)self->GetWorld().GetScheduler().NextFrame(
        [weak] {
          if (DeridiriManager* s = weak.Get()) s->Show(true);
        },
        self->Anchor().Flag());
  });
  buttons.emplace_back("Button.No", [weak] {
    if (DeridiriManager* self = weak.Get()) self->isAskingForManualCalibration = false;
  });
  window->Show("Popup.CalibrateManually.Title", "Popup.CalibrateManually.Message", std::move(buttons),
               General::Icon::Camera);
}

void DeridiriManager::OnShowCompleted(bool show) {
  if (show)
    CompleteOpening();
  else
    CompleteClosing();
}

void DeridiriManager::CompleteOpening() {
  // The scroll rects are looked up again at each opening. A page whose list has none keeps the
  // references it had.
  for (DeridiriScreen& page : screens) {
    AbstractOrganizer* organizer = page.organizer.Get();
    Engine::ScrollRect* scroller = organizer ? organizer->ListScrollRect() : nullptr;
    if (!scroller) continue;
    page.scrollRect = scroller->Weak<Engine::ScrollRect>();
    if (Engine::RectTransform* content = scroller->content.Get()) page.content = content->GetNode().Weak();
  }
  if (!isOpen)
    if (Engine::CanvasGroup* group = deridiriCanvasGroup.Get())
      Helpers::SceneNodeUtilities::SetCanvasGroupVisibleInteractable(group, true, false);
  // Has to be set before GoToStationsScreen: ShowPage calls Show(true) on a screen that is not
  // open, which would start the opening again.
  isOpen = true;
  // With no page chosen yet, the screen starts on the stations page with no pending changes. Later
  // openings stay on the page last used and refill it only when it is dirty.
  if (!currentlyActiveScreen) {
    dataChanged = false;
    GoToStationsScreen();
    RefreshContent(nullptr, 0);
  } else if (AbstractOrganizer* organizer = CurrentOrganizer(); organizer && organizer->isDirty) {
    RefreshContent(nullptr, 0);
    organizer->isDirty = false;
  }
}

void DeridiriManager::CompleteClosing() {
  for (const DeridiriScreen& page : screens) {
    AbstractOrganizer* organizer = page.organizer.Get();
    if (!organizer) continue;
    // A load cut short leaves the list incomplete, so it is marked for a refill.
    if (organizer->isLoading) {
      organizer->StopLoading();
      organizer->isDirty = true;
    }
    if (UI::StackedView* detail = organizer->openedDetailStackedView.Get()) {
      auto weakOrganizer = organizer->Weak<AbstractOrganizer>();
      // The reference is dropped in the callback of PopView, not before it. The list is held
      // weakly, since it may be gone when the callback comes.
      detail->PopView(true, [weakOrganizer] {
        if (AbstractOrganizer* o = weakOrganizer.Get()) o->openedDetailStackedView.Reset();
      });
    }
  }
  auto weak = Weak<DeridiriManager>();
  // AR is checked when the call fires, not when it is scheduled, so AR switched on during the
  // delay keeps the assets loaded.
  releaseAssetsCall_ = GetWorld().GetScheduler().After(
      kReleaseAssetsDelaySeconds,
      [weak] {
        DeridiriManager* self = weak.Get();
        if (!self || self->IsAREnabled()) return;
        if (IAssetRelease* release = self->assetRelease.Get()) release->ReleaseUnusedAssets();
      },
      Anchor().Flag());
  if (IsAREnabled())
    if (IEditorScenes* scenes = arScenes.Get()) {
      scenes->ToggleHumanOcclusionForScene();
      const Location::ContentManager* content = contentManager.Get();
      // Without a content manager or a current scene the argument is false.
      scenes->SetMediumRenderQuality(content && content->currentScene && content->currentScene->shadowsEnabled);
    }
  // Edits flagged while the screen was open are saved here in one go. isOpen falls only
  // afterwards, so SaveChanges still runs with the screen counted as open.
  if (dataChanged) SaveChanges(true, false, dataDeleted);
  isOpen = false;
}

// ---- Pages ----

void DeridiriManager::ShowPage(DeridiriScreenType type) {
  // The opening may be refused or end later, yet the page is switched all the same. As
  // currentlyActiveScreen is then set, CompleteOpening stays on this page instead of going to the
  // stations.
  if (!isOpen) Show(true);
  StopAllRoutines();
  std::optional<std::size_t> chosen;
  for (std::size_t i = 0; i < screens.size(); ++i)
    if (screens[i].type == type) {
      chosen = i;
      break;
    }
  // A type no page has leaves the current page and its filter as they are.
  if (!chosen) return;
  for (std::size_t i = 0; i < screens.size(); ++i)
    if (i != *chosen) SetPageVisible(screens[i], false);
  SetPageVisible(screens[*chosen], true);

  Engine::InputField* input = filterField.Get();
  AbstractOrganizer* previous = CurrentOrganizer();
  // Has to happen before currentlyActiveScreen changes, since CurrentOrganizer reads it. A filter
  // "tower" typed on the stations page is stored with that list, the input then shows the new
  // list's own text, and "tower" comes back on return.
  if (previous && input) previous->lastFilterString = input->GetText();
  // Showing the current page again does not tell its list that it was hidden.
  if (previous && previous != screens[*chosen].organizer.Get()) previous->OnPageHidden();
  currentlyActiveScreen = chosen;
  AbstractOrganizer* organizer = screens[*chosen].organizer.Get();
  if (input) input->SetTextWithoutNotify(organizer ? organizer->lastFilterString : std::string());
  if (!organizer) return;
  auto weak = Weak<DeridiriManager>();
  // Subscribed before Show, because a list that reports during that call would otherwise be
  // missed. The subscription serves one report, so later refills do not raise OnLoadPageComplete
  // through it.
  SubscribeOnce(organizer->OnInitializedItemList, [weak] {
    if (DeridiriManager* self = weak.Get()) self->OnLoadPageComplete.Raise();
  });
  organizer->Show(true);
}

void DeridiriManager::GoToStationsScreen() {
  ShowPage(DeridiriScreenType::Stations);
  if (AbstractOrganizer* stations = Organizer(DeridiriScreenType::Stations)) {
    // The active station takes precedence over the remembered position, which is restored only on
    // a list that has been initialized.
    if (stations->scrollToCurrentlyActive)
      stations->ScrollToCurrentlyActive();
    else if (stations->isInitialized)
      stations->SetScrollPosition(stations->lastScrollPosition);
  }
  AbstractOrganizer* assets = Organizer(DeridiriScreenType::Objects);
  // Arriving here ends a pending assignment, whether or not something was chosen. Every flag
  // cleared also marks the assets list for a refill; for a thumbnail the visible scene cells are
  // refreshed too.
  if (isAssigningStationThumbnail) {
    isAssigningStationThumbnail = false;
    MarkDirty(assets);
    if (AbstractOrganizer* scenes = Organizer(DeridiriScreenType::Scenes)) scenes->RefreshActiveCellViews();
  }
  for (bool* flag : {&isAssigningVideoFile, &isAssigningAudioFile, &isAssigningNoARObject})
    if (*flag) {
      *flag = false;
      MarkDirty(assets);
    }
}

void DeridiriManager::GoToSceneScreen() {
  auto weak = Weak<DeridiriManager>();
  // Subscribed before ShowPage, in case the page finishes loading during the call. Scrolling waits
  // in FinishSceneScreen because the position only makes sense once the list is filled.
  SubscribeOnce(OnLoadPageComplete, [weak] {
    if (DeridiriManager* self = weak.Get()) self->FinishSceneScreen();
  });
  ShowPage(DeridiriScreenType::Scenes);
}

void DeridiriManager::FinishSceneScreen() {
  if (AbstractOrganizer* scenes = Organizer(DeridiriScreenType::Scenes)) {
    if (scenes->scrollToCurrentlyActive)
      scenes->ScrollToCurrentlyActive();
    else
      scenes->SetScrollPosition(scenes->lastScrollPosition);
  }
  AbstractOrganizer* assets = Organizer(DeridiriScreenType::Objects);
  if (isAssigningAudioFile) {
    isAssigningAudioFile = false;
    if (AbstractOrganizer* scenes = Organizer(DeridiriScreenType::Scenes)) scenes->RefreshActiveCellViews();
    MarkDirty(assets);
  }
  if (isAssigningVideoFile) {
    isAssigningVideoFile = false;
    if (AbstractOrganizer* stations = Organizer(DeridiriScreenType::Stations)) stations->RefreshActiveCellViews();
    MarkDirty(assets);
  }
}

void DeridiriManager::GoToObjectsScreen() { ShowPage(DeridiriScreenType::Objects); }

void DeridiriManager::OnPageChanged(int /*pageIndex*/) {
  Engine::Node* typeFilter = sortByTypeUI.Get();
  if (!typeFilter) return;
  // The page comes from currentlyActiveScreen and not from the argument, so this has to run after
  // ShowPage has changed it. Entering the assets page puts the type filter back to its first
  // option.
  const DeridiriScreen* page = CurrentScreen();
  const bool assets = page && page->type == DeridiriScreenType::Objects;
  typeFilter->SetActive(assets);
  if (assets)
    if (Engine::Dropdown* dropdown = typeFilter->GetComponentInChildren<Engine::Dropdown>(true)) dropdown->SetValue(0);
}

// ---- Lists ----

void DeridiriManager::RefreshContent(const DeridiriScreen* deridiriScreen, int scrollToIndex) {
  // A null page means the current one. A page without a list, or with a list that is not open, is
  // left alone.
  const DeridiriScreen* page = deridiriScreen ? deridiriScreen : CurrentScreen();
  if (!page) return;
  AbstractOrganizer* organizer = page->organizer.Get();
  if (!organizer || !organizer->IsOpen()) return;
  auto weakOrganizer = organizer->Weak<AbstractOrganizer>();
  // The jump waits until the list has been refilled, since the index refers to the new entries. It
  // is subscribed before the refresh so that an immediate report is not missed, and it runs for
  // one report only.
  SubscribeOnce(organizer->OnInitializedItemList, [weakOrganizer, scrollToIndex] {
    if (AbstractOrganizer* o = weakOrganizer.Get()) o->JumpToDataIndex(scrollToIndex);
  });
  organizer->RefreshItemList(false);
}

void DeridiriManager::SetAllOrganizersDirty() {
  // The search under the view also reaches lists that belong to no entry of screens; without a
  // view only the pages' lists are marked. Only the current list is refilled now, the others keep
  // the mark.
  if (Engine::Node* root = view.Get()) {
    for (AbstractOrganizer* organizer : root->GetComponentsInChildren<AbstractOrganizer>(true)) organizer->isDirty = true;
  } else {
    for (const DeridiriScreen& page : screens) MarkDirty(page.organizer.Get());
  }
  if (AbstractOrganizer* current = CurrentOrganizer()) current->RefreshItemList(false);
}

void DeridiriManager::RefreshSortingFilters() {
  if (AbstractOrganizer* organizer = CurrentOrganizer()) organizer->RefreshFilters(true);
}

void DeridiriManager::SortListByName() {
  if (AbstractOrganizer* organizer = CurrentOrganizer()) organizer->SortListByName();
}

void DeridiriManager::ScrollToTop() {
  if (AbstractOrganizer* organizer = CurrentOrganizer()) organizer->ScrollToTop();
}

void DeridiriManager::SortByDistance() { RefreshContent(CurrentScreen(), 0); }
void DeridiriManager::SortByOrder() { RefreshContent(CurrentScreen(), 0); }
void DeridiriManager::SortByName() { RefreshContent(CurrentScreen(), 0); }

// Tries the most specific record first: object, then scene, then station. The result of jump says
// that the list could be searched, not that it matched, so the next record is tried only when a
// list is missing, not initialized or without a filtered list.
void DeridiriManager::ScrollToSelectedEntry(const Data::SceneObjectRecord* objectRecord,
                                            const Data::SceneRecord* sceneRecord,
                                            const Data::StationRecord* stationRecord) {
  // Ids are unique, so every matching index is the same jump.
  auto jump = [](AbstractOrganizer* organizer, auto matches) {
    if (!organizer || !organizer->isInitialized) return false;
    const std::vector<OrganizerListEntry>* list = organizer->FilteredList();
    if (!list) return false;
    for (std::size_t i = 0; i < list->size(); ++i)
      if (matches((*list)[i])) organizer->JumpToDataIndex(static_cast<int>(i));
    return true;
  };
  if (objectRecord && jump(Organizer(DeridiriScreenType::Objects), [&](const OrganizerListEntry& e) {
        return e.sceneObject && e.sceneObject->objectID == objectRecord->objectID;
      }))
    return;
  if (sceneRecord && jump(Organizer(DeridiriScreenType::Scenes), [&](const OrganizerListEntry& e) {
        return e.scene && e.scene->sceneID == sceneRecord->sceneID;
      }))
    return;
  if (stationRecord) jump(Organizer(DeridiriScreenType::Stations), [&](const OrganizerListEntry& e) {
      return e.station && e.station->stationID == stationRecord->stationID;
    });
}

void DeridiriManager::AddNewListItem() {
  const DeridiriScreen* page = CurrentScreen();
  if (!page) return;
  dataChanged = true;
  Data::DatabaseManager* db = databaseManager ? databaseManager() : nullptr;
  AbstractOrganizer* organizer = page->organizer.Get();
  // Serves as the jump target after the refill: 12 cells have indices 0 to 11, so an entry
  // appended to them sits at 12.
  const int cellsBefore = organizer ? organizer->CellCount() : 0;
  switch (page->type) {
    case DeridiriScreenType::Stations: {
      if (!db) return;
      const std::optional<Data::GeoLocation> where = CurrentLocation();
      std::shared_ptr<Data::StationRecord> station = db->CreateStation(where, true, false);
      if (!station) return;
      station->calibrationMode = Data::CalibrationMode::ImageMarker;
      // A new station starts with one scene at the same place. If the scene cannot be created, the
      // station stays without one.
      if (std::shared_ptr<Data::SceneRecord> scene = db->CreateScene(where, true)) db->AddSceneToStation(scene, station);
      RefreshContent(page, cellsBefore);
      // The markers are rebuilt after the station exists, so the map can include it.
      if (IEditorMap* m = map.Get()) m->InitStationMarkersAndFindClosestStation(true, false);
      break;
    }
    case DeridiriScreenType::Scenes:
      if (!db) return;
      // The new scene is not joined to a station here.
      db->CreateScene(CurrentLocation(), true);
      RefreshContent(page, cellsBefore);
      break;
    case DeridiriScreenType::Objects:
      UploadObject();
      break;
  }
}

void DeridiriManager::OnBackButton() {
  Show(false);
  if (IEditorPanel* panel = poiPanel.Get()) panel->Show(true, false, kBackButtonPanelOffset);
  if (IAssetRelease* release = assetRelease.Get()) release->ReleaseUnusedAssets();
}

void DeridiriManager::ReplaceDropdownOptionsWithTranslatedTerms() {
  AbstractOrganizer* assets = Organizer(DeridiriScreenType::Objects);
  Engine::Dropdown* dropdown = assets ? assets->filterListTypeDropdown.Get() : nullptr;
  if (!dropdown) return;
  // The captions are read once, before the first translation replaces them. Read again after a
  // language change, they would be translated texts and no longer match any term.
  if (_dropdownOptions.empty())
    for (const Engine::DropdownOption& option : dropdown->Options()) _dropdownOptions.push_back(option.text);
  const auto& terms = Platform::Localization::LocalizationManager::Of(GetWorld());
  std::vector<Engine::DropdownOption> options;
  for (const std::string& text : _dropdownOptions) {
    Engine::DropdownOption option;
    // An option "Some Type" is looked up as the prefix followed by "SomeType".
    option.text = terms.GetTranslationOrTerm(kFilterTypeTermPrefix + WithoutBlanks(text));
    options.push_back(std::move(option));
  }
  dropdown->SetOptions(std::move(options));
}

// ---- Loading indicator ----

void DeridiriManager::ShowLoadingSpinner(bool show) {
  if (Engine::Node* parent = loadingParent.Get()) parent->SetActive(show);
  // Zero of zero empties the text, so neither showing nor hiding leaves an old count behind.
  SetLoadingSpinnerProgress(0, 0);
}

void DeridiriManager::SetLoadingSpinnerProgress(int currentItem, int maxItems) {
  if (!loadingProgressTextLookedUp_) {
    if (Engine::Node* parent = loadingParent.Get()) {
      // Set even when no text is found, so the search is not repeated at each progress step. While
      // the parent is missing, the next call tries again.
      loadingProgressTextLookedUp_ = true;
      if (Engine::Text* text = parent->GetComponentInChildren<Engine::Text>(true))
        loadingProgressText = text->Weak<Engine::Text>();
    }
  }
  if (Engine::Text* text = loadingProgressText.Get()) text->SetText(LoadingProgressText(currentItem, maxItems));
}

// Examples: 3 of 10 gives "3/10", 0 of 10 gives "0/10", and 3 with a total of 0 gives just "3", a
// count without a known total. Both zero give an empty text.
std::string DeridiriManager::LoadingProgressText(int currentItem, int maxItems) {
  if (currentItem == 0 && maxItems == 0) return {};
  if (maxItems != 0 || currentItem <= 0) return std::to_string(currentItem) + "/" + std::to_string(maxItems);
  return std::to_string(currentItem);
}

// ---- Lookups ----

const DeridiriManager::DeridiriScreen* DeridiriManager::CurrentScreen() const {
  // The range check covers a screens list that has become shorter than the stored index.
  if (!currentlyActiveScreen || *currentlyActiveScreen >= screens.size()) return nullptr;
  return &screens[*currentlyActiveScreen];
}

AbstractOrganizer* DeridiriManager::CurrentOrganizer() const {
  const DeridiriScreen* page = CurrentScreen();
  return page ? page->organizer.Get() : nullptr;
}

// The first page of the type decides, even if its list is gone. Callers have to expect null.
AbstractOrganizer* DeridiriManager::Organizer(DeridiriScreenType type) const {
  for (const DeridiriScreen& page : screens)
    if (page.type == type) return page.organizer.Get();
  return nullptr;
}

int DeridiriManager::PageIndexOf(const AbstractOrganizer& organizer) const {
  for (std::size_t i = 0; i < screens.size(); ++i)
    if (screens[i].organizer.Get() == &organizer) return static_cast<int>(i);
  return -1;
}

bool DeridiriManager::IsAREnabled() const {
  const IEditorAR* ar = arCalibration.Get();
  return ar && ar->IsAREnabled();
}

bool DeridiriManager::IsLoggedIn() const {
  const Data::ILoginState* login = loginState.Get();
  return login && login->IsLoggedIn();
}

std::optional<Data::GeoLocation> DeridiriManager::CurrentLocation() const {
  if (const IEditorLocation* where = location.Get()) return where->GetCurrentLocation();
  // Without a location source, AddNewListItem creates its stations and scenes with no position
  // given.
  return std::nullopt;
}

}  // namespace Mirvel::Editor
