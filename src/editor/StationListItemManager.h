// StationListItemManager: a station in the content screen, in one of two
// roles: a row of the station list (number, title, distance; a tap opens the
// detail editor) or the detail editor (isDetailView) that edits the
// station's title and no-AR text (localization terms of the current language
// only), display order, visibility dates, unlock progress and switches.
// Every edit changes the database's record at once and raises the content
// screen's flags; saving belongs to the screen.
//
// Dates are stored in the invariant "yyyy/MM/dd" form and read back in that
// form only. Taps do nothing while the list scrolls.
//
// Owner: its node (a recycled row, or the screen's detail editor node). The
// record is the database's. Thread rules: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/TourEnums.h"
#include "editor/DeridiriItem.h"
#include "editor/EditorText.h"
#include "engine/Event.h"
#include "engine/Scheduler.h"
#include "engine/World.h"

namespace Mirvel::Data {
class SceneObjectRecord;
class StationRecord;
}  // namespace Mirvel::Data

namespace Mirvel::Engine {
class RawImage;
class Texture2D;
}  // namespace Mirvel::Engine

namespace Mirvel::Screens {
class ToggleSlider;
}

namespace Mirvel::Editor {

class DeridiriContentInfo;
class DeridiriItemField;
class DeridiriDynamicGridLayout;
class StationOrganizer;

class StationListItemManager : public DeridiriItem {
 public:
  // A labelled value of the detail editor: assigned (shows `text`) or not,
  // shown by its on-screen field when the content template gave it one
  // (read-only, or an editable input for `editable` values).
  struct ItemField {
    bool assigned = false;
    std::string text;
    bool editable = false;
    Engine::WeakPtr<DeridiriItemField> control;
    void SetValue(std::string value);
    void Clear();
  };
  // A switch of the detail editor: the record's flag, shown by its on-screen
  // switch (set without raising its change) when the template gave it one.
  struct SwitchField {
    bool on = false;
    Engine::WeakPtr<Screens::ToggleSlider> control;
    void Set(bool value);
  };

  Engine::WeakPtr<Engine::Text> idText;
  Engine::WeakPtr<Engine::Text> stationOrder;
  ItemField notesItemField{.editable = true};
  ItemField dateFromField;
  ItemField dateToField;
  ItemField progressField;
  SwitchField isARToggle;
  SwitchField isPinnedToggle;
  SwitchField enableMultiUserToggle;
  SwitchField cloudAnchorsToggle;
  std::shared_ptr<Data::StationRecord> stationRecord;
  // Raised when a fill is complete.
  std::function<void()> onFinishedInitializing;
  // Raised by every fill of the detail editor, once the record is shown in
  // its controls (the app's transcript tells what the creator sees).
  Engine::Event<> OnDetailFilled;

  // A row is bound to a station of the list.
  void SetData(std::shared_ptr<Data::StationRecord> station);
  void PopulateWithValues(std::shared_ptr<Data::StationRecord> station, bool populateForSizeCalc);
  void RefreshCellView() override;

  // A tap on the row opens the detail editor for its station.
  void OnRowTapped();
  void OpenDetailView();
  void CloseDetailView();

  // Field editors (each what the field's popup OK or input does).
  void OnTitleTapped();
  void AssignTitle(const std::string& title);
  void AssignOrder(int index);
  void AssignNotes(const std::string& noARText);
  void AssignDateFrom(const EditorDate& date);
  void AssignDateTo(const EditorDate& date);
  void ClearDateFrom();
  void ClearDateTo();
  void AssignProgress(int progress);
  void ClearProgress();
  void OnToggleAR(bool state);
  void OnTogglePinned(bool state);
  void OnToggleMultiUser(bool state);
  void SetDistanceText();
  // Places the station anew on the map; a fresh editor opens afterwards.
  void PlaceOnMap();

