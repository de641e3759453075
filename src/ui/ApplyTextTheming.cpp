/*
 * Picks a text class from the current theme and copies its settings onto the node's text, with
 * switches for alignment, automatic sizing and colour.
 */
#include "ui/ApplyTextTheming.h"

#include <cmath>

#include "engine/Node.h"
#include "ui/ApplyColorTheming.h"

namespace Mirvel::UI {

void ApplyTextTheming::FindComponent() {
  if (!textComponent.Get())
    if (auto* text = GetNode().GetComponent<Engine::Text>()) textComponent = text->Weak<Engine::Text>();
  // Looked up on every apply, so a colour component added or removed later is taken into account
  // the next time.
  hasColorTheming = GetNode().GetComponent<ApplyColorTheming>() != nullptr;
}

void ApplyTextTheming::ApplyTheme(bool /*overrideTemplate*/) {
  const auto theme = FindTheme();
  if (!theme) return;
  FindComponent();
  Engine::Text* text = textComponent.Get();
  if (!text) return;

  // Cleared first, so a failed lookup leaves no class behind from an earlier theme.
  textClass.reset();
  if (textClassName.empty() || theme->textClasses.size() < 2) {
    if (!theme->textClasses.empty()) textClass = theme->textClasses.front();
  } else {
    for (const ThemeTextClass& c : theme->textClasses)
      if (c.className == textClassName) {
        textClass = c;
        break;
      }
  }
  if (!textClass || textClass->className.empty()) return;

  const ThemeTextClass& c = *textClass;
  if (c.font.IsSet()) text->SetFont(c.font.name);
  if (setAlignment) text->SetAlignment(c.alignment);
  text->SetFontStyle(c.fontStyles);
  text->SetFontSize(c.fontSize);
  if (setAutoSizing) {
    text->SetResizeTextForBestFit(true);
    // The bounds are rounded to whole sizes, so 11.5 becomes 12.
    text->SetResizeTextMinSize(static_cast<int>(std::lround(c.autosizeFontMin)));
    text->SetResizeTextMaxSize(static_cast<int>(std::lround(c.autosizeFontMax)));
  }
  // The class gives line spacing as a percentage added to 1: 20 becomes 1.2 and -10 becomes 0.9.
  text->SetLineSpacing(1.0f + c.lineSpacing / 100.0f);
  text->SetCharacterSpacing(c.characterSpacing);
  if (setColor && !hasColorTheming) text->SetColor(c.textColor);
}

std::vector<std::string> ApplyTextTheming::GetTextClasses() {
  const auto theme = FindTheme();
  return theme ? theme->TextClassNames() : std::vector<std::string>{};
}

}  // namespace Mirvel::UI
