// The station editor's further fields: intro video and thumbnail through the

// asset picker, tags, the cloud-anchor switch, the popups of the display
// number, the dates and the unlock progress, and the preview buttons.
#include <chrono>
#include <vector>

#include "data/DatabaseManager.h"
#include "data/SceneObjectRecord.h"
#include "data/StationRecord.h"
#include "data/UploadDownloadManager.h"
#include "data/images/ImageManager.h"
#include "editor/DeridiriManager.h"
#include "editor/EditorCollaborators.h"
#include "editor/EditorPrompts.h"
#include "editor/ObjectOrganizer.h"
#include "editor/OneShot.h"
#include "editor/StationListItemManager.h"
#include "editor/StationOrganizer.h"
#include "editor/TagToggleBehaviour.h"
#include "engine/Node.h"
#include "engine/RawImage.h"
#include "multiuser/NetworkManagerBase.h"
#include "platform/localization/LocalizationManager.h"
#include "screens/ToggleSlider.h"
#include "ui/IPopupWindow.h"

namespace Mirvel::Editor {

namespace {

// Read afresh at each use, so the intro video fields follow the language that is current at that
// moment.
std::string CurrentLanguage(Engine::World& world) {
  return Platform::Localization::LocalizationManager::Of(world).CurrentLanguageCode();
}

void SetShown(const Engine::WeakPtr<Engine::Node>& node, bool shown) {
  if (Engine::Node* n = node.Get()) n->SetActive(shown);
}

}  // namespace

// List rows get only the preview buttons and the thumbnail; the rest belongs to the detail view.
// While AR is on, both preview buttons are hidden; otherwise one is shown, chosen by isARStation.
void StationListItemManager::FillFurtherFields() {
  if (!stationRecord) return;
  const Data::StationRecord& s = *stationRecord;
  DeridiriManager* screen = deridiriManager.Get();
  const IEditorAR* ar = screen ? screen->arCalibration.Get() : nullptr;
  const bool arOn = ar && ar->IsAREnabled();
  SetShown(deridiriARPreviewButton, s.isARStation && !arOn);
  SetShown(deridiriNoARPreviewButton, !s.isARStation && !arOn);
  RequestThumbnail();
  if (!isDetailView) return;
  ShowIntroVideoName();
  const auto* network = GetWorld().FindComponent<Multiuser::NetworkManagerBase>(true);
  // Without a network manager, or with one that reports no support, the flag is false and the
  // switch's row is hidden below.
  enableMultiUserToggleShown = network && network->IsSupported();
  // The switch sits in a row of its own, which goes with it.
  if (Screens::ToggleSlider* toggle = enableMultiUserToggle.control.Get())
    if (Engine::Node* row = toggle->GetNode().Parent()) row->SetActive(enableMultiUserToggleShown);
  // The switches are built once per editor, because SetTagToggle adds a new node at each call.
  // Without _hasSetToggles they would pile up with every refresh.
  if (!_hasSetToggles && tagToggleObject.build) {
    for (Data::Tag tag : {Data::Tag::OnSite, Data::Tag::HomeMode}) SetTagToggle(tag);
    _hasSetToggles = true;
  } else if (Engine::Node* section = deridiriTagsListSection.Get()) {
    // The editor's node shows one station after another: its switches follow.
    for (TagToggleBehaviour* toggle : section->GetComponentsInChildren<TagToggleBehaviour>(true))
      toggle->SetToggle(toggle->_tag, stationRecord, *this);
  }
}

// Needs stationRecord to be set, as it is read unchecked; FillFurtherFields tests it before
// calling. The field shows the stored path first and changes to the asset's name when the list has
// come.
void StationListItemManager::ShowIntroVideoName() {
  const std::optional<std::string> path = stationRecord->introVideoLocalized.GetAssetPath(CurrentLanguage(GetWorld()));
  if (!path || IsBlank(*path)) {
    introVideoItemField.Clear();
    return;
  }
  introVideoItemField.SetValue(*path);
  auto weak = Weak<StationListItemManager>();
  Data::UploadDownloadManager::LoadAllAssets(
      [weak](std::shared_ptr<Data::AssetListDownloadResult> result) {
        StationListItemManager* self = weak.Get();
        // A failed load, with no result or no asset list, leaves the path on display.
        if (!self || !self->stationRecord || !result || !result->assets) return;
        // The station shown when the list arrives, in the language of that moment.
        const std::optional<std::string> now =
            self->stationRecord->introVideoLocalized.GetAssetPath(CurrentLanguage(self->GetWorld()));
        std::string name;
        // The first entry whose address equals the path gives the name. If none matches, name
        // stays empty and that is what the field gets.
        for (const Data::AssetListEntry& entry : *result->assets)
          if (now && entry.address == *now) {
            name = entry.name;
            break;
          }
        self->introVideoItemField.SetValue(name);
      },
      {}, {}, Anchor().Flag());
}

// Called both when the fields are filled and after the thumbnail record changes. With no image
// manager or no station the picture is cleared at once.
void StationListItemManager::RequestThumbnail() {
  Data::ImageManager* images = Data::ImageManager::Instance();
  if (!images || !stationRecord) {
    SetStationThumbnail(nullptr);
    return;
  }
  auto weak = Weak<StationListItemManager>();
  // The id is copied because the cell may show another station by the time the picture arrives.
  // The callback compares it with the current record, so a picture made for one station is not put
  // on another.
  const std::string asked = stationRecord->stationID.Text();
  images->recordThumbnails.GetThumbnail(
      *stationRecord, [weak, asked](Data::IGenerateThumbnail::Results result, std::shared_ptr<Engine::Texture2D> texture) {
        StationListItemManager* self = weak.Get();
        if (!self) return;
        const bool same = self->stationRecord && self->stationRecord->stationID.Text() == asked;
        self->SetStationThumbnail(same && result == Data::IGenerateThumbnail::Results::Success ? std::move(texture)
                                                                                                 : nullptr);
      });
}

void StationListItemManager::SetStationThumbnail(std::shared_ptr<Engine::Texture2D> texture) {
  if (Engine::RawImage* image = thumbnailImage.Get()) image->SetTexture(std::move(texture));
}

// Leads from the editor to the object catalog and back: it closes the detail view, opens the
// catalog, and on a pick reopens the editor and hands it to onPicked. Callers raise their own
// isAssigning flag beforehand, so it is already set when RefreshSortingFilters runs. onPicked must
// cope with a null record, since the record is passed on unchecked.
void StationListItemManager::OpenPicker(
    std::function<void(StationListItemManager&, const std::shared_ptr<Data::SceneObjectRecord>&)> onPicked) {
  DeridiriManager* screen = deridiriManager.Get();
  auto* catalog =
      screen ? dynamic_cast<ObjectOrganizer*>(screen->Organizer(DeridiriManager::DeridiriScreenType::Objects)) : nullptr;
  if (!catalog || !stationRecord) return;
  // A shared copy keeps the record alive and fixes the target of the pick, even if this editor is
  // given another station in the meantime.
  std::shared_ptr<Data::StationRecord> station = stationRecord;
  auto weakScreen = screen->Weak<DeridiriManager>();
  // From here on the method uses only its locals and no member of the closed editor.
  CloseDetailView();
  catalog->OpenObjectOrganizerForSelection(
      [weakScreen, station, onPicked = std::move(onPicked)](std::shared_ptr<Data::SceneObjectRecord> record) {
        DeridiriManager* s = weakScreen.Get();
        auto* list = s ? dynamic_cast<StationOrganizer*>(s->Organizer(DeridiriManager::DeridiriScreenType::Stations))
                       : nullptr;
        if (!list) return;
        // A fresh editor for the station the pick was asked for.
        list->OpenDetailViewForStation(station);
        // OpenDetailViewForStation sets openedListItemDetailView; if it found no editor to open,
        // the pick is dropped.
        if (StationListItemManager* editor = list->openedListItemDetailView.Get()) onPicked(*editor, record);
      });
  screen->RefreshSortingFilters();
  SetShown(screen->sortByTypeUI, false);
}

void StationListItemManager::OnSelectIntroVideo() {
  DeridiriManager* screen = deridiriManager.Get();
  if (!screen || ListScrolling()) return;
  screen->isAssigningVideoFile = true;
  OpenPicker([](StationListItemManager& editor, const std::shared_ptr<Data::SceneObjectRecord>& record) {
    editor.OnAssignIntroVideo(record);
  });
}

// Ends the pick begun by OnSelectIntroVideo. A null record or a blank video path starts the
// picking again, with isAssigningVideoFile still raised; the flag is lowered only once a video is
// accepted.
void StationListItemManager::OnAssignIntroVideo(const std::shared_ptr<Data::SceneObjectRecord>& record) {
  DeridiriManager* screen = deridiriManager.Get();
  if (!screen || !stationRecord) return;
  if (!record || IsBlank(record->videoPath.Text())) {
    // Not a video: the picker stays open for one.
    OnSelectIntroVideo();
    return;
  }
  screen->isAssigningVideoFile = false;
  // Stored for the current language only; the videos of other languages keep their entries.
  stationRecord->introVideoLocalized.SetAsset(CurrentLanguage(GetWorld()), record->videoPath);
  screen->dataChanged = true;
  screen->GoToStationsScreen();
  RefreshCellView();
}

void StationListItemManager::ClearIntroVideo() {
  if (!stationRecord || ListScrolling()) return;
  introVideoItemField.Clear();
  // An empty path stands for no video: ShowIntroVideoName treats a blank one like a missing one
  // and clears the field. Only the current language is affected.
  stationRecord->introVideoLocalized.SetAsset(CurrentLanguage(GetWorld()), std::string());
  MarkChanged();
}

// Works in the detail view only, so a tap on a list row's picture does not start a pick.
void StationListItemManager::SelectStationThumbnail() {
  DeridiriManager* screen = deridiriManager.Get();
  if (!screen || !isDetailView || ListScrolling()) return;
  screen->isAssigningStationThumbnail = true;
  OpenPicker([](StationListItemManager& editor, const std::shared_ptr<Data::SceneObjectRecord>& record) {
    editor.OnSelectObjectCallback(record);
  });
}

// The flag is lowered before RefreshSortingFilters, so the filters are rebuilt for normal
// browsing, and the type filter hidden by OpenPicker returns. The record is assigned before
// RequestThumbnail, which draws from the station as it is then. A null record changes nothing.
void StationListItemManager::OnSelectObjectCallback(const std::shared_ptr<Data::SceneObjectRecord>& record) {
  DeridiriManager* screen = deridiriManager.Get();
  if (!screen || !stationRecord || !record) return;
  stationRecord->thumbnailObject = record;
  screen->isAssigningStationThumbnail = false;
  screen->RefreshSortingFilters();
  SetShown(screen->sortByTypeUI, true);
  screen->GoToStationsScreen();
  RequestThumbnail();
  screen->dataChanged = true;
}

void StationListItemManager::ClearStationThumbnail() {
  if (!stationRecord || ListScrolling()) return;
  // Never null: an empty record makes the station fall back to its first scene's picture.
  stationRecord->thumbnailObject = std::make_shared<Data::SceneObjectRecord>();
  RequestThumbnail();
  MarkChanged();
}

// Rebuilds the list and puts the scroll position back. The position is read before the rebuild can
// change it, and it is restored only when the list reports that its items are initialized.
void StationListItemManager::RefreshListKeepingPosition() {
  StationOrganizer* list = Stations();
  if (!list) return;
  const float position = list->lastScrollPosition;
  auto weakList = list->Weak<AbstractOrganizer>();
  // Subscribed before RefreshItemList, because the event could otherwise fire before anyone
  // listens.
  SubscribeOnce(list->OnInitializedItemList, [weakList, position] {
    if (AbstractOrganizer* l = weakList.Get()) l->SetScrollPosition(position);
  });
  list->RefreshItemList(false);
}

// Stores the switch first, so that both the rebuilt list rows and the refreshed detail view read
// the new value.
void StationListItemManager::OnToggleECA(bool state) {
  if (!stationRecord) return;
  stationRecord->useCloudAnchors = state;
  RefreshListKeepingPosition();
  MarkChanged();
  if (isDetailView) RefreshCellView();
}

// Adds one more switch to the section at each call, so it is meant to run once per tag;
// FillFurtherFields sees to that. The switch is bound to its tag and station before its node is
// shown.
void StationListItemManager::SetTagToggle(Data::Tag tag) {
  Engine::Node* section = deridiriTagsListSection.Get();
  if (!section || !tagToggleObject.build) return;
  Engine::Node* node = GetWorld().Instantiate(tagToggleObject, section);
  if (!node) return;
  auto* toggle = node->GetComponent<TagToggleBehaviour>();
  if (!toggle) toggle = node->AddComponent<TagToggleBehaviour>();
  toggle->SetToggle(tag, stationRecord, *this);
  node->SetActive(true);
}

void StationListItemManager::OnOrderTapped() {
  DeridiriManager* screen = deridiriManager.Get();
  General::IPopupWindow* window = screen ? screen->popup.Get() : nullptr;
  Data::DatabaseManager* db = screen && screen->databaseManager ? screen->databaseManager() : nullptr;
  if (!window || !db || ListScrolling() || !stationRecord) return;
  std::vector<Engine::DropdownOption> options;
  // Counts from 1, as display numbers do: with three stations the popup offers "1", "2" and "3".
  for (std::size_t i = 1; i <= db->stations().size(); ++i) {
    Engine::DropdownOption option;
    option.text = std::to_string(i);
    options.push_back(std::move(option));
  }
  auto weak = Weak<StationListItemManager>();
  AskWithCancel(*window, "Popup.StationOrderIndex", General::PromptButton(
      "Button.OK",
      [weak](int index) {
        if (StationListItemManager* self = weak.Get()) self->AssignOrder(index);
      },
      std::move(options)));
}

// Only opens the popup; the record is changed in AssignDateFrom when a date is chosen. The weak
// pointer covers an editor that is gone by then.
void StationListItemManager::OnDateFromPressed() {
  DeridiriManager* screen = deridiriManager.Get();
  General::IPopupWindow* window = screen ? screen->popup.Get() : nullptr;
  if (!window || ListScrolling()) return;
  auto weak = Weak<StationListItemManager>();
  AskForDate(*window, [weak](const EditorDate& date) {
    if (StationListItemManager* self = weak.Get()) self->AssignDateFrom(date);
  });
}

// Same course as OnDateFromPressed, with the date going to AssignDateTo.
void StationListItemManager::OnDateToPressed() {
  DeridiriManager* screen = deridiriManager.Get();
  General::IPopupWindow* window = screen ? screen->popup.Get() : nullptr;
  if (!window || ListScrolling()) return;
  auto weak = Weak<StationListItemManager>();
  AskForDate(*window, [weak](const EditorDate& date) {
    if (StationListItemManager* self = weak.Get()) self->AssignDateTo(date);
  });
}

// The chosen value arrives as a whole number and goes to AssignProgress; until then the station is
// unchanged.
void StationListItemManager::OnProgressPressed() {
  DeridiriManager* screen = deridiriManager.Get();
  General::IPopupWindow* window = screen ? screen->popup.Get() : nullptr;
  if (!window || ListScrolling()) return;
  auto weak = Weak<StationListItemManager>();
  AskWithCancel(*window, "Popup.AssignProgress", General::PromptButton(
      "Button.OK",
      [weak](int progress) {
        if (StationListItemManager* self = weak.Get()) self->AssignProgress(progress);
      },
      100.0f));
}

}  // namespace Mirvel::Editor
