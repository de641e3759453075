/*
 * Edits how one station is tied to the real world and carries out its removal, working on whatever
 * record the station editor holds at that moment. FillCalibrationSection copies the record into
 * the dropdown and the anchor rows, and OnCalibrationMethodChanged writes a choice back through
 * the dropdownValues filled there, so a fill has to come first. DeleteStation only asks; its popup
 * buttons lead to RemoveStation, which changes the database and then brings the detail view, the
 * list and the map into line. Collaborators are looked up anew on each call, and a missing one
 * ends the method or skips its step.
 */
#include "editor/StationCalibrationEditor.h"
#include "editor/SceneUse.h"

#include "ar/calibration/ARCalibrationManager.h"
#include "data/DatabaseManager.h"
#include "data/StationRecord.h"
#include "editor/AbstractOrganizer.h"
#include "editor/DeridiriManager.h"
#include "editor/EditToolbar.h"
#include "editor/EditorCollaborators.h"
#include "editor/ObjectManipulation.h"
#include "editor/StationListItemManager.h"
#include "engine/Dropdown.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/AppStatus.h"
#include "frame/ITermTranslator.h"
#include "frame/MessageTypes.h"
#include "frame/Messages.h"
#include "frame/ProjectConfiguration.h"
#include "location/ContentManager.h"
#include "location/PreviewPanelController.h"
#include "ui/IPopupWindow.h"
#include "ui/PromptButton.h"