  // The card section of the detail editor: the scenes of an AR station, or
  // the no-AR media of another, each grid ending in an add card.
  Engine::WeakPtr<DeridiriDynamicGridLayout> deridiriStationSceneParent;
  Engine::WeakPtr<DeridiriDynamicGridLayout> deridiriMediaObjectParent;
  Engine::Template sceneCardTemplate;
  Engine::Template mediaCardTemplate;
  Engine::Template addContentCard;
  std::shared_ptr<Engine::Texture2D> dottedBoxOpen;
  std::shared_ptr<Engine::Texture2D> dottedBoxClosed;
  std::vector<Engine::WeakPtr<DeridiriContentInfo>> contentEntryList;
  Engine::WeakPtr<DeridiriContentInfo> entrySelected;
  // The add card of the last build.
  Engine::WeakPtr<Engine::Node> addCard;
  // Raised one frame after a card build.
  std::function<void()> onFinishedCreatingSceneCards;
  void CreateSceneCards(bool dontLoadThumbnails);
  void CreateNoArObjects(bool dontLoadThumbnails);
  void OnContentEntryPopOut(DeridiriContentInfo& card);
  void OnContentEntryPopIn(DeridiriContentInfo& card);
  // While a card is selected, a tap on another moves the selected scene there.
  void OnContentEntryClick(DeridiriContentInfo& card);
  void OnContentEntryDelete(DeridiriContentInfo& card);
  void AddSceneToStation();
  // The no-AR add card: the asset picker chooses a medium for the station.
  void AddNoARMedia();
  void OnObjectSelected(const std::shared_ptr<Data::SceneObjectRecord>& record);

  // Further fields of the detail editor (StationListItemManagerFields.cpp):
  // the intro video of the current language and the thumbnail (both chosen
  // in the asset picker), the tag switches, the cloud-anchor switch, the
  // popups of the number, dates and progress, and the preview buttons.
  ItemField introVideoItemField;
  Engine::WeakPtr<Engine::RawImage> thumbnailImage;
  Engine::WeakPtr<Engine::Node> deridiriTagsListSection;
  Engine::Template tagToggleObject;
  Engine::WeakPtr<Engine::Node> deridiriARPreviewButton;
  Engine::WeakPtr<Engine::Node> deridiriNoARPreviewButton;
  bool enableMultiUserToggleShown = true;
  bool _hasSetToggles = false;
  void OnOrderTapped();
  void OnDateFromPressed();
  void OnDateToPressed();
  void OnProgressPressed();
  void OnSelectIntroVideo();
  void OnAssignIntroVideo(const std::shared_ptr<Data::SceneObjectRecord>& record);
  void ClearIntroVideo();
  void SelectStationThumbnail();
  void OnSelectObjectCallback(const std::shared_ptr<Data::SceneObjectRecord>& record);
  void ClearStationThumbnail();
  void SetStationThumbnail(std::shared_ptr<Engine::Texture2D> texture);
  void OnToggleECA(bool state);
  void SetTagToggle(Data::Tag tag);

  // Enters `text` into the named field ("title", "notes", "order",
  // "progress", "from", "to") as its popup or input would. Answers what
  // stood in the way, none when it was done.
  std::optional<std::string> TypeIntoField(const std::string& field, const std::string& text);

 private:
  bool ListScrolling() const;
  StationOrganizer* Stations() const;
  void MarkChanged();
  void RebuildMarkers(bool resetProgress);
  int DisplayNumber() const;
  std::string TermKey(const char* suffix) const;
  // Fields (StationListItemManagerFields.cpp).
  void FillFurtherFields();
  void RequestThumbnail();
  void ShowIntroVideoName();
  // Closes this editor and lets the asset picker choose for `onPicked`.
  void OpenPicker(std::function<void(StationListItemManager&, const std::shared_ptr<Data::SceneObjectRecord>&)> onPicked);
  void RefreshListKeepingPosition();
  // Cards (StationListItemManagerCards.cpp).
  void BuildCards();
  DeridiriContentInfo* MakeCard(DeridiriDynamicGridLayout& grid, const Engine::Template& templ);
  void AddAddCard(DeridiriDynamicGridLayout& grid, bool hasContent, void (StationListItemManager::*onTap)());
  void RemoveSceneFromStation(DeridiriContentInfo& card);
  Engine::ScheduleHandle cardsBuilt_;
};

}  // namespace Mirvel::Editor
