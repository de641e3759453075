// ApplyTextTheming: styles the text of its node with one of the theme's
// text classes (ThemeTextClass).
//
// ApplyTheme: nothing without theme or text; the class is the theme's first
// when textClassName is empty or the theme has fewer than two classes, else
// the first of that name (none when no class has it: nothing changes); a
// class with an empty name changes nothing either. Then font (when the class
// names one), alignment (setAlignment), styles, size, automatic sizing
// between the class's bounds (setAutoSizing), line and character spacing,
// and the text colour (setColor, unless an ApplyColorTheming on the same
// node owns the colour).
//
// Owner: its node. Thread rules: main thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/Text.h"
#include "engine/WeakPtr.h"
#include "ui/AbstractApplyTheming.h"
#include "ui/ThemeTextClass.h"

namespace Mirvel::UI {

class ApplyTextTheming : public AbstractApplyTheming {
 public:
  bool setAutoSizing = false;
  bool setAlignment = true;
  bool setColor = true;
  Engine::WeakPtr<Engine::Text> textComponent;
  std::string textClassName;
  std::optional<ThemeTextClass> textClass;  // the class found by the last ApplyTheme
  bool hasColorTheming = false;

  ApplyTextTheming() = default;
  // A clone (Instantiate) takes the settings but not the original's text:
  // it finds its own node's when it applies.
  ApplyTextTheming(const ApplyTextTheming& other)
      : AbstractApplyTheming(other),
        setAutoSizing(other.setAutoSizing),
        setAlignment(other.setAlignment),
        setColor(other.setColor),
        textClassName(other.textClassName),
        textClass(other.textClass) {}

  void ApplyTheme(bool overrideTemplate) override;
  void FindComponent() override;

  // The theme's class names in list order, for the editor's choice; empty
  // without a theme.
  std::vector<std::string> GetTextClasses();
};

}  // namespace Mirvel::UI
