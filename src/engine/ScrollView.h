// ScrollView: a document-style element whose content scrolls, with a
// vertical scroller: a value between lowValue and highValue that raises
// valueChanged whenever it changes (the user's scrolling sets it on a
// device; tests and code set it by hand).
//
// Owned like any element by its parent or document. Thread rules: main
// thread only.
#pragma once

#include <string>

#include "engine/Event.h"
#include "engine/VisualElement.h"

namespace Mirvel::Engine {

class Scroller {
 public:
  float lowValue = 0.0f;
  float highValue = 100.0f;

  float Value() const { return value_; }
  // Clamped to the range; raises valueChanged only when the value changes.
  void SetValue(float value);

  Event<float> valueChanged;

 private:
  float value_ = 0.0f;
};

class ScrollView : public VisualElement {
 public:
  explicit ScrollView(std::string name = {}) : VisualElement(std::move(name)) {}

  Scroller& VerticalScroller() { return vertical_; }

 private:
  Scroller vertical_;
};

}  // namespace Mirvel::Engine
