// RecyclingListView: a vertical list that keeps cells only for the visible
// part plus a look-ahead before and after it, and reuses cells that leave
// that window for rows that enter it. It asks its data source (the page's
// organizer) for the row count, each row's height and each row's cell; the
// source takes a cell with TakeCell, which comes from the pool of unbound
// cells or, when that is empty, from `cellFactory`.
//
// A cell that leaves the window is unbound (dataIndex -1) and deactivated
// before it can be handed out again, so a fill scheduled for its earlier row
// can tell it was reused.
//
// Owner: the page's node. The source is a weak handle; without one the list
// is empty. Thread rules: main thread only.
#pragma once

#include <functional>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/IEventSystemHandler.h"
#include "engine/PointerEventData.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Editor {

class AbstractOrganizer;
class DeridiriItem;

class RecyclingListView : public Engine::Component,
                          public Engine::IBeginDragHandler,
                          public Engine::IDragHandler,
                          public Engine::IEndDragHandler {
 public:
  // Height of the visible part, in layout units.
  float viewportSize = 2000.0f;
  // Cells are kept this far before and after the visible part.
  float lookAheadBefore = 0.0f;
  float lookAheadAfter = 0.0f;
  // Whether the list may show its scrollbar (then only when the content
  // overflows the visible part).
  enum class ScrollbarVisibility { WhenNeeded, Never };
  ScrollbarVisibility scrollbarVisibility = ScrollbarVisibility::WhenNeeded;
  bool ScrollbarShown() const {
    return scrollbarVisibility == ScrollbarVisibility::WhenNeeded && ContentSize() > viewportSize;
  }
  // Told every asked scroll position, before it is clamped (a pull past the
  // top asks a negative one).
  std::function<void(float requested)> onScrolled;
  // The user's drag on the list: begins, moves the list (a pull past the
  // top asks a negative position) and ends.
  void BeginDrag();
  void DragTo(float position) { SetScrollPosition(position); }
  void EndDrag();
  Engine::Event<> OnDragBegan;
  Engine::Event<> OnDragEnded;
  // The touch screen's drags on the list: a finger moving up scrolls down.
  void OnBeginDrag(Engine::PointerEventData& data) override;
  void OnDrag(Engine::PointerEventData& data) override;
  void OnEndDrag(Engine::PointerEventData& data) override;
  // Makes a new cell under the given container; nullptr when none can be made.
  std::function<DeridiriItem*(Engine::Node& container)> cellFactory;

  void SetDataSource(Engine::WeakPtr<AbstractOrganizer> source) { source_ = source; }
  AbstractOrganizer* DataSource() const { return source_.Get(); }

  // Asks the source for everything again and shows the list from `position`.
  void ReloadData(float position);
  // Moves the visible part; cells leaving the window are recycled.
  void SetScrollPosition(float position);
  float ScrollPosition() const { return position_; }
  // Sum of all row heights as last asked.
  float ContentSize() const;
  // Where row `dataIndex` begins; 0 for an index outside the list.
  float PositionOfDataIndex(int dataIndex) const;
  // Asks the heights again, keeping the scroll position and the cells.
  void RecomputeCellSizes();
  // Unbinds and destroys every cell at once.
  void ClearAll();

  // A cell for the source to fill: pooled or new, active, not yet bound.
  DeridiriItem* TakeCell();
  // The bound cell of `dataIndex`; nullptr when that row has no cell now.
  DeridiriItem* GetCellViewAtDataIndex(int dataIndex) const;
  // Bound cells, top first.
  std::vector<DeridiriItem*> ActiveCells() const;
  // Cells made so far (bound and pooled).
  std::size_t CellsMade() const { return bound_.size() + pool_.size(); }
  // Calls RefreshCellView on every bound cell.
  void RefreshActiveCellViews();

 private:
  void Layout();
  void Recycle(std::size_t boundIndex);
  Engine::Node* Container();

  Engine::WeakPtr<AbstractOrganizer> source_;
  std::vector<float> offsets_;  // row starts; one more than rows, the last is the content size
  std::vector<Engine::WeakPtr<DeridiriItem>> bound_;
  std::vector<Engine::WeakPtr<DeridiriItem>> pool_;
  float position_ = 0.0f;
  int nextCellIndex_ = 0;
};

}  // namespace Mirvel::Editor
