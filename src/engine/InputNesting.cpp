/*
 * Measures how deeply JSON or XML text nests by scanning it once with a depth counter, and stops
 * at the first level beyond the limit. Both scanners skip regions where brackets or tags are plain
 * content. A caller that gets false can take its message from NestingRefusal.
 */
#include "engine/InputNesting.h"

namespace Mirvel::Engine {

bool JsonNestingWithin(std::string_view text, int limit) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      // Skipping the escaped character keeps \" from ending the string, so a bracket after it
      // still counts as text.
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // With limit 2, "[[1]]" passes and the third '[' of "[[[" is refused.
      if (++depth > limit) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

bool XmlNestingWithin(std::string_view text, int limit) {
  int depth = 0;
  std::size_t i = 0;
  // Moves i behind the next `end`, or to the end of the text when it is missing, which finishes
  // the loop.
  const auto skipPast = [&](std::string_view end) {
    const std::size_t at = text.find(end, i);
    i = at == std::string_view::npos ? text.size() : at + end.size();
  };
  while (i < text.size()) {
    if (text[i] != '<') {
      ++i;
      continue;
    }
    const std::string_view rest = text.substr(i);
    // The longer prefixes have to be tested before "<!", which would also match them and stop at
    // the first '>' inside a comment or CDATA.
    if (rest.substr(0, 4) == "<!--") {
      skipPast("-->");
    } else if (rest.substr(0, 9) == "<![CDATA[") {
      skipPast("]]>");
    } else if (rest.substr(0, 2) == "<?") {
      skipPast("?>");
    } else if (rest.substr(0, 2) == "<!") {
      skipPast(">");  // a declaration; an internal DTD subset nests no elements
    } else if (rest.substr(0, 2) == "</") {
      if (depth > 0) --depth;
      skipPast(">");
    } else {
      // An opening tag: find its end outside quoted attribute values.
      char quote = 0;
      std::size_t j = i + 1;
      for (; j < text.size(); ++j) {
        const char c = text[j];
        // Within quotes only the same quote character counts, so the '>' in <a b="x>y"> does not
        // end the tag.
        if (quote) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '>') {
          break;
        }
      }
      const bool selfClosed = j < text.size() && text[j - 1] == '/';
      // A tag that never closes still counts as a level. i may then pass the end of the text,
      // which the loop condition handles.
      if (!selfClosed && ++depth > limit) return false;
      i = j + 1;
    }
  }
  return true;
}

std::string NestingRefusal(int limit) { return "the text is nested deeper than " + std::to_string(limit) + " levels"; }

std::string PrintableText(std::string_view text) {
  std::string shown(text);
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return shown;
}

}  // namespace Mirvel::Engine
