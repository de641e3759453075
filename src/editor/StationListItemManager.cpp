/*
 * Shows one station record as a list row or in the detail editor and writes edits straight back to
 * it. PopulateWithValues is the centre: it fills the texts and switches, and for the detail editor
 * also the calibration section and the cards. The Assign methods change the record, raise the
 * screen's flag through MarkChanged and mostly end in RefreshCellView, which fills again from the
 * record and passes the change on to the list's rows. Edits that matter on the map also rebuild
 * its markers. Popup and scheduler callbacks hold weak pointers, as the editor may be gone when
 * they run.
 */
#include "editor/StationListItemManager.h"

#include <algorithm>
#include <vector>

#include "data/DatabaseManager.h"
#include "data/StationRecord.h"
#include "editor/DeridiriDynamicGridLayout.h"
#include "editor/DeridiriManager.h"
#include "editor/EditorCollaborators.h"
#include "editor/EditorPrompts.h"
#include "editor/DeridiriItemField.h"
#include "editor/OneShot.h"
#include "editor/StationCalibrationEditor.h"
#include "editor/StationOrganizer.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Text.h"
#include "location/CurrentLocationManager.h"
#include "screens/ToggleSlider.h"
#include "ui/IPopupWindow.h"

namespace Mirvel::Editor {

namespace {

Data::DatabaseManager* DatabaseOf(const DeridiriManager* screen) {
  return screen && screen->databaseManager ? screen->databaseManager() : nullptr;
}

void SetText(const Engine::WeakPtr<Engine::Text>& text, const std::string& value) {
  if (Engine::Text* t = text.Get()) t->SetText(value);
}

// Accepts digits with an optional leading minus, so "-42" gives -42, while "+5", " 5" and "-" give
// none. The limit of nine characters, sign included, keeps the value at or below 999999999, which
// a 32-bit int holds without overflow.
std::optional<int> WholeNumber(const std::string& text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  std::size_t i = text[0] == '-' ? 1 : 0;
  if (i == text.size()) return std::nullopt;
  int value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return text[0] == '-' ? -value : value;
}

}  // namespace

// The text and the assigned state are kept even without an on-screen control, so the value can be
// read where the template has no field for it.
void StationListItemManager::ItemField::SetValue(std::string value) {
  text = std::move(value);
  assigned = true;
  if (DeridiriItemField* field = control.Get()) field->SetValue(text, false, !editable);
}

// Only the assigned state is dropped; text keeps its last value and means something only while
// assigned is true.
void StationListItemManager::ItemField::Clear() {
  assigned = false;
  if (DeridiriItemField* field = control.Get()) field->Clear();
}

void StationListItemManager::SwitchField::Set(bool value) {
  on = value;
  // A switch already in the right position is not touched.
  if (Screens::ToggleSlider* toggle = control.Get(); toggle && toggle->IsEnabled() != value) toggle->SetEnabled(value);
}

// Null when the screen is gone or its stations organizer is of another type, so callers test the
// answer.
StationOrganizer* StationListItemManager::Stations() const {
  const DeridiriManager* screen = deridiriManager.Get();
  return screen ? dynamic_cast<StationOrganizer*>(screen->Organizer(DeridiriManager::DeridiriScreenType::Stations))
                : nullptr;
}

bool StationListItemManager::ListScrolling() const {
  const AbstractOrganizer* list = parentOrganizer.Get();
  return list && list->isScrolling;
}

void StationListItemManager::MarkChanged() {
  if (DeridiriManager* screen = deridiriManager.Get()) screen->dataChanged = true;
}

void StationListItemManager::RebuildMarkers(bool resetProgress) {
  DeridiriManager* screen = deridiriManager.Get();
  if (IEditorMap* m = screen ? screen->map.Get() : nullptr) m->InitStationMarkersAndFindClosestStation(resetProgress, false);
}

// Counts from one, so the first station shows 1. Without a record or a database the number is 0.
int StationListItemManager::DisplayNumber() const {
  Data::DatabaseManager* db = DatabaseOf(deridiriManager.Get());
  return stationRecord && db ? stationRecord->GetOrder(db->stations()) + 1 : 0;
}

// Builds the key from the station's id, so it stays the same when the title or order changes: with
// no database, id "42" and ".title" give "station42.title". The record must be set; AssignTitle
// and AssignNotes check it before calling.
std::string StationListItemManager::TermKey(const char* suffix) const {
  Data::DatabaseManager* db = DatabaseOf(deridiriManager.Get());
  return (db ? db->LoginTermPrefix() : std::string()) + "station" + stationRecord->stationID.Text() + suffix;
}

void StationListItemManager::SetData(std::shared_ptr<Data::StationRecord> station) {
  stationRecord = station;
  // Binding null drops the record but leaves the old texts on screen until the next fill.
  if (station) PopulateWithValues(std::move(station), false);
}

void StationListItemManager::PopulateWithValues(std::shared_ptr<Data::StationRecord> station,
                                                bool /*populateForSizeCalc*/) {
  stationRecord = std::move(station);
  if (!stationRecord) return;
  const Data::StationRecord& s = *stationRecord;
  const std::string title = TranslationOrEmpty(s.titleTerm.Text());
  // The number in the fallback is the display position, so an untitled third station reads
  // "Untitled (3)" and changes its name when it is moved.
  SetText(titleText, title.empty() ? "Untitled (" + std::to_string(DisplayNumber()) + ")" : title);
  isARToggle.Set(s.isARStation);
  // These controls belong to the detail editor; a row gets only the title, AR switch, order,
  // distance and whatever FillFurtherFields adds.
  if (isDetailView) {
    isPinnedToggle.Set(s.isPinned);
    enableMultiUserToggle.Set(s.useMultiUser);
    cloudAnchorsToggle.Set(s.useCloudAnchors);
    if (IsBlank(s.fromDateTime.Text())) dateFromField.Clear();
    else dateFromField.SetValue(s.fromDateTime.Text());
    if (IsBlank(s.toDateTime.Text())) dateToField.Clear();
    else dateToField.SetValue(s.toDateTime.Text());
    progressField.SetValue(std::to_string(s.numberOfStationsToUnlock));
    SetText(idText, s.stationID.Text());
    // The no-AR text applies only to stations without AR, so the whole field is hidden for the
    // others and its value is not filled.
    if (DeridiriItemField* notes = notesItemField.control.Get()) notes->GetNode().SetActive(!s.isARStation);
    if (!s.isARStation) {
      const std::string notes = TranslationOrEmpty(s.noARTextTerm.Text());
      if (IsBlank(notes)) notesItemField.Clear();
      else notesItemField.SetValue(notes);
    }
  }
  SetText(stationOrder, std::to_string(DisplayNumber()));
  SetDistanceText();
  FillFurtherFields();
  if (isDetailView) {
    // Exactly one of the two grids is active: scenes for an AR station, media for another.
    if (DeridiriDynamicGridLayout* grid = deridiriStationSceneParent.Get()) grid->GetNode().SetActive(s.isARStation);
    if (DeridiriDynamicGridLayout* grid = deridiriMediaObjectParent.Get()) grid->GetNode().SetActive(!s.isARStation);
    if (auto* calibration = GetNode().GetComponent<StationCalibrationEditor>()) calibration->FillCalibrationSection();
    BuildCards();
    auto weak = Weak<StationListItemManager>();
    // The callback waits one frame after BuildCards. It looks the editor up again through the weak
    // pointer, so nothing is called on an editor that has gone.
    cardsBuilt_ = GetWorld().GetScheduler().NextFrame(
        [weak] {
          if (StationListItemManager* self = weak.Get(); self && self->onFinishedCreatingSceneCards)
            self->onFinishedCreatingSceneCards();
        },
        Anchor().Flag());
  } else {
    Refresh(true);
  }
  // Listeners hear of the fill before onFinishedInitializing runs, and both come before the card
  // callback, which waits for the next frame.
  if (isDetailView) OnDetailFilled.Raise();
  if (onFinishedInitializing) onFinishedInitializing();
}

void StationListItemManager::RefreshCellView() {
  PopulateWithValues(stationRecord, false);
  // Edits made in the detail editor must show in the rows as well. The test also keeps a row's own
  // refresh from starting a refresh of the whole list.
  if (isDetailView)
    if (StationOrganizer* list = Stations()) list->RefreshActiveCellViews();
}

void StationListItemManager::OnRowTapped() {
  if (ListScrolling()) return;
  OpenDetailView();
}

void StationListItemManager::OpenDetailView() {
  StationOrganizer* list = Stations();
  // Only one detail editor is open at a time; while one is, further requests are dropped.
  if (!list || list->openedListItemDetailView.Get() || !stationRecord) return;
  list->OpenDetailViewForStation(stationRecord);
}

void StationListItemManager::CloseDetailView() {
  if (!isDetailView) return;
  if (StationOrganizer* list = Stations()) list->CloseDetailView();
}

// The popup starts with the current translation and passes the entered text to AssignTitle if this
// editor still exists by then.
void StationListItemManager::OnTitleTapped() {
  if (ListScrolling() || !stationRecord) return;
  DeridiriManager* screen = deridiriManager.Get();
  General::IPopupWindow* window = screen ? screen->popup.Get() : nullptr;
  if (!window) return;
  auto weak = Weak<StationListItemManager>();
  AskWithCancel(*window, "Popup.StationTitle", General::PromptButton(
      "Button.OK",
      [weak](const std::string& text) {
        if (StationListItemManager* self = weak.Get()) self->AssignTitle(text);
      },
      TranslationOrEmpty(stationRecord->titleTerm.Text()), 100.0f));
}

void StationListItemManager::AssignTitle(const std::string& title) {
  if (!stationRecord) return;
  Data::StationRecord& s = *stationRecord;
  // A station without a title term gets one on its first edit, and the text is then stored under
  // that term, not in the record itself.
  if (IsBlank(s.titleTerm.Text())) s.titleTerm = TermKey(".title");
  std::string text = title;
  // Blank input keeps the existing title. If there is none either, no term data is written and the
  // fill shows the "Untitled" form.
  if (IsBlank(text)) text = TranslationOrEmpty(s.titleTerm.Text());
  if (!IsBlank(text)) UpdateTermData(s.titleTerm.Text(), text);
  MarkChanged();
  RefreshCellView();
  RebuildMarkers(false);
}

// The index counts from zero and is the place the station has after the move. With A, B, C, D,
// moving A to 2 first leaves B, C, D and then gives B, C, A, D.
void StationListItemManager::AssignOrder(int index) {
  Data::DatabaseManager* db = DatabaseOf(deridiriManager.Get());
  if (!db || !stationRecord) return;
  auto& stations = db->stations();
  if (index < 0 || index >= static_cast<int>(stations.size())) return;
  const int from = stationRecord->GetOrder(stations);
  if (from < 0) return;
  // The shared pointer is copied before the erase, so the record outlives its removal from the
  // list and can be put back.
  std::shared_ptr<Data::StationRecord> moved = stations[static_cast<std::size_t>(from)];
  stations.erase(stations.begin() + from);
  // After the erase the list is one shorter, so the highest allowed index equals its size and the
  // insert appends.
  stations.insert(stations.begin() + index, moved);
  MarkChanged();
  RefreshCellView();
}

void StationListItemManager::AssignNotes(const std::string& noARText) {
  if (!stationRecord) return;
  Data::StationRecord& s = *stationRecord;
  if (IsBlank(s.noARTextTerm.Text())) s.noARTextTerm = TermKey(".noARText");
  std::string text = noARText;
  // As with the title, blank input falls back to the text already stored under the term.
  if (IsBlank(text)) text = TranslationOrEmpty(s.noARTextTerm.Text());
  if (!IsBlank(text)) UpdateTermData(s.noARTextTerm.Text(), text);
  MarkChanged();
  notesItemField.SetValue(text);
  RefreshCellView();
}

void StationListItemManager::AssignDateFrom(const EditorDate& date) {
  if (!stationRecord) return;
  Data::StationRecord& s = *stationRecord;
  const std::optional<EditorDate> to = ParseStoredDate(s.toDateTime.Text());
  // A start after the end is refused, and the stored start is emptied rather than kept; equal
  // dates pass. If the end is missing or cannot be parsed, there is nothing to compare with and
  // the date is taken.
  if (to && date > *to) {
    dateFromField.Clear();
    s.fromDateTime = "";
    s.dateTime = "";
  } else {
    s.fromDateTime = FormatStoredDate(date);
    // dateTime mirrors fromDateTime, here and wherever the start is emptied, so the two must be
    // changed together.
    s.dateTime = s.fromDateTime;
    dateFromField.SetValue(s.fromDateTime.Text());
    RefreshCellView();
  }
  MarkChanged();
  RebuildMarkers(false);
}

void StationListItemManager::AssignDateTo(const EditorDate& date) {
  if (!stationRecord) return;
  Data::StationRecord& s = *stationRecord;
  const std::optional<EditorDate> from = ParseStoredDate(s.fromDateTime.Text());
  // Mirrors AssignDateFrom: an end before the start empties the stored end, and dateTime is not
  // involved.
  if (from && date < *from) {
    dateToField.Clear();
    s.toDateTime = "";
  } else {
    s.toDateTime = FormatStoredDate(date);
    dateToField.SetValue(s.toDateTime.Text());
    RefreshCellView();
  }
  MarkChanged();
  RebuildMarkers(false);
}

void StationListItemManager::ClearDateFrom() {
  if (!stationRecord || ListScrolling()) return;
  stationRecord->fromDateTime = "";
  // Emptied along with the start date that it mirrors.
  stationRecord->dateTime = "";
  dateFromField.Clear();
  MarkChanged();
  RebuildMarkers(false);
}

void StationListItemManager::ClearDateTo() {
  if (!stationRecord || ListScrolling()) return;
  stationRecord->toDateTime = "";
  dateToField.Clear();
  MarkChanged();
  RebuildMarkers(false);
}

void StationListItemManager::AssignProgress(int progress) {
  if (!stationRecord) return;
  stationRecord->numberOfStationsToUnlock = progress;
  MarkChanged();
  progressField.SetValue(std::to_string(progress));
  RefreshCellView();
}

void StationListItemManager::ClearProgress() {
  if (!stationRecord || ListScrolling()) return;
  // The record goes back to 1 while the field shows no value. There is no refill here because it
  // would write "1" into the field again.
  progressField.Clear();
  stationRecord->numberOfStationsToUnlock = 1;
  MarkChanged();
}

void StationListItemManager::OnToggleAR(bool state) {
  if (!stationRecord) return;
  stationRecord->isARStation = state;
  // The flag is already changed at this point, so the list and the markers are rebuilt with the
  // new kind of station. The refill at the end swaps the scene and media grids and the notes field
  // in the detail editor.
  RefreshListKeepingPosition();
  RebuildMarkers(true);
  MarkChanged();
  if (isDetailView) RefreshCellView();
}

void StationListItemManager::OnTogglePinned(bool state) {
  if (!stationRecord) return;
  stationRecord->isPinned = state;
  MarkChanged();
}

void StationListItemManager::OnToggleMultiUser(bool state) {
  if (!stationRecord) return;
  stationRecord->useMultiUser = state;
  MarkChanged();
}

void StationListItemManager::SetDistanceText() {
  if (!stationRecord) return;
  // Selecting FreePlacement in the calibration section sets this flag, and such a station shows no
  // distance.
  if (stationRecord->isHomeStation) {
    SetText(distanceText, "Unavailable");
    return;
  }
  const DeridiriManager* screen = deridiriManager.Get();
  const IEditorLocation* where = screen ? screen->location.Get() : nullptr;
  const Data::GeoLocation user = where ? where->GetCurrentLocation() : Data::GeoLocation{};
  const double metres = Location::CurrentLocationManager::GeoDistance(user.latitude, user.longitude,
                                                                      stationRecord->latitude, stationRecord->longitude);
  SetText(distanceText, Location::CurrentLocationManager::FormatDistance(static_cast<float>(metres)));
}

void StationListItemManager::PlaceOnMap() {
  DeridiriManager* screen = deridiriManager.Get();
  if (!screen || !stationRecord || ListScrolling()) return;
  // The record and the role are copied to locals before the detail view closes, because the
  // callback runs later and must not depend on this editor.
  std::shared_ptr<Data::StationRecord> station = stationRecord;
  const bool wasDetail = isDetailView;
  CloseDetailView();
  auto weakScreen = screen->Weak<DeridiriManager>();
  screen->EnableStationPlacementMode(DeridiriManager::PlacementMode::ExistingStation, station,
                                     [weakScreen, station, wasDetail] {
                                       DeridiriManager* s = weakScreen.Get();
                                       auto* list = s ? dynamic_cast<StationOrganizer*>(s->Organizer(
                                                            DeridiriManager::DeridiriScreenType::Stations))
                                                      : nullptr;
                                       // The detail view is opened again only if the placement
                                       // began there; starting from a row leads back to the plain
                                       // list.
                                       if (wasDetail && list) list->OpenDetailViewForStation(station);
                                     });
}

// Goes through the same Assign methods as the popups, so their fallbacks and date rules apply here
// too. Input that cannot be parsed is answered before the record is touched.
std::optional<std::string> StationListItemManager::TypeIntoField(const std::string& field, const std::string& text) {
  if (!stationRecord) return "the editor shows no station";
  if (field == "title") {
    AssignTitle(text);
  } else if (field == "notes") {
    if (stationRecord->isARStation) return "an AR station has no no-AR text";
    AssignNotes(text);
  } else if (field == "order" || field == "progress") {
    const std::optional<int> n = WholeNumber(text);
    if (!n) return "\"" + text + "\" is not a whole number";
    // People count from one and AssignOrder from zero, so "3" becomes index 2. Progress is passed
    // on unchanged.
    if (field == "order") AssignOrder(*n - 1);
    else AssignProgress(*n);
  } else if (field == "from" || field == "to") {
    const std::optional<EditorDate> date = ParseStoredDate(text);
    if (!date) return "\"" + text + "\" is not a date in the form yyyy/MM/dd";
    if (field == "from") AssignDateFrom(*date);
    else AssignDateTo(*date);
  } else {
    return "no field \"" + field + "\"; the fields are title, notes, order, progress, from, to";
  }
  return std::nullopt;
}

}  // namespace Mirvel::Editor
