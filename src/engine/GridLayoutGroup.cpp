/*
 * Measures and places a grid of equal cells, one axis after the other. The horizontal layout must
 * run before the vertical input, because a flexible grid derives its row count from the current
 * width. The horizontal layout only sets anchors and sizes; the vertical one works out both counts
 * and places the children on both axes.
 */
#include "engine/GridLayoutGroup.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/RectTransform.h"

namespace Mirvel::Engine {

namespace {
// Rounds up for a count that is not negative: 7 over 3 gives 2 + 1 = 3. A divisor of 0 or less
// returns a undivided.
int CeilDiv(int a, int b) { return b <= 0 ? a : a / b + (a % b > 0 ? 1 : 0); }

// Cells that fit `room` along one axis, at least 1 (unbounded for cells of no extent).
int Fit(float room, float cell, float spacing) {
  // Callers have to bound this value before multiplying by it: the vertical input turns it into
  // one row, the placement clamps it to the child count.
  if (cell + spacing <= 0.0f) return INT_MAX;
  // n cells need only n - 1 gaps, so one spacing is added to the room. Room 320 with cells of 100
  // and spacing 10 gives 330.001 / 110, so 3; the 0.001 keeps rounding from losing a cell that
  // just fits.
  return std::max(1, static_cast<int>(std::floor((room + spacing + 0.001f) / (cell + spacing))));
}
}  // namespace

// The floor of 1 matters because the count later serves as a divisor.
void GridLayoutGroup::SetConstraintCount(int count) { Set(constraintCount_, std::max(1, count)); }

void GridLayoutGroup::CalculateLayoutInputHorizontal() {
  LayoutGroup::CalculateLayoutInputHorizontal();
  const int count = static_cast<int>(RectChildren().size());
  int minColumns = 1;
  int preferredColumns = 1;
  if (constraint_ == Constraint::FixedColumnCount) {
    minColumns = preferredColumns = constraintCount_;
  } else if (constraint_ == Constraint::FixedRowCount) {
    minColumns = preferredColumns = CeilDiv(count, constraintCount_);
  } else {
    // Aims at a roughly square grid: 10 children give a root of 3.16, so 4 preferred columns,
    // while the minimum stays 1.
    preferredColumns = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(count))));
  }
  const float padding = static_cast<float>(Padding().Horizontal());
  const float step = cellSize_.x + spacing_.x;
  // Each step includes a spacing, so the one after the last column is taken off: 3 columns of 100
  // with spacing 10 ask for 330 - 10 = 320 plus padding.
  SetLayoutInputForAxis(padding + step * static_cast<float>(minColumns) - spacing_.x,
                        padding + step * static_cast<float>(preferredColumns) - spacing_.x, -1.0f, 0);
}

void GridLayoutGroup::CalculateLayoutInputVertical() {
  const int count = static_cast<int>(RectChildren().size());
  int rows = 1;
  if (constraint_ == Constraint::FixedColumnCount) {
    rows = CeilDiv(count, constraintCount_);
  } else if (constraint_ == Constraint::FixedRowCount) {
    rows = constraintCount_;
  } else {
    const RectTransform* own = OwnRect();
    const float width = own ? own->Rect().width : 0.0f;
    const int columns = Fit(width - static_cast<float>(Padding().Horizontal()), cellSize_.x, spacing_.x);
    rows = columns == INT_MAX ? 1 : CeilDiv(count, columns);
  }
  const float height =
      static_cast<float>(Padding().Vertical()) + (cellSize_.y + spacing_.y) * static_cast<float>(rows) - spacing_.y;
  SetLayoutInputForAxis(height, height, -1.0f, 1);
}

void GridLayoutGroup::SetLayoutHorizontal() { SetCellsAlongAxis(0); }

void GridLayoutGroup::SetLayoutVertical() { SetCellsAlongAxis(1); }

void GridLayoutGroup::SetCellsAlongAxis(int axis) {
  const auto& children = RectChildren();
  if (axis == 0) {
    // Sizes first, so that anything measuring a cell's content while the
    // vertical input is computed sees the cell size; positions come with
    // the vertical pass, once both counts are known.
    for (RectTransform* child : children) {
      child->SetAnchorMin(glm::vec2(0.0f, 1.0f));
      child->SetAnchorMax(glm::vec2(0.0f, 1.0f));
      child->SetSizeDelta(cellSize_);
    }
    return;
  }
  const RectTransform* own = OwnRect();
  if (!own || children.empty()) return;
  const int count = static_cast<int>(children.size());
  const Engine::Rect r = own->Rect();
  int columns = 1;
  int rows = 1;
  if (constraint_ == Constraint::FixedColumnCount) {
    columns = constraintCount_;
    rows = std::max(1, CeilDiv(count, columns));
  } else if (constraint_ == Constraint::FixedRowCount) {
    rows = constraintCount_;
    columns = std::max(1, CeilDiv(count, rows));
  } else {
    columns = Fit(r.width - static_cast<float>(Padding().Horizontal()), cellSize_.x, spacing_.x);
    rows = Fit(r.height - static_cast<float>(Padding().Vertical()), cellSize_.y, spacing_.y);
  }
  // Relies on the order of the Corner values: the remainder picks the right side, the quotient the
  // lower one. LowerLeft is 2, so only y gets mirrored.
  const int cornerX = static_cast<int>(startCorner_) % 2;
  const int cornerY = static_cast<int>(startCorner_) / 2;
  int perLine, usedColumns, usedRows;
  if (startAxis_ == Axis::Horizontal) {
    perLine = columns;
    // Counts only the cells in use, so empty ones do not shift the alignment. Five children in 3
    // columns use 3 columns and at most 2 rows.
    usedColumns = std::clamp(columns, 1, count);
    usedRows = std::clamp(rows, 1, CeilDiv(count, perLine));
  } else {
    perLine = rows;
    usedRows = std::clamp(rows, 1, count);
    usedColumns = std::clamp(columns, 1, CeilDiv(count, perLine));
  }
  const glm::vec2 required(static_cast<float>(usedColumns) * cellSize_.x + static_cast<float>(usedColumns - 1) * spacing_.x,
                           static_cast<float>(usedRows) * cellSize_.y + static_cast<float>(usedRows - 1) * spacing_.y);
  const glm::vec2 start(StartOffset(0, required.x), StartOffset(1, required.y));
  for (int i = 0; i < count; ++i) {
    int x, y;
    if (startAxis_ == Axis::Horizontal) {
      x = i % perLine;
      y = i / perLine;
    } else {
      x = i / perLine;
      y = i % perLine;
    }
    // Mirrors within the used columns: with 3 of them, x 0 becomes 2.
    if (cornerX == 1) x = usedColumns - 1 - x;
    if (cornerY == 1) y = usedRows - 1 - y;
    SetChildAlongAxis(*children[static_cast<std::size_t>(i)], 0, start.x + (cellSize_.x + spacing_.x) * static_cast<float>(x),
                      cellSize_.x);
    SetChildAlongAxis(*children[static_cast<std::size_t>(i)], 1, start.y + (cellSize_.y + spacing_.y) * static_cast<float>(y),
                      cellSize_.y);
  }
}

}  // namespace Mirvel::Engine
