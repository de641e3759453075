// ApplyColorTheming: colours the graphic of its node (image, raw image,
// text) with a theme colour chosen by name.
//
// ApplyTheme: nothing while the component is disabled or without theme;
// takes the node's graphic when none is set (nothing without one); an unset
// colorName becomes the theme's first entry's name; then the LAST entry of
// that name gives the colour (unlike ThemeConfiguration::GetColor, which
// takes the first), with the graphic's own alpha kept when
// dontSetAlphaValue is set. Without a matching entry the colour applied
// before is applied again; before any match the graphic is left as it is.
//
// Owner: its node. Thread rules: main thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/Graphic.h"
#include "engine/WeakPtr.h"
#include "ui/AbstractApplyTheming.h"

namespace Mirvel::UI {

class ApplyColorTheming : public AbstractApplyTheming {
 public:
  std::string colorName;  // the theme colour to apply; see GetColorNames
  bool dontSetAlphaValue = false;
  Engine::WeakPtr<Engine::Graphic> _graphicComponent;
  // The colour last applied; none before the first match.
  std::optional<glm::vec4> _applyColor;

  ApplyColorTheming() = default;
  // A clone (Instantiate) takes the settings but not the original's
  // graphic: it finds its own node's when it applies.
  ApplyColorTheming(const ApplyColorTheming& other)
      : AbstractApplyTheming(other),
        colorName(other.colorName),
        dontSetAlphaValue(other.dontSetAlphaValue),
        _applyColor(other._applyColor) {}

  void ApplyTheme(bool overrideTemplate) override;
  void FindComponent() override;

  // The theme's colour names in list order, for the editor's choice; empty
  // without a theme.
  std::vector<std::string> GetColorNames();
};

}  // namespace Mirvel::UI
