/*
 * Resolves a named theme colour and writes it to the node's graphic, remembering it in _applyColor
 * for later applications.
 */
#include "ui/ApplyColorTheming.h"

#include "engine/Node.h"

namespace Mirvel::UI {

void ApplyColorTheming::FindComponent() {
  if (_graphicComponent.Get()) return;
  if (auto* graphic = GetNode().GetComponent<Engine::Graphic>()) _graphicComponent = graphic->Weak<Engine::Graphic>();
}

void ApplyColorTheming::ApplyTheme(bool /*overrideTemplate*/) {
  if (!Enabled()) return;
  const auto theme = FindTheme();
  if (!theme) return;
  FindComponent();
  Engine::Graphic* graphic = _graphicComponent.Get();
  if (!graphic) return;
  // The chosen name is stored, so a later theme is searched for this name and not for its own
  // first entry.
  if (colorName.empty() && !theme->colors.empty()) colorName = theme->colors.front().colorName;
  for (const NamedColor& entry : theme->colors)
    if (entry.colorName == colorName) _applyColor = entry.color;
  if (!_applyColor) return;
  // Read before SetColor, so a graphic at alpha 0.5 stays at 0.5.
  if (dontSetAlphaValue) _applyColor->a = graphic->Alpha();
  graphic->SetColor(*_applyColor);
}

std::vector<std::string> ApplyColorTheming::GetColorNames() {
  const auto theme = FindTheme();
  return theme ? theme->ColorNames() : std::vector<std::string>{};
}

}  // namespace Mirvel::UI
