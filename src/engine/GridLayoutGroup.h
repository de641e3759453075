// GridLayoutGroup: lays its children out in cells of one size, filling rows
// (startAxis Horizontal) or columns (Vertical) from a start corner, with
// spacing between cells; the block of cells is aligned in the padded room.
//
// The column or row count: constraintCount columns (FixedColumnCount) or
// rows (FixedRowCount), else as many cells as fit the width along a row
// and the height along a column (at least 1). As a layout element it asks,
// across the width, for its minimum columns (the fixed count, or 1) and
// preferred columns (the fixed count, or the square root of the child
// count, rounded up), and for the height its rows need at its current
// width. Children always get the cell size. Owner: its node. Main thread.
#pragma once

#include <glm/glm.hpp>

#include "engine/LayoutGroup.h"

namespace Mirvel::Engine {

class GridLayoutGroup : public LayoutGroup {
 public:
  enum class Corner { UpperLeft, UpperRight, LowerLeft, LowerRight };
  enum class Axis { Horizontal, Vertical };
  enum class Constraint { Flexible, FixedColumnCount, FixedRowCount };

  glm::vec2 CellSize() const { return cellSize_; }
  void SetCellSize(glm::vec2 size) { Set(cellSize_, size); }
  glm::vec2 Spacing() const { return spacing_; }
  void SetSpacing(glm::vec2 spacing) { Set(spacing_, spacing); }
  Corner StartCorner() const { return startCorner_; }
  void SetStartCorner(Corner corner) { Set(startCorner_, corner); }
  Axis StartAxis() const { return startAxis_; }
  void SetStartAxis(Axis axis) { Set(startAxis_, axis); }
  Constraint GetConstraint() const { return constraint_; }
  void SetConstraint(Constraint constraint) { Set(constraint_, constraint); }
  int ConstraintCount() const { return constraintCount_; }
  // At least 1.
  void SetConstraintCount(int count);

  void CalculateLayoutInputHorizontal() override;
  void CalculateLayoutInputVertical() override;
  void SetLayoutHorizontal() override;
  void SetLayoutVertical() override;

 private:
  void SetCellsAlongAxis(int axis);

  glm::vec2 cellSize_{100.0f, 100.0f};
  glm::vec2 spacing_{0.0f, 0.0f};
  Corner startCorner_ = Corner::UpperLeft;
  Axis startAxis_ = Axis::Horizontal;
  Constraint constraint_ = Constraint::Flexible;
  int constraintCount_ = 2;
};

}  // namespace Mirvel::Engine
