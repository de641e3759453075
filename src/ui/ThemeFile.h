// ThemeFile: the stored form of a project's theme, a JSON file of our own
// beside the project file, and its reader and writer.
//
// Where: in the project file's folder, named after the theme the project
// configuration names (`theme`), else after the project file:
//   resources/projects/CityTour.json  ->  resources/projects/CityTour.theme.json
//   ... with "theme": "Night"          ->  resources/projects/Night.theme.json
//
// Format: one object with three members, in this order when written.
//   "colors"       list of {"colorName": text, "color": colour}; a list, not a
//                  map, because order and repeated names mean something
//                  (ThemeConfiguration: first match for code, last for
//                  themed elements)
//   "textClasses"  list of objects, members as ThemeTextClass's fields:
//                  "className" text, "font" asset name or null, "fontSize"
//                  number, "alignment" a TextAnchor name ("UpperLeft" ...
//                  "LowerRight"), "fontStyles" list of style names ("Bold",
//                  "Italic", "Underline", "LowerCase", "UpperCase",
//                  "SmallCaps", "Strikethrough"; [] for none),
//                  "autosizeFontMin", "autosizeFontMax" numbers,
//                  "textColor" colour, "characterSpacing", "lineSpacing"
//                  numbers
//   "poiPanelStyleSheet"  asset name or null
// A colour is "#RRGGBB" (opaque) or "#RRGGBBAA", hex digits in either case.
// The writer puts every member, two-blank indents, upper-case hex, "#RRGGBB"
// when alpha is 255 and "#RRGGBBAA" otherwise, numbers as JsonTextWriter
// does, and a final line break; channels are stored as bytes (value x 255,
// rounded, clamped to 0..1 first), so a written file reads back to itself
// byte for byte.
//
// Reading is forgiving, since a theme only changes looks: a bad entry is
// reported and skipped (a colour entry without a name or with a bad colour,
// a text class that is not an object) or its bad member keeps its default;
// unknown members, names no ColorName has and repeated names are warnings.
// Each problem is one ConfigIssue line, also written to the console log:
//   CityTour.theme.json: member "colors[3].color": "#12345" is not a colour ...
// Only an unreadable file or text that is not one JSON object fails the read.
// Nothing throws out of these calls.
// Thread rules: stateless; safe from any thread (file calls block: workers
// or start-up only).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "frame/ProjectConfiguration.h"
#include "frame/ProjectConfigurationLoader.h"
#include "ui/ThemeConfiguration.h"

namespace Mirvel::UI {

enum class ThemeReadResult {
  Success,          // `out` holds the file's theme (there may be issues)
  FileNotReadable,  // missing, a folder or unreadable; `out` unchanged
  MalformedJson,    // not JSON, or not one JSON object; `out` unchanged
};

class ThemeFile {
 public:
  static constexpr const char* kExtension = ".theme.json";

  // The theme file for a project file and its configuration (see above).
  // A theme name is used as a file name only; folders in it are dropped.
  static std::filesystem::path PathFor(const std::filesystem::path& projectFile,
                                       const General::ProjectConfiguration& settings);

  // `out` changes only on Success; issues are appended and name the source
  // (the path as given).
  static ThemeReadResult Read(const std::filesystem::path& path, ThemeConfiguration& out,
                              std::vector<General::ConfigIssue>& issues);
  static ThemeReadResult ReadText(std::string_view text, std::string_view sourceName, ThemeConfiguration& out,
                                  std::vector<General::ConfigIssue>& issues);

  static std::string ToJsonText(const ThemeConfiguration& theme);
  // Atomic (a failed write keeps the previous file); an empty text on
  // success, else what went wrong.
  static std::string Write(const std::filesystem::path& path, const ThemeConfiguration& theme);

  // "#RRGGBB" / "#RRGGBBAA" <-> colour; none for any other text.
  static std::optional<glm::vec4> ParseColor(std::string_view text);
  static std::string FormatColor(glm::vec4 color);
};

}  // namespace Mirvel::UI
