/*
 * Turns the database's stations into list entries and answers what a generic list needs to know
 * about them: sort keys, search matches and cell contents. InitItemList builds the entries and
 * FinishBuild completes the list. Beside the rows there is one detail editor that is reused:
 * opening hands it a station, closing merely hides it. Order comes from a station's place in the
 * database list, zero-based inside and one higher where the user sees it.
 */
#include "editor/StationOrganizer.h"

#include "data/DatabaseManager.h"
#include "data/StationRecord.h"
#include "editor/DeridiriManager.h"
#include "editor/EditorCollaborators.h"
#include "editor/EditorText.h"
#include "editor/RecyclingListView.h"
#include "editor/StationListItemManager.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "location/ContentManager.h"
#include "location/CurrentLocationManager.h"
#include "platform/localization/LocalizationManager.h"

namespace Mirvel::Editor {

// Null when the screen is gone or has no database getter set, so each caller has to test the
// result.
Data::DatabaseManager* StationOrganizer::Database() const {
  const DeridiriManager* screen = deridiriManager.Get();
  return screen && screen->databaseManager ? screen->databaseManager() : nullptr;
}

// emplace discards the entries of an earlier build, so a repeated call does not double them.
// Distances are computed once here and do not follow the user afterwards; without a location
// service they are measured from a default GeoLocation.
void StationOrganizer::InitItemList() {
  _dataUnfiltered.emplace();
  _dataFiltered.emplace();
  if (RecyclingListView* list = scrollList.Get()) {
    list->lookAheadBefore = kLookAhead;
    list->lookAheadAfter = kLookAhead;
  }
  const DeridiriManager* screen = deridiriManager.Get();
  const IEditorLocation* where = screen ? screen->location.Get() : nullptr;
  const Data::GeoLocation user = where ? where->GetCurrentLocation() : Data::GeoLocation{};
  if (Data::DatabaseManager* db = Database())
    for (const auto& station : db->stations()) {
      if (!station) continue;
      OrganizerListEntry entry;
      entry.station = station;
      entry.distance = Location::CurrentLocationManager::GeoDistance(user.latitude, user.longitude, station->latitude,
                                                                     station->longitude);
      entry.cellHeight = kCellHeight;
      _dataUnfiltered->push_back(std::move(entry));
    }
  FinishBuild();
}

// A title with no translation is sorted by its term, so it still has a key; an entry without a
// station sorts as empty text.
std::string StationOrganizer::SortByNamePredicate(const OrganizerListEntry& entry) const {
  if (!entry.station) return {};
  const std::string& term = entry.station->titleTerm.Text();
  return Platform::Localization::LocalizationManager::Of(GetWorld()).GetTranslationOrTerm(term);
}

// The key is the station's index in the database list, found by a linear search for each entry. A
// station that is not found, or a missing database, gives -1 and so sorts below index 0.
int StationOrganizer::SortByOrderPredicate(const OrganizerListEntry& entry) const {
  Data::DatabaseManager* db = Database();
  if (!db || !entry.station) return -1;
  const auto& stations = db->stations();
  for (std::size_t i = 0; i < stations.size(); ++i)
    if (entry.station->Equals(stations[i].get())) return static_cast<int>(i);
  return -1;
}

bool StationOrganizer::FilterByStringPredicate(const OrganizerListEntry& entry, const std::string& filter) const {
  if (filter.empty()) return true;
  if (!entry.station) return false;
  const auto& terms = Platform::Localization::LocalizationManager::Of(GetWorld());
  std::string title = entry.station->titleTerm.empty() ? std::string()
                                                       : terms.GetTranslationOrEmpty(entry.station->titleTerm.Text());
  if (IsBlank(title)) title = "Untitled";
  if (ContainsIgnoreCase(title, filter)) return true;
  Data::DatabaseManager* db = Database();
  // The number must match in full: a station of order 2 is found by "3", while "1" does not bring
  // up number 10 unless its title contains a 1.
  return db && filter == std::to_string(entry.station->GetOrder(db->stations()) + 1);
}

void StationOrganizer::FillCell(DeridiriItem& cell, const OrganizerListEntry& entry) {
  if (auto* row = dynamic_cast<StationListItemManager*>(&cell)) row->SetData(entry.station);
}

std::string StationOrganizer::DisplayTitle(const Data::StationRecord& station) const {
  const std::string title = station.titleTerm.empty()
                                ? std::string()
                                : Platform::Localization::LocalizationManager::Of(GetWorld()).GetTranslationOrEmpty(
                                      station.titleTerm.Text());
  if (!title.empty()) return title;
  Data::DatabaseManager* db = Database();
  // An untitled station of order 4 reads "Untitled (5)". Without a database the order counts as 0,
  // which gives "Untitled (1)".
  return "Untitled (" + std::to_string((db ? station.GetOrder(db->stations()) : 0) + 1) + ")";
}

void StationOrganizer::OpenDetailViewForStation(std::shared_ptr<Data::StationRecord> stationRecord) {
  StationListItemManager* editor = detailEditor.Get();
  if (!editor || !stationRecord) return;
  // Mode, parent and screen are set before PopulateWithValues, because the fields it fills depend
  // on them. openedListItemDetailView is also set by then, and OpenPicker reads it right after
  // this call.
  editor->isDetailView = true;
  editor->parentOrganizer = Weak<AbstractOrganizer>();
  editor->deridiriManager = deridiriManager;
  openedListItemDetailView = detailEditor;
  editor->GetNode().SetActive(true);
  editor->PopulateWithValues(stationRecord, false);
}

void StationOrganizer::CloseDetailView() {
  if (StationListItemManager* editor = detailEditor.Get()) editor->GetNode().SetActive(false);
  openedListItemDetailView.Reset();
}

// The search runs over the filtered list, since the view's data indices refer to that one. A
// station the filter has removed gives null.
StationListItemManager* StationOrganizer::GetActiveCellForStation(const Data::StationRecord& stationRecord) const {
  const RecyclingListView* list = scrollList.Get();
  const std::vector<OrganizerListEntry>* entries = FilteredList();
  if (!list || !entries) return nullptr;
  for (std::size_t i = 0; i < entries->size(); ++i)
    if ((*entries)[i].station && (*entries)[i].station->stationID == stationRecord.stationID)
      return dynamic_cast<StationListItemManager*>(list->GetCellViewAtDataIndex(static_cast<int>(i)));
  return nullptr;
}

void StationOrganizer::ScrollToCurrentRecord() {
  DeridiriManager* screen = deridiriManager.Get();
  const Location::ContentManager* content = screen ? screen->contentManager.Get() : nullptr;
  if (content && content->currentStation) screen->ScrollToSelectedEntry(nullptr, nullptr, content->currentStation.get());
}

}  // namespace Mirvel::Editor
