// StationOrganizer: the station page's list: one entry per station of the
// tour database, in database order, with its distance from the user at
// build time; filtered by title (or the station's 1-based number) and sorted
// by name, distance or order. It opens the station detail editor.
//
// Owner: its page node. The detail editor is one node of the content screen
// shown over the list while it edits a station. Thread rules: main thread only.
#pragma once

#include <memory>
#include <string>

#include "editor/AbstractOrganizer.h"

namespace Mirvel::Data {
class DatabaseManager;
}

namespace Mirvel::Editor {

class StationListItemManager;

class StationOrganizer : public AbstractOrganizer {
 public:
  static constexpr float kCellHeight = 700.0f;
  static constexpr float kLookAhead = 1000.0f;

  // The detail editor (isDetailView), hidden while no station is edited.
  Engine::WeakPtr<StationListItemManager> detailEditor;
  // The editor this list has open; none otherwise.
  Engine::WeakPtr<StationListItemManager> openedListItemDetailView;

  // Fills the detail editor with the station and shows it.
  void OpenDetailViewForStation(std::shared_ptr<Data::StationRecord> stationRecord);
  // Hides the detail editor.
  void CloseDetailView();
  // The visible row of the station; nullptr when it has none.
  StationListItemManager* GetActiveCellForStation(const Data::StationRecord& stationRecord) const;

  // The station's title as the list shows it: its translation, or
  // "Untitled (n)" with its display number.
  std::string DisplayTitle(const Data::StationRecord& station) const;

 protected:
  void InitItemList() override;
  void ScrollToCurrentRecord() override;
  std::string SortByNamePredicate(const OrganizerListEntry& entry) const override;
  double SortByDistancePredicate(const OrganizerListEntry& entry) const override { return entry.distance; }
  int SortByOrderPredicate(const OrganizerListEntry& entry) const override;
  bool FilterByStringPredicate(const OrganizerListEntry& entry, const std::string& filter) const override;
  void FillCell(DeridiriItem& cell, const OrganizerListEntry& entry) override;

 private:
  Data::DatabaseManager* Database() const;
};

}  // namespace Mirvel::Editor
