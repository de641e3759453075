// ThemeTextClass: one named text style of a theme ("Title", "Body", ...),
// applied to texts by ApplyTextTheming. A plain record; its text form is
// its className.
//
// Units: sizes in the engine's font-size units. lineSpacing is extra room
// between lines in hundredths of the font size (0: the font's own line
// height); ApplyTextTheming turns it into the engine text's line-height
// factor 1 + lineSpacing / 100. characterSpacing is stored on the text as
// given. Thread rules: plain data.
#pragma once

#include <string>

#include <glm/glm.hpp>

#include "engine/Text.h"
#include "engine/TextAnchor.h"
#include "frame/AssetReference.h"

namespace Mirvel::UI {

struct ThemeTextClass {
  std::string className;
  General::AssetReference font;  // none: the text keeps the default font
  float fontSize = 40.0f;
  Engine::TextAnchor alignment = Engine::TextAnchor::UpperLeft;
  Engine::FontStyles fontStyles = Engine::FontStyles::Normal;
  float autosizeFontMin = 30.0f;
  float autosizeFontMax = 60.0f;
  glm::vec4 textColor{1.0f, 1.0f, 1.0f, 1.0f};
  float characterSpacing = 0.0f;
  float lineSpacing = 0.0f;

  const std::string& ToString() const { return className; }
  friend bool operator==(const ThemeTextClass&, const ThemeTextClass&) = default;
};

}  // namespace Mirvel::UI
