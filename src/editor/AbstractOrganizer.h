// AbstractOrganizer: the list model behind one page of the content screen
// (stations, scenes, assets): an unfiltered and a filtered list of entries,
// a build that fills them, text and type filters, stable sorts by name,
// distance or order, and the page's recycling list, for which it is the data
// source. The base builds an empty list at once; the station, scene and
// asset lists override InitItemList, the keys and the filters.
//
// Cells are filled through a zero-delay deferred call; the call fills the
// cell only when it is still bound to the same data index, so a recycled
// cell never shows another row's record.
//
// Owner: its node, under the content screen's view node. The screen holds
// weak handles. OnInitializedItemList is raised at the end of every build
// (also of one that finds nothing); isLoading is true while a build runs.
// Thread rules: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Scheduler.h"
#include "engine/Tween.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Data {
class SceneObjectRecord;
class SceneRecord;
class StationRecord;
}  // namespace Mirvel::Data

namespace Mirvel::Engine {
class Dropdown;
class ScrollRect;
}  // namespace Mirvel::Engine

namespace Mirvel::UI {
class StackedView;
}

namespace Mirvel::Editor {

class DeridiriItem;
class DeridiriManager;
class RecyclingListView;
struct ObjectItemData;

// One cell of a list: the record it shows (one of the three), its distance
// from the user at build time and its height.
struct OrganizerListEntry {
  std::shared_ptr<Data::StationRecord> station;
  std::shared_ptr<Data::SceneRecord> scene;
  std::shared_ptr<Data::SceneObjectRecord> sceneObject;
  float cellHeight = 0.0f;
  double distance = 0.0;
  // An asset of the catalog (with its record in sceneObject).
  std::shared_ptr<ObjectItemData> asset;
};

class AbstractOrganizer : public Engine::Component {
 public:
  enum class SortKeyOrder : int { Unsorted = 0, Ascending = 1, Descending = 2 };

  // The page's recycling list; none: nothing is shown, the lists still build.
  Engine::WeakPtr<RecyclingListView> scrollList;
  SortKeyOrder listSortedBy = SortKeyOrder::Ascending;
  // Set while the user drags the list; taps of its cells do nothing then.
  bool isScrolling = false;
  bool isPoppedOut = false;
  // The content screen this list belongs to; set by the scene builder.
  Engine::WeakPtr<DeridiriManager> deridiriManager;
  // The type filter (only the asset page has one).
  Engine::WeakPtr<Engine::Dropdown> filterListTypeDropdown;
  // The navigation stack of the detail editor this list has open; none when
  // no editor is open.
  Engine::WeakPtr<UI::StackedView> openedDetailStackedView;

  bool isDirty = false;
  bool isLoading = false;
  bool isInitialized = false;
  bool scrollToCurrentlyActive = true;
  float lastScrollPosition = 0.0f;
  std::string lastFilterString;

  // Raised at the end of every build.
  Engine::Event<> OnInitializedItemList;

  // The content screen has a current page and it is this list's.
  bool IsOpen() const;

  // Shows this list's page: with selectScrollerPage the page menu selects it;
  // the list is built when stale or never built (after the content sources
  // reloaded their file lists), else shown as it is.
  virtual void Show(bool selectScrollerPage);
  // Starts a build; refused (nothing happens) while one runs, or while the
  // node is inactive unless `force`.
  virtual void RefreshItemList(bool force);
  // Filters the unfiltered list again with the current filter text and type.
  virtual void RefreshFilters(bool forceReload);
  virtual void SortListByName();
  virtual void SortListByDistance();
  virtual void SortListByOrder();
  // Tweens the list to its top over 0.25 s.
  virtual void ScrollToTop();
  // While AR is on, scrolls (0.25 s later) to the current station or scene
  // and keeps that place; clears scrollToCurrentlyActive in any case.
  virtual void ScrollToCurrentlyActive();
  // Marks the list stale and, when it is the open, built page, reloads the
  // sources' file lists and rebuilds. Follows the tour database's changes
  // from the first Show on.
  void ForceRefreshOrganizer();
  // No scrollbar for a list that ends at kScrollbarLimit or beyond (the
  // scroll view cannot place one on it); otherwise one when needed.
  void CheckForScrollbarFix();
  static constexpr float kScrollbarLimit = 250000.0f;
  bool _showScrollbar = true;
  // A cell measured itself: the entry at `dataIndex` takes its height.
  void SetCellHeight(int dataIndex, float height);
  // Ends a running build without its completion event.
  virtual void StopLoading() { isLoading = false; }
  // Jumps at once to the entry at `index` of the filtered list.
  virtual void JumpToDataIndex(int index);
  // Moves the list to a stored scroll position.
  virtual void SetScrollPosition(float position);
  // Refreshes the visible cells from their records.
  virtual void RefreshActiveCellViews();
  // The asset list lets go of the scene-object records it holds.
  virtual void ClearSceneObjectReferences() {}
  // Another page was shown, or the content screen began to close.
  virtual void OnPageHidden() {}
  // The list's scroll view; none when it has none.
  virtual Engine::ScrollRect* ListScrollRect() const { return nullptr; }
  // The entries as shown; none before the first build.
  virtual const std::vector<OrganizerListEntry>* FilteredList() const;

  // The number of cells shown now (0 before the first build).
  int CellCount() const;

  // The user begins and ends a drag on the list.
  void OnBeginDrag();
  void OnEndDrag();

  // Data source of the recycling list.
  int GetNumberOfCells() const { return CellCount(); }
  float GetCellViewSize(int dataIndex) const;
  // Takes a cell from the list and schedules its fill with the entry at
  // `dataIndex`; nullptr when the list has no cell to give.
  DeridiriItem* GetCellView(RecyclingListView& view, int dataIndex, int cellIndex);

 protected:
  // Fills the lists and ends with FinishBuild; the base builds nothing.
  virtual void InitItemList();
  virtual std::string SortByNamePredicate(const OrganizerListEntry&) const { return {}; }
  virtual double SortByDistancePredicate(const OrganizerListEntry&) const { return 0.0; }
  virtual int SortByOrderPredicate(const OrganizerListEntry&) const { return 0; }
  virtual bool FilterByStringPredicate(const OrganizerListEntry&, const std::string& /*filter*/) const { return true; }
  virtual bool FilterByTypePredicate(const OrganizerListEntry&, int /*filterType*/) const { return true; }
  // Hands the entry to a cell bound to it.
  virtual void FillCell(DeridiriItem& /*cell*/, const OrganizerListEntry& /*entry*/) {}
  // Scrolls to the current station or scene; the base has none.
  virtual void ScrollToCurrentRecord() {}

  // The common end of a build: filters (then sorts by name when asked),
  // reloads when current, raises the event.
  void FinishBuild(bool sortByName = false);
  void HideLoadingSpinner();
  std::string FilterText() const;

  std::optional<std::vector<OrganizerListEntry>> _dataUnfiltered;
  std::optional<std::vector<OrganizerListEntry>> _dataFiltered;

 private:
  template <class Key>
  void SortListWithPredicate(Key key);
  // Subscribes to the list's drag events (once).
  void FollowDrags();
  bool followsDrags_ = false;
  Engine::EventToken databaseChanged_;
  Engine::ScheduleHandle scrollToCurrent_;
  Engine::TweenHandle scrollToTop_;
};

}  // namespace Mirvel::Editor
