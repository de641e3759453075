// TextStyleSheetFile: the stored form of a text style sheet (the one a theme
// names for the point-of-interest panel, `poiPanelStyleSheet`), a JSON file
// of our own beside the theme file, named after the sheet:
//   "poiPanelStyleSheet": "Panel"  ->  resources/projects/Panel.styles.json
// Format: one object with one member, in this order when written:
//   "styles"  list of {"name": text, "opening": text, "closing": text}, the
//             style's name and the rich-text tags it opens and closes with.
// The writer puts every member, two-blank indents and a final line break,
// so a written file reads back to itself byte for byte.
//
// Reading is forgiving, as a theme's: a style that is not an object or has
// no name is reported and skipped, a missing tag text is empty, unknown
// members and repeated names are warnings (the first of a name counts).
// Only an unreadable file or text that is not one JSON object fails.
// Nothing throws out of these calls.
// Thread rules: stateless; file calls block (start-up or workers only).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/TextStyleSheet.h"
#include "frame/ProjectConfigurationLoader.h"
#include "ui/ThemeFile.h"

namespace Mirvel::UI {

class TextStyleSheetFile {
 public:
  static constexpr const char* kExtension = ".styles.json";

  // The sheet's file beside `themeFile`; empty when the name is no plain
  // file name (a name never reaches outside the project's folder).
  static std::filesystem::path PathFor(const std::filesystem::path& themeFile, const std::string& sheetName);

  // `out` changes only on Success; issues are appended and name the source.
  static ThemeReadResult Read(const std::filesystem::path& path, Engine::TextStyleSheet& out,
                              std::vector<General::ConfigIssue>& issues);
  static ThemeReadResult ReadText(std::string_view text, std::string_view sourceName, Engine::TextStyleSheet& out,
                                  std::vector<General::ConfigIssue>& issues);
  static std::string ToJsonText(const Engine::TextStyleSheet& sheet);
};

}  // namespace Mirvel::UI
