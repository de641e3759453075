// TextStyleSheet: named text styles that rich text refers to by name. A text
// carrying a sheet shows <style="Name"> as the style's opening tags and the
// matching </style> as its closing tags, so one sheet restyles every text
// that names its styles (a project's point-of-interest panel, for one).
//
// Expand rules: the name may be quoted or bare (<style=Name>) and is matched
// exactly; a style the sheet lacks, and a </style> with no style open,
// are left as written (the measure drops them like any other tag). Styles
// nest; each </style> closes the innermost open one.
// A value type; texts share one sheet read-only. Thread rules: none of its own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Mirvel::Engine {

struct TextStyle {
  std::string name;
  std::string openingDefinition;  // rich-text tags, e.g. "<b><size=48>"
  std::string closingDefinition;  // e.g. "</size></b>"
  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

class TextStyleSheet {
 public:
  std::vector<TextStyle> styles;

  // The first style of that name; none when there is none.
  const TextStyle* Find(std::string_view name) const;
  std::string Expand(std::string_view text) const;

  friend bool operator==(const TextStyleSheet&, const TextStyleSheet&) = default;
};

}  // namespace Mirvel::Engine
