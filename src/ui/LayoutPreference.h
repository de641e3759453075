// LayoutPreference: how a bottom sheet is placed and bounded for one screen
// orientation; DeviceLayout pairs a portrait and a landscape preference for
// one device class. Plain values, compared field by field.
// Owner: whoever holds them (the sheet controller keeps copies).
// Thread rules: main thread only.
#pragma once

namespace Mirvel::UI {

struct LayoutPreference {
  enum class Type : int { portrait = 0, landscape = 1 };
  // `left` hugs the right edge and `right` the left edge: the names say where
  // the free space goes, not where the sheet sits.
  enum class alignment : int { left = 0, right = 1, center = 2 };

  LayoutPreference() = default;
  explicit LayoutPreference(Type t) : type(t) {}

  // Every field zero, the state before any layout is applied: the open height
  // then equals the closed height.
  static LayoutPreference Zero() {
    LayoutPreference p;
    p.stretchToWidth = false;
    p.align = alignment::left;
    p.scrollableScreenArea = 0.0f;
    return p;
  }

  Type type = Type::portrait;
  bool stretchToWidth = true;
  float maxWidth = 0.0f;
  alignment align = alignment::center;
  int paddingLeft = 0;
  int paddingRight = 0;
  float lowerBoundOffset = 0.0f;
  float upperBoundOffset = 0.0f;
  float scrollableScreenArea = 0.55f;

  friend bool operator==(const LayoutPreference&, const LayoutPreference&) = default;
};

}  // namespace Mirvel::UI
