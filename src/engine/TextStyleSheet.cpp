/*
 * Finds styles by name and replaces style tags with the tags those styles define. Expand scans the
 * text once and keeps a stack of open styles, so each closing tag takes its text from the style
 * opened last. Definitions are copied without being scanned, so a style tag inside one is not
 * expanded.
 */
#include "engine/TextStyleSheet.h"

namespace Mirvel::Engine {

const TextStyle* TextStyleSheet::Find(std::string_view name) const {
  for (const TextStyle& style : styles)
    if (style.name == name) return &style;
  return nullptr;
}

std::string TextStyleSheet::Expand(std::string_view text) const {
  static constexpr std::string_view kOpen = "<style=";
  static constexpr std::string_view kClose = "</style>";
  std::string out;
  out.reserve(text.size());
  std::vector<const TextStyle*> open;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text.compare(i, kClose.size(), kClose) == 0 && !open.empty()) {
      out += open.back()->closingDefinition;
      open.pop_back();
      i += kClose.size();
      continue;
    }
    if (text.compare(i, kOpen.size(), kOpen) == 0) {
      const std::size_t end = text.find('>', i + kOpen.size());
      if (end != std::string_view::npos) {
        std::string_view name = text.substr(i + kOpen.size(), end - i - kOpen.size());
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
        if (const TextStyle* style = Find(name)) {
          out += style->openingDefinition;
          open.push_back(style);
          i = end + 1;
          continue;
        }
      }
    }
    // Unmatched tags are copied character by character. Styles still open at the end get no
    // closing definition.
    out += text[i];
    ++i;
  }
  return out;
}

}  // namespace Mirvel::Engine