namespace Mirvel::Editor {

namespace {

using Data::CalibrationMode;

std::string T(const std::string& term) { return General::ITermTranslator::Translate(term); }

// The order here is the order of the dropdown options, and each name completes a term such as
// "CalibrationMode.Geospatial". A mode missing from this table could not be chosen or shown as
// selected.
constexpr std::pair<CalibrationMode, const char*> kModes[] = {
    {CalibrationMode::ImageMarker, "ImageMarker"},
    {CalibrationMode::CloudAnchor, "CloudAnchor"},
    {CalibrationMode::Geospatial, "Geospatial"},
    {CalibrationMode::FreePlacement, "FreePlacement"},
};

}  // namespace

// Asked of the editor on each call, because the editor can be bound to another station in between.
// The answer is null when the editor is gone or holds no station.
std::shared_ptr<Data::StationRecord> StationCalibrationEditor::Station() const {
  const StationListItemManager* editor = stationEditor.Get();
  return editor ? editor->stationRecord : nullptr;
}

// True implies that the manager exists; AddAnchor relies on this when it uses its pointer without
// a test of its own.
bool StationCalibrationEditor::AROn() const {
  const ARCalibration::ARCalibrationManager* ar = arCalibration.Get();
  return ar && ar->IsAREnabled();
}

// Matched by id, so a different record object with the same stationID also counts as current.
bool StationCalibrationEditor::IsCurrentStation() const {
  const Location::ContentManager* content = contentManager.Get();
  const auto station = Station();
  return station && content && content->currentStation && content->currentStation->stationID == station->stationID;
}

// A deletion is a change too: true raises both flags, while false raises the first and leaves an
// earlier dataDeleted standing.
void StationCalibrationEditor::Changed(bool deleted) {
  if (DeridiriManager* screen = deridiriManager.Get()) {
    screen->dataChanged = true;
    if (deleted) screen->dataDeleted = true;
  }
}

void StationCalibrationEditor::FillCalibrationSection() {
  const auto station = Station();
  if (!station) return;
  // Both lists start empty and grow in step, so one index names the label and the mode of the same
  // option.
  calibrationOptions.clear();
  dropdownValues.clear();
  for (const auto& [mode, name] : kModes) {
    calibrationOptions.push_back(T(std::string("CalibrationMode.") + name));
    dropdownValues.push_back(mode);
  }
  // A Geospatial station selects 2, its index in kModes. If no option matches, the previous
  // selection stays.
  for (std::size_t i = 0; i < dropdownValues.size(); ++i)
    if (dropdownValues[i] == station->calibrationMode) calibrationSelection = static_cast<int>(i);
  if (Engine::Dropdown* dropdown = calibrationMethodDropdown.Get()) {
    dropdown->ClearOptions();
    dropdown->AddOptions(calibrationOptions);
    // Setting the value with a notification would run OnCalibrationMethodChanged, and merely
    // showing a station would then mark the data as changed.
    dropdown->SetValueWithoutNotify(calibrationSelection);
    dropdown->RefreshShownValue();
  }
  const auto settings = General::ActiveProjectConfiguration::Current();
  // Under any other cloud anchor setting the section and its rows are left as they are; only the
  // dropdown has been filled.
  if (!settings || settings->cloudAnchorsMode != General::CloudAnchorsMode::PerStation) return;
  Engine::Node* section = deridiriAnchorsListParent.Get();
  const bool shown = station->useCloudAnchors && station->isARStation;
  if (section) section->SetActive(shown);
  Engine::Node* list = deridiriAnchorsList.Get();
  if (!shown || !list) return;
  // The old rows go first, or each fill would add the same anchors again.
  for (Engine::Node* row : list->Children()) GetWorld().Destroy(row);
  const auto addRow = [&] {
    Engine::Node* row = GetWorld().CreateNode("AnchorRow", list);
    GetWorld().CreateNode("Earth", row)->SetActive(true);
  };
  // Rows stand for anchors that are present. Geospatial gives at most one, from a valid pose; a
  // cloud anchor station with a main anchor and two additional ones gives three; the other modes
  // give none.
  if (station->calibrationMode == CalibrationMode::Geospatial) {
    if (station->anchorPose.isValid) addRow();
  } else if (station->calibrationMode == CalibrationMode::CloudAnchor) {
    if (station->mainCloudAnchor) addRow();
    for (const auto& anchor : station->additionalCloudAnchors)
      if (anchor) addRow();
  }
}

void StationCalibrationEditor::OnCalibrationMethodChanged(int index) {
  const auto station = Station();
  // Before the first fill dropdownValues is empty, so every index is refused here.
  if (!station || index < 0 || index >= static_cast<int>(dropdownValues.size())) return;
  calibrationSelection = index;
  station->calibrationMode = dropdownValues[static_cast<std::size_t>(index)];
  const bool anchors = station->calibrationMode == CalibrationMode::CloudAnchor ||
                       station->calibrationMode == CalibrationMode::Geospatial;
  // Both flags follow from the mode: Geospatial sets useCloudAnchors and clears isHomeStation,
  // FreePlacement does the reverse, and ImageMarker clears both. A home station shows
  // "Unavailable" in place of its distance in the station editor.
  station->useCloudAnchors = anchors;
  station->isHomeStation = station->calibrationMode == CalibrationMode::FreePlacement;
  if (Engine::Node* section = deridiriAnchorsListParent.Get()) section->SetActive(anchors);
  Changed(false);
}

void StationCalibrationEditor::AddAnchor() {
  const auto station = Station();
  General::IPopupWindow* p = popup.Get();
  if (!p) return;
  const ARCalibration::ARCalibrationManager* ar = arCalibration.Get();
  std::string title = "Popup.Error.Title";
  std::string message;
  // The first obstacle decides the message: AR switched off, then AR not yet calibrated, then the
  // general refusal, which is given for AR stations only.
  if (!AROn()) {
    message = "Popup.Error.FailedToAddAnchorAR";
  } else if (!ar->IsCalibrated()) {
    message = "Popup.Error.FailedToAddAnchorFirstResolved";
  } else {
    if (!station || !station->isARStation) return;
    // A term, so the message follows the app's language.
    message = "Popup.Error.AnchorTemporarilyUnavailable";
  }
  p->Show(T(title), T(message), {General::PromptButton(T("Button.Okay"))}, General::Icon::Warning);
}

void StationCalibrationEditor::DeleteAnchors() {
  const auto station = Station();
  if (!station || !station->isARStation) return;
  Changed(false);
  // The pose, the main anchor and the additional ones are cleared together, whatever the mode, so
  // switching the mode later brings no old anchor back into the rows.
  station->anchorPose = Data::AnchorPose{};
  station->mainCloudAnchor = nullptr;
  station->additionalCloudAnchors.clear();
  if (ARCalibration::ARCalibrationManager* ar = arCalibration.Get()) ar->ResetARCalibration(false, false, true);
  if (StationListItemManager* editor = stationEditor.Get(); editor && editor->isDetailView) editor->RefreshCellView();
  FillCalibrationSection();
}

void StationCalibrationEditor::ShowInAR() {
  const auto station = Station();
  Location::ContentManager* content = contentManager.Get();
  Location::PreviewPanelController* preview = previewPanel.Get();
  if (!station || !content) return;
  if (station->isARStation) {
    content->manuallySelectedStation = true;
    // Cleared without a stand-in current station, so nothing hears of one;
    // the station then becomes current even when it already was.
    content->currentStation = nullptr;
    content->SetCurrentStation(station, true);
    if (!station->scenes.empty()) content->SetCurrentScene(station->scenes.front(), false, true);
    if (preview) {
      preview->lastPreviewedStation = station;
      preview->ShowPreviewedStation();
    }
  } else {
    // A station without AR is previewed in its panel, so AR is told to close before the panel
    // opens.
    MessageBus::Messages::Of(GetWorld()).Get<MessageBus::CloseARMsg>().Send();
    if (preview) preview->ShowPanelForStation(station, nullptr, false);
  }
  if (DeridiriManager* screen = deridiriManager.Get()) screen->Show(false);
}

void StationCalibrationEditor::DeleteStation() {
  General::IPopupWindow* p = popup.Get();
  if (!p || !Station()) return;
  // The popup's answer can come after this component is gone, so the buttons hold a weak pointer
  // and look it up when pressed.
  auto self = Weak<StationCalibrationEditor>();
  if (IsCurrentStation() && AROn()) {
    p->Show(T("Popup.DeletingCurrentStation.Title"), T("Popup.DeletingCurrentStation.Message"),
            {General::PromptButton(T("Button.Proceed"),
                                   [self] {
                                     StationCalibrationEditor* me = self.Get();
                                     if (!me) return;
                                     // AR is switched off while the station still exists, before
                                     // its record and scenes are removed.
                                     if (auto* ar = me->arCalibration.Get()) ar->SetAREnabled(false);
                                     me->RemoveStation();
                                     if (EditToolbar* toolbar = me->editToolbar.Get()) toolbar->Show(false);
                                     if (ObjectManipulation* m = me->objectManipulation.Get()) m->ShowPanel(false);
                                   }),
             General::PromptButton(T("Button.Cancel"))},
            General::Icon::Warning);
    return;
  }
  p->Show(T("Popup.ConfirmStationDeletion.Title"), T("Popup.ConfirmStationDeletion.Message"),
          {General::PromptButton(T("Button.Yes"),
                                 [self] {
                                   if (StationCalibrationEditor* me = self.Get()) me->RemoveStation();
                                 }),
           General::PromptButton(T("Button.No"))},
          General::Icon::Warning);
}

void StationCalibrationEditor::RemoveStation() {
  const auto station = Station();
  Data::DatabaseManager* db = databaseManager ? databaseManager() : nullptr;
  if (!station || !db) return;
  // Taken before the removal, since the closing steps below need to know whether the current
  // station was the one deleted.
  const bool wasCurrent = IsCurrentStation();
  // The loop walks a copy, so it does not depend on the station's own list staying unchanged while
  // scenes are removed. A scene that another station lists is kept.
  for (const auto& scene : std::vector(station->scenes))
    if (scene && !IsSceneListedByOtherStation(*db, *scene, station.get())) db->RemoveScene(scene);
  db->RemoveStation(station);
  if (StationListItemManager* editor = stationEditor.Get(); editor && editor->isDetailView) editor->CloseDetailView();
  DeridiriManager* screen = deridiriManager.Get();
  IEditorMap* map = screen ? screen->map.Get() : nullptr;
  if (map) map->InitStationMarkersAndFindClosestStation(true, false);
  Changed(true);
  if (screen)
    if (AbstractOrganizer* list = screen->Organizer(DeridiriManager::DeridiriScreenType::Stations)) {
      // The list is marked dirty before its refresh, so that the removed station does not linger
      // in a row.
      list->isDirty = true;
      list->RefreshItemList(true);
    }
  if (map) map->InitStationMarkersAndFindClosestStation(false, true);
  auto status = General::AppStatus::Instance();
  // A new closest station is sought only if the deleted one was current and the app is on the map;
  // directions follow afterwards because they lead to the station just set.
  if (wasCurrent && map && status && status->appUIState() == General::AppStatus::AppUIState::map) {
    map->FindAndSetClosestStation(false);
    const auto settings = General::ActiveProjectConfiguration::Current();
    if (settings && settings->useMapDirections) map->DirectToCurrentStation();
  }
}

}  // namespace Mirvel::Editor
