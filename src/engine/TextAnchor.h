// TextAnchor: one of nine places in a rectangle, rows top to bottom, columns
// left to right. Texts align to it; layout groups align their children to it.
// The value / 3 is the row and value % 3 the column, each 0, 1 or 2.
#pragma once

namespace Mirvel::Engine {

enum class TextAnchor {
  UpperLeft, UpperCenter, UpperRight,
  MiddleLeft, MiddleCenter, MiddleRight,
  LowerLeft, LowerCenter, LowerRight,
};

}  // namespace Mirvel::Engine
