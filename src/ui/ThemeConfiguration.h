// ThemeConfiguration: a client project's theme: named colours, named text
// styles (ThemeTextClass) and the text style sheet of the point-of-interest
// panel. One per project, read from the project's theme file (ThemeFile) and
// found through the project configuration (ThemeAssets); code asks it for
// colours by ColorName, the theming components apply it to UI elements.
//
// Two lookup rules on purpose, both kept: GetColor takes the FIRST entry of
// a name, ApplyColorTheming the LAST. A theme with a duplicated name thus
// gives code and scene elements different colours; ThemeFile reports
// duplicates so a theme author sees it.
//
// Owner: ThemeAssets (shared; components keep no raw pointer to it across
// calls). Thread rules: main thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/TextStyleSheet.h"
#include "engine/WeakPtr.h"
#include "frame/AssetReference.h"
#include "ui/ColorName.h"
#include "ui/ThemeTextClass.h"

namespace Mirvel::General {
class MirvelProjectManager;
}

namespace Mirvel::UI {

struct NamedColor {
  std::string colorName;  // the text form of a ColorName value
  glm::vec4 color{0.0f, 0.0f, 0.0f, 1.0f};
  friend bool operator==(const NamedColor&, const NamedColor&) = default;
};

class ThemeConfiguration {
 public:
  // For editor tooling that switches projects; the app does not read it.
  Engine::WeakPtr<General::MirvelProjectManager> projectManager;
  std::vector<ThemeTextClass> textClasses;
  General::AssetReference poiPanelStyleSheet;
  // The sheet poiPanelStyleSheet names, once loaded (TextStyleSheetFile);
  // none: the panel's texts keep no style sheet.
  std::shared_ptr<const Engine::TextStyleSheet> poiPanelStyles;
  std::vector<NamedColor> colors;

  // The colour of the first entry named after `name`; transparent black
  // (all four 0) when there is none.
  glm::vec4 GetColor(ColorName name) const;
  // The same rule for a name given as text (toast and notification requests
  // carry colour names as text). An unknown name gives transparent black.
  glm::vec4 GetColor(std::string_view name) const;
  // Whether an entry of that name exists (GetColor cannot tell an entry of
  // transparent black from none).
  bool HasColor(std::string_view name) const;

  // Runs when the theme is loaded: appends, for each ColorName in enum order
  // that no entry has, an entry of opaque black. Existing entries and their
  // order stay. Returns how many were appended.
  std::size_t CompleteColorList();

  // The entries' names, in list order (duplicates included): the choices of
  // the editor's drop-down lists.
  std::vector<std::string> ColorNames() const;
  std::vector<std::string> TextClassNames() const;

  friend bool operator==(const ThemeConfiguration& a, const ThemeConfiguration& b) {
    return a.textClasses == b.textClasses && a.poiPanelStyleSheet == b.poiPanelStyleSheet && a.colors == b.colors;
  }
};

}  // namespace Mirvel::UI
