// SceneListItemManager: the scene detail editor of the content screen,
// opened from a scene row or a scene card of a station editor. It edits the
// scene's title, description and location (localization terms of the
// current language only), date, audio of the current language, station
// assignment, display switches and show distance, and its objects as cards
// (reorder by popping one out and tapping another, delete one, delete all,
// add through the asset picker). It deletes the scene and jumps into AR at
// it. Every edit changes the database's record at once and raises the
// content screen's flags; saving belongs to the screen.
//
// Dates are stored in the invariant "yyyy/MM/dd" form. Taps do nothing
// while the list scrolls. The controls (switches, slider, fields, tap
// targets) call the edit operations; a fill sets them without raising
// their change events, so showing a scene never edits it.
// Owner: the scene page's detail editor node. The record is the database's.
// Thread rules: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/DeridiriItem.h"
#include "editor/EditorText.h"
#include "engine/Event.h"
#include "engine/World.h"

namespace Mirvel::Data {
class SceneObjectRecord;
class SceneRecord;
}  // namespace Mirvel::Data

namespace Mirvel::Engine {
class Slider;
class Texture2D;
}  // namespace Mirvel::Engine
namespace Mirvel::Screens {
class ToggleSlider;
}
namespace Mirvel::Location {
class PreviewPanelController;
}

namespace Mirvel::Editor {

class DeridiriContentInfo;
class DeridiriDynamicGridLayout;
class DeridiriItemField;
class EditToolbar;
class ObjectManipulation;
class SceneOrganizer;

class SceneListItemManager : public DeridiriItem {
 public:
  Engine::WeakPtr<Engine::Text> idText;
  Engine::WeakPtr<DeridiriItemField> dateItemField, descriptionItemField, locationItemField, audioItemField;
  // The switches; the human-occlusion switch's row (its parent) is shown only
  // with the project's permission on a device that occludes, the autoplay
  // switch's row only with the project's scene-audio autoplay.
  Engine::WeakPtr<Screens::ToggleSlider> keepSceneVisibleToggle, humanSegmentationToggle, glimoModeToggle,
      dirIndicatorToggle, indoorShadowsToggle, shadowsEnabled, audioAutoPlayToggle;
  Engine::WeakPtr<Engine::Slider> showSceneDistanceSlider;
  // The station choice's tap target (carries a Button).
  Engine::WeakPtr<Engine::Node> assignToStationButton;
  std::shared_ptr<Data::SceneRecord> sceneRecord;
  Engine::WeakPtr<DeridiriDynamicGridLayout> deridiriSceneObjectParent;
  Engine::Template deridiriSceneObjectTemplate;
  Engine::WeakPtr<Engine::Node> deridiriStationsNumbersParent;
  Engine::Template deridiriStationsNumbersTemplate;
  Engine::Template addContentCard;
  std::shared_ptr<Engine::Texture2D> dottedBoxOpen, dottedBoxClosed;
  std::vector<Engine::WeakPtr<DeridiriContentInfo>> contentEntryList;
  Engine::WeakPtr<DeridiriContentInfo> entrySelected;
  bool isAssignedToStation = false;
  // The badge texts of the last fill ("1", "·3"; "None" when no station lists the scene).
  std::vector<std::string> stationBadges;
  // Raised when a fill is complete: after the object cards are laid out.
  Engine::Event<> onFinishedInitializing;
  // Raised a frame after the object cards are made.
  Engine::Event<> onFinishedCreatingObjectCards;
  // The jump into AR and the tools that a deleted current scene puts away.
  Engine::WeakPtr<Location::PreviewPanelController> previewPanel;
  Engine::WeakPtr<EditToolbar> editToolbar;
  Engine::WeakPtr<ObjectManipulation> objectManipulation;

  void PopulateWithValues(std::shared_ptr<Data::SceneRecord> scene, bool populateForSizeCalc);
  void RefreshCellView() override;
  void CloseDetailView();

  void OnTitleTapped();
  void AssignTitle(const std::string& title);
  void AssignDescription(const std::string& description);
  // The field's add button: an (empty) input to type into.
  void SelectDescriptionField(const std::string& description);
  void ClearDescription();
  void AssignLocation(const std::string& location);
  void SelectLocation(const std::string& location);
  void ClearLocation();
  // The date field's tap: the date question, answered by AssignDate.
  void OnDateTapped();
  void AssignDate(const EditorDate& date);
  void ClearDate();
  void SelectAudio();
  void OnAudioSelected(const std::shared_ptr<Data::SceneObjectRecord>& record);
  void ClearAudio();
  // The options of the station choice: "None", then one per station.
  std::vector<std::string> StationOptions() const;
  void OnStationTapped();
  void AssignStation(int index);
  void OnToggleKeepVisible(bool state);
  void OnToggleHumanSegmentation(bool state);
  void OnToggleGlimoMode(bool state);
  void OnToggleDirectionIndicator(bool state);
  void OnToggleAudioAutoPlay(bool state);
  void OnToggleIndoorShadows(bool state);
  void OnToggleShadowsEnabled(bool state);
  void OnChangeShowSceneDistance(float value);

  void OnContentEntryPopOut(DeridiriContentInfo& card);
  void OnContentEntryPopIn(DeridiriContentInfo& card);
  void OnContentEntryClick(DeridiriContentInfo& card);
  void OnContentEntryDelete(DeridiriContentInfo& card);
  void AddObjectToScene();
  void OnObjectSelected(const std::shared_ptr<Data::SceneObjectRecord>& record);
  void DeleteAllObjects();
  void DeleteScene();
  void ShowInAR();

  // A card's label: the object's title, or its asset type and id tail.
  static std::string ObjectLabel(const Data::SceneObjectRecord& object, const std::string& title);

 private:
  bool ListScrolling() const;
  SceneOrganizer* Scenes() const;
  void MarkChanged();
  std::string TermKey(const char* suffix) const;
  void CheckUsageInStations();
  void FillFields(Data::SceneRecord& s);
  void FillSwitches(const Data::SceneRecord& s);
  void OnFinishedCreatingObjectCards();
  void CreateObjectCards(bool dontLoadThumbnails);
  void ReloadSceneList(bool keepPosition);
  void RefreshParentView();
  void RemoveScene();
  void ClearAllObjects();
  void OpenPicker(std::function<void(SceneListItemManager&, const std::shared_ptr<Data::SceneObjectRecord>&)> onPicked);
};

}  // namespace Mirvel::Editor
