/*
 * Answers colour and name queries by walking the theme's lists from front to back, without an
 * index, so edits to the public lists take effect at once. CompleteColorList fills the gaps by
 * asking HasColor for each known name.
 */
#include "ui/ThemeConfiguration.h"

#include <algorithm>

namespace Mirvel::UI {

glm::vec4 ThemeConfiguration::GetColor(ColorName name) const {
  const std::string_view text = ToText(name);
  if (text.empty()) return glm::vec4(0.0f);
  return GetColor(text);
}

glm::vec4 ThemeConfiguration::GetColor(std::string_view name) const {
  for (const NamedColor& entry : colors)
    if (entry.colorName == name) return entry.color;
  return glm::vec4(0.0f);
}

bool ThemeConfiguration::HasColor(std::string_view name) const {
  return std::any_of(colors.begin(), colors.end(), [&](const NamedColor& e) { return e.colorName == name; });
}

std::size_t ThemeConfiguration::CompleteColorList() {
  std::size_t added = 0;
  for (ColorName name : AllColorNames()) {
    const std::string_view text = ToText(name);
    // The check also sees entries appended by this loop, so a second call adds nothing and returns
    // 0. The filler is opaque black, unlike GetColor's transparent black for a missing name.
    if (HasColor(text)) continue;
    colors.push_back(NamedColor{std::string(text), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f)});
    ++added;
  }
  return added;
}

std::vector<std::string> ThemeConfiguration::ColorNames() const {
  std::vector<std::string> names;
  names.reserve(colors.size());
  for (const NamedColor& entry : colors) names.push_back(entry.colorName);
  return names;
}

std::vector<std::string> ThemeConfiguration::TextClassNames() const {
  std::vector<std::string> names;
  names.reserve(textClasses.size());
  for (const ThemeTextClass& c : textClasses) names.push_back(c.className);
  return names;
}

}  // namespace Mirvel::UI
