// RectOffset: insets from the four edges of a rectangle, in UI units
// (layout groups' padding). A plain value. Thread rules: none.
#pragma once

namespace Mirvel::Engine {

struct RectOffset {
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;

  int Horizontal() const { return left + right; }
  int Vertical() const { return top + bottom; }
  friend bool operator==(const RectOffset&, const RectOffset&) = default;
};

}  // namespace Mirvel::Engine
