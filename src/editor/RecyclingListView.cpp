/*
 * Shows a long list with few cells by binding them only to rows near the viewport. ReloadData asks
 * the source for the row sizes and turns them into running offsets; Layout then recycles cells
 * that left the window, asks the source for missing ones and places them all. Recycled cells wait
 * switched off in a pool, from which TakeCell serves before it makes new ones. Cells are held
 * weakly, so each use checks that they still exist.
 */
#include "editor/RecyclingListView.h"

#include <algorithm>

#include "editor/AbstractOrganizer.h"
#include "editor/DeridiriItem.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/World.h"

namespace Mirvel::Editor {

void RecyclingListView::ReloadData(float position) {
  // Every binding goes: the rows may now be other records.
  while (!bound_.empty()) Recycle(bound_.size() - 1);
  // Holds one more entry than there are rows: sizes 100 and 50 give 0, 100, 150, and row i spans
  // entries i to i + 1. Negative sizes count as 0, so the offsets never fall, which the binary
  // search in Layout relies on.
  offsets_.assign(1, 0.0f);
  if (AbstractOrganizer* source = source_.Get()) {
    const int count = std::max(0, source->GetNumberOfCells());
    offsets_.reserve(static_cast<std::size_t>(count) + 1);
    for (int i = 0; i < count; ++i) offsets_.push_back(offsets_.back() + std::max(0.0f, source->GetCellViewSize(i)));
  }
  // The inner max keeps the upper bound from going below 0, which std::clamp requires: content of
  // 150 in a viewport of 400 gives position 0.
  position_ = std::clamp(position, 0.0f, std::max(0.0f, ContentSize() - viewportSize));
  Layout();
}

void RecyclingListView::BeginDrag() { OnDragBegan.Raise(); }
void RecyclingListView::EndDrag() { OnDragEnded.Raise(); }
void RecyclingListView::OnBeginDrag(Engine::PointerEventData&) { BeginDrag(); }
void RecyclingListView::OnDrag(Engine::PointerEventData& data) { DragTo(position_ + data.delta.y); }
void RecyclingListView::OnEndDrag(Engine::PointerEventData&) { EndDrag(); }

void RecyclingListView::SetScrollPosition(float position) {
  // The callback gets the position before clamping. That is how PullToRefresh can see a negative
  // value, while position_ itself never goes below 0.
  if (onScrolled) onScrolled(position);
  position_ = std::clamp(position, 0.0f, std::max(0.0f, ContentSize() - viewportSize));
  Layout();
}

float RecyclingListView::ContentSize() const { return offsets_.empty() ? 0.0f : offsets_.back(); }

float RecyclingListView::PositionOfDataIndex(int dataIndex) const {
  // The last offset is the end of the content and not the start of a row, so it is refused as
  // well.
  if (dataIndex < 0 || static_cast<std::size_t>(dataIndex) + 1 >= offsets_.size()) return 0.0f;
  return offsets_[static_cast<std::size_t>(dataIndex)];
}

void RecyclingListView::RecomputeCellSizes() {
  AbstractOrganizer* source = source_.Get();
  if (!source || offsets_.empty()) return;
  const std::size_t rows = offsets_.size() - 1;
  // With an unchanged row count the bindings stay and only the offsets are recomputed. A different
  // count makes the old indices meaningless, so everything is rebound.
  if (static_cast<std::size_t>(std::max(0, source->GetNumberOfCells())) != rows) {
    ReloadData(position_);
    return;
  }
  for (std::size_t i = 0; i < rows; ++i)
    offsets_[i + 1] = offsets_[i] + std::max(0.0f, source->GetCellViewSize(static_cast<int>(i)));
  Layout();
}

void RecyclingListView::ClearAll() {
  for (auto& weak : bound_)
    if (DeridiriItem* cell = weak.Get()) GetWorld().DestroyImmediate(&cell->GetNode());
  for (auto& weak : pool_)
    if (DeridiriItem* cell = weak.Get()) GetWorld().DestroyImmediate(&cell->GetNode());
  bound_.clear();
  pool_.clear();
  offsets_.assign(1, 0.0f);
}

DeridiriItem* RecyclingListView::TakeCell() {
  while (!pool_.empty()) {
    DeridiriItem* cell = pool_.back().Get();
    pool_.pop_back();
    // A pooled cell may have been destroyed meanwhile; its empty entry is dropped and the next one
    // tried.
    if (!cell) continue;
    cell->GetNode().SetActive(true);
    return cell;
  }
  if (!cellFactory) return nullptr;
  Engine::Node* container = Container();
  return container ? cellFactory(*container) : nullptr;
}

DeridiriItem* RecyclingListView::GetCellViewAtDataIndex(int dataIndex) const {
  for (const auto& weak : bound_)
    if (DeridiriItem* cell = weak.Get(); cell && cell->dataIndex == dataIndex) return cell;
  return nullptr;
}

std::vector<DeridiriItem*> RecyclingListView::ActiveCells() const {
  std::vector<DeridiriItem*> out;
  for (const auto& weak : bound_)
    if (DeridiriItem* cell = weak.Get()) out.push_back(cell);
  // bound_ is in binding order, which scrolling mixes up, so the cells are sorted by row.
  std::sort(out.begin(), out.end(), [](DeridiriItem* a, DeridiriItem* b) { return a->dataIndex < b->dataIndex; });
  return out;
}

void RecyclingListView::RefreshActiveCellViews() {
  for (DeridiriItem* cell : ActiveCells()) cell->RefreshCellView();
}

void RecyclingListView::Layout() {
  AbstractOrganizer* source = source_.Get();
  const int rows = offsets_.empty() ? 0 : static_cast<int>(offsets_.size()) - 1;
  // For rows of 1000, position 2500, a viewport of 1500 and look-ahead of 2000 on both sides, the
  // window runs from 500 to 6000 and holds rows 0 to 5. Row 6 starts exactly at 6000 and stays
  // out.
  const float from = position_ - lookAheadBefore;
  const float to = position_ + viewportSize + lookAheadAfter;
  auto inWindow = [&](int i) {
    return i >= 0 && i < rows && offsets_[static_cast<std::size_t>(i) + 1] > from &&
           offsets_[static_cast<std::size_t>(i)] < to;
  };
  // Runs backwards because Recycle erases the entry, which shifts only the entries already
  // visited.
  for (std::size_t b = bound_.size(); b-- > 0;) {
    DeridiriItem* cell = bound_[b].Get();
    if (!cell || !inWindow(cell->dataIndex)) Recycle(b);
  }
  if (!source || rows == 0) return;
  // First row that ends after `from`.
  auto first = std::upper_bound(offsets_.begin() + 1, offsets_.end(), from);
  // The search starts at the second offset, the end of row 0, hence the minus 1. If no row ends
  // after the window's start, i equals rows and the loop does not run.
  for (int i = static_cast<int>(first - offsets_.begin()) - 1; inWindow(i); ++i) {
    if (GetCellViewAtDataIndex(i)) continue;
    DeridiriItem* cell = source->GetCellView(*this, i, nextCellIndex_++);
    if (!cell) continue;
    cell->dataIndex = i;
    bound_.push_back(cell->Weak<DeridiriItem>());
  }
  // Cells with a place on the screen stand in a column from the list's top
  // edge, moved up by the scroll position, where a finger finds them.
  for (const auto& weak : bound_) {
    DeridiriItem* cell = weak.Get();
    auto* rect = cell ? cell->GetNode().GetComponent<Engine::RectTransform>() : nullptr;
    if (!rect || cell->dataIndex < 0 || cell->dataIndex >= rows) continue;
    // The offset is negated because y grows upwards: a row starting at 1000 with position 800 has
    // top 200 and is placed at y -200.
    const float top = offsets_[static_cast<std::size_t>(cell->dataIndex)] - position_;
    rect->SetGeometry({0.5f, 1.0f}, {0.5f, 1.0f}, {0.5f, 1.0f}, rect->SizeDelta(), {0.0f, -top});
  }
}

void RecyclingListView::Recycle(std::size_t boundIndex) {
  // Copied first, since the erase invalidates the slot. The index of -1 keeps a pooled cell from
  // passing for a row.
  Engine::WeakPtr<DeridiriItem> weak = bound_[boundIndex];
  bound_.erase(bound_.begin() + static_cast<std::ptrdiff_t>(boundIndex));
  DeridiriItem* cell = weak.Get();
  if (!cell) return;
  cell->dataIndex = -1;
  cell->GetNode().SetActive(false);
  pool_.push_back(weak);
}

Engine::Node* RecyclingListView::Container() { return &GetNode(); }

}  // namespace Mirvel::Editor
