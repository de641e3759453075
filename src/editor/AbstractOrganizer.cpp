/*
 * Takes a list page from a request for fresh data to visible rows. Show and ForceRefreshOrganizer
 * ask the sources to reload their file lists, and the reply starts RefreshItemList, which empties
 * the old entries and calls InitItemList. That build must end in FinishBuild, which filters,
 * clears isLoading and raises OnInitializedItemList; one-shot listeners on this event mark the
 * list as built and scroll to the active record. Deferred callbacks hold weak handles and check
 * them, since the organizer or a cell may be gone when they run.
 */
#include "editor/AbstractOrganizer.h"

#include <algorithm>

#include "data/DatabaseManager.h"
#include "data/UploadDownloadManager.h"
#include "editor/DeridiriItem.h"
#include "editor/EditorCollaborators.h"
#include "editor/DeridiriManager.h"
#include "editor/OneShot.h"
#include "editor/RecyclingListView.h"
#include "engine/Dropdown.h"
#include "engine/InputField.h"
#include "engine/Node.h"
#include "engine/World.h"

namespace Mirvel::Editor {

bool AbstractOrganizer::IsOpen() const {
  const DeridiriManager* screen = deridiriManager.Get();
  return screen && screen->CurrentOrganizer() == this;
}

void AbstractOrganizer::FollowDrags() {
  RecyclingListView* list = scrollList.Get();
  if (!list || followsDrags_) return;
  // Show calls this each time, and without the flag every call would add another pair of
  // listeners. It is set only once a list exists, so a later Show can still subscribe.
  followsDrags_ = true;
  auto weak = Weak<AbstractOrganizer>();
  Listen(list->OnDragBegan, [weak] {
    if (AbstractOrganizer* self = weak.Get()) self->OnBeginDrag();
  });
  Listen(list->OnDragEnded, [weak] {
    if (AbstractOrganizer* self = weak.Get()) self->OnEndDrag();
  });
}

void AbstractOrganizer::Show(bool /*selectScrollerPage*/) {
  FollowDrags();
  if (DeridiriManager* screen = deridiriManager.Get()) {
    // The spinner belongs to the screen, not to the page, so it is set to this list's own state
    // when the page comes up.
    screen->ShowLoadingSpinner(isLoading);
    if (Data::DatabaseManager* db = screen->databaseManager ? screen->databaseManager() : nullptr) {
      // The previous subscription goes first, so that repeated Shows do not pile up refreshes for
      // one database change.
      databaseChanged_.Remove();
      auto weak = Weak<AbstractOrganizer>();
      databaseChanged_ = db->OnDatabaseChanged.Subscribe([weak] {
        if (AbstractOrganizer* self = weak.Get()) self->ForceRefreshOrganizer();
      });
    }
  }
  if (!isInitialized || isDirty) {
    auto weak = Weak<AbstractOrganizer>();
    SubscribeOnce(OnInitializedItemList, [weak] {
      if (AbstractOrganizer* self = weak.Get()) self->ScrollToCurrentlyActive();
    });
    // The build lists what the sources hold now, not what they held when first asked.
    Data::UploadDownloadManager::ReloadFileList(
        [weak] {
          // Not forced: if the node is inactive when the reply comes, nothing is built, the list
          // stays stale and the next Show asks again.
          if (AbstractOrganizer* self = weak.Get()) self->RefreshItemList(false);
        },
        Anchor().Flag());
    return;
  }
  if (RecyclingListView* list = scrollList.Get()) list->ReloadData(0.0f);
  // No build ran on this path, but whoever waits for the list to be ready still gets the event.
  OnInitializedItemList.Raise();
}

void AbstractOrganizer::RefreshItemList(bool force) {
  if ((!GetNode().ActiveInHierarchy() && !force) || isLoading) return;
  isLoading = true;
  if (DeridiriManager* screen = deridiriManager.Get()) screen->ShowLoadingSpinner(true);
  // Emptying instead of resetting keeps the lists present; only a page that was never built has
  // none, and FilteredList then returns nullptr.
  if (_dataUnfiltered) _dataUnfiltered->clear();
  if (_dataFiltered) _dataFiltered->clear();
  auto weak = Weak<AbstractOrganizer>();
  // Must be subscribed before InitItemList, because the base build finishes and raises the event
  // inside that call.
  SubscribeOnce(OnInitializedItemList, [weak] {
    if (AbstractOrganizer* self = weak.Get()) {
      self->isInitialized = true;
      self->isDirty = false;
    }
  });
  InitItemList();
}

void AbstractOrganizer::InitItemList() {
  // Both lists must exist before FinishBuild, as RefreshFilters returns at once when either is
  // absent.
  _dataUnfiltered.emplace();
  _dataFiltered.emplace();
  FinishBuild();
}

void AbstractOrganizer::FinishBuild(bool sortByName) {
  // The source is set before RefreshFilters, which may already reload the list from it.
  if (RecyclingListView* list = scrollList.Get()) list->SetDataSource(Weak<AbstractOrganizer>());
  RefreshFilters(false);
  if (sortByName) {
    // Sorting has to follow the filtering, which refills the list in unfiltered order. The reload
    // made there showed that order, so an open page is reloaded again.
    SortListByName();
    if (IsOpen())
      if (RecyclingListView* list = scrollList.Get()) list->ReloadData(0.0f);
  }
  // Only the open page may hide the shared spinner; a build ending in the background would
  // otherwise hide that of the page on screen.
  if (IsOpen()) HideLoadingSpinner();
  // Cleared before the event, so that a listener can start another build; RefreshItemList refuses
  // while this is true.
  isLoading = false;
  OnInitializedItemList.Raise();
}

void AbstractOrganizer::HideLoadingSpinner() {
  if (DeridiriManager* screen = deridiriManager.Get()) screen->ShowLoadingSpinner(false);
  isLoading = false;
}

std::string AbstractOrganizer::FilterText() const {
  const DeridiriManager* screen = deridiriManager.Get();
  const Engine::InputField* input = screen ? screen->filterField.Get() : nullptr;
  return input ? input->GetText() : std::string();
}

void AbstractOrganizer::RefreshFilters(bool forceReload) {
  if (!_dataUnfiltered || !_dataFiltered) return;
  const Engine::Dropdown* dropdown = filterListTypeDropdown.Get();
  const int type = dropdown ? dropdown->Value() : 0;
  const std::string text = FilterText();
  // Always starts from the unfiltered list, so loosening the filter brings entries back. The
  // entries are copies, which makes a height stored by SetCellHeight last only until the next
  // filtering.
  _dataFiltered->clear();
  for (const OrganizerListEntry& entry : *_dataUnfiltered)
    if (FilterByTypePredicate(entry, type) && FilterByStringPredicate(entry, text)) _dataFiltered->push_back(entry);
  if (IsOpen() || forceReload)
    if (RecyclingListView* list = scrollList.Get()) list->ReloadData(0.0f);
  CheckForScrollbarFix();
}

void AbstractOrganizer::CheckForScrollbarFix() {
  RecyclingListView* list = scrollList.Get();
  if (!list || !_dataFiltered) return;
  float end = 0.0f;
  // 2000 cells of height 120 end at 240000 and get a scrollbar when needed; 2100 of them end at
  // 252000 and get none. A negative height counts as 0.
  for (const OrganizerListEntry& entry : *_dataFiltered) end += std::max(0.0f, entry.cellHeight);
  _showScrollbar = end < kScrollbarLimit;
  list->scrollbarVisibility =
      _showScrollbar ? RecyclingListView::ScrollbarVisibility::WhenNeeded : RecyclingListView::ScrollbarVisibility::Never;
}

void AbstractOrganizer::SetCellHeight(int dataIndex, float height) {
  if (!_dataFiltered || dataIndex < 0 || dataIndex >= static_cast<int>(_dataFiltered->size())) return;
  (*_dataFiltered)[static_cast<std::size_t>(dataIndex)].cellHeight = height;
}

void AbstractOrganizer::ForceRefreshOrganizer() {
  // Marked before the checks: a page that is closed or not current does no work now, and its next
  // Show finds the mark and rebuilds.
  isDirty = true;
  const DeridiriManager* screen = deridiriManager.Get();
  if (!screen || !screen->isOpen || !isInitialized || !IsOpen()) return;
  auto weak = Weak<AbstractOrganizer>();
  Data::UploadDownloadManager::ReloadFileList(
      [weak] {
        if (AbstractOrganizer* self = weak.Get()) self->RefreshItemList(false);
      },
      Anchor().Flag());
}

void AbstractOrganizer::ScrollToCurrentlyActive() {
  scrollToCurrentlyActive = false;
  const DeridiriManager* screen = deridiriManager.Get();
  const IEditorAR* ar = screen ? screen->arCalibration.Get() : nullptr;
  if (!ar || !ar->IsAREnabled()) return;
  auto weak = Weak<AbstractOrganizer>();
  scrollToCurrent_ = GetWorld().GetScheduler().After(
      0.25,
      [weak] {
        AbstractOrganizer* self = weak.Get();
        if (!self) return;
        self->ScrollToCurrentRecord();
        if (RecyclingListView* list = self->scrollList.Get()) self->lastScrollPosition = list->ScrollPosition();
      },
      Anchor().Flag());
}

template <class Key>
void AbstractOrganizer::SortListWithPredicate(Key key) {
  if (!_dataFiltered || listSortedBy == SortKeyOrder::Unsorted) return;
  const bool ascending = listSortedBy == SortKeyOrder::Ascending;
  std::stable_sort(_dataFiltered->begin(), _dataFiltered->end(),
                   [&](const OrganizerListEntry& a, const OrganizerListEntry& b) {
                     // Descending swaps the operands instead of negating the result. Equal keys
                     // then compare false both ways, as stable_sort requires, and keep their
                     // order.
                     return ascending ? key(a) < key(b) : key(b) < key(a);
                   });
}

// Reorders the filtered entries only; visible cells follow at the next reload, which FinishBuild
// does itself for the open page.
void AbstractOrganizer::SortListByName() {
  SortListWithPredicate([this](const OrganizerListEntry& e) { return SortByNamePredicate(e); });
}

void AbstractOrganizer::SortListByDistance() {
  SortListWithPredicate([this](const OrganizerListEntry& e) { return SortByDistancePredicate(e); });
}

void AbstractOrganizer::SortListByOrder() {
  SortListWithPredicate([this](const OrganizerListEntry& e) { return SortByOrderPredicate(e); });
}

void AbstractOrganizer::ScrollToTop() {
  RecyclingListView* list = scrollList.Get();
  if (!list) return;
  Engine::TweenManager& tweens = GetWorld().Tweens();
  // Ends a tween still running from an earlier call, so that two of them do not move the list at
  // once.
  tweens.Kill(scrollToTop_);
  auto weakList = list->Weak<RecyclingListView>();
  scrollToTop_ = tweens
                     .Float(list->ScrollPosition(), 0.0f, 0.25,
                            [weakList](float position) {
                              if (RecyclingListView* l = weakList.Get()) l->SetScrollPosition(position);
                            })
                     .SetTarget(list->Anchor().Flag())
                     .Handle();
}

void AbstractOrganizer::JumpToDataIndex(int index) {
  RecyclingListView* list = scrollList.Get();
  if (!list) return;
  list->SetScrollPosition(list->PositionOfDataIndex(index));
  lastScrollPosition = list->ScrollPosition();
}

// Leaves lastScrollPosition as it is, unlike JumpToDataIndex and the end of a drag, which record
// where the list came to rest.
void AbstractOrganizer::SetScrollPosition(float position) {
  if (RecyclingListView* list = scrollList.Get()) list->SetScrollPosition(position);
}

void AbstractOrganizer::RefreshActiveCellViews() {
  if (RecyclingListView* list = scrollList.Get()) list->RefreshActiveCellViews();
}

const std::vector<OrganizerListEntry>* AbstractOrganizer::FilteredList() const {
  return _dataFiltered ? &*_dataFiltered : nullptr;
}

int AbstractOrganizer::CellCount() const {
  const std::vector<OrganizerListEntry>* list = FilteredList();
  return list ? static_cast<int>(list->size()) : 0;
}

void AbstractOrganizer::OnBeginDrag() { isScrolling = true; }

void AbstractOrganizer::OnEndDrag() {
  isScrolling = false;
  if (RecyclingListView* list = scrollList.Get()) lastScrollPosition = list->ScrollPosition();
}

float AbstractOrganizer::GetCellViewSize(int dataIndex) const {
  const std::vector<OrganizerListEntry>* list = FilteredList();
  if (!list || dataIndex < 0 || dataIndex >= static_cast<int>(list->size())) return 0.0f;
  return (*list)[static_cast<std::size_t>(dataIndex)].cellHeight;
}

DeridiriItem* AbstractOrganizer::GetCellView(RecyclingListView& view, int dataIndex, int /*cellIndex*/) {
  DeridiriItem* cell = view.TakeCell();
  // For an index outside the list the cell is handed back without being bound or filled.
  if (!cell || dataIndex < 0 || dataIndex >= CellCount()) return cell;
  // Bound right away, although the fill comes later: the deferred call compares this index to tell
  // whether the cell still shows the same row.
  cell->dataIndex = dataIndex;
  cell->parentOrganizer = Weak<AbstractOrganizer>();
  cell->deridiriManager = deridiriManager;
  auto weakSelf = Weak<AbstractOrganizer>();
  auto weakCell = cell->Weak<DeridiriItem>();
  (void)GetWorld().GetScheduler().After(0.0, [weakSelf, weakCell, dataIndex] {
    AbstractOrganizer* self = weakSelf.Get();
    DeridiriItem* target = weakCell.Get();
    // The cell may have been recycled for another row since: fill only the row it shows now.
    if (!self || !target || target->dataIndex != dataIndex || dataIndex >= self->CellCount()) return;
    // The entry is looked up now instead of being captured earlier, so after a new filtering the
    // cell gets what stands at its index at this moment.
    self->FillCell(*target, (*self->_dataFiltered)[static_cast<std::size_t>(dataIndex)]);
  });
  return cell;
}

}  // namespace Mirvel::Editor
