/*
 * Reads and writes a text style sheet as JSON, collecting problems as issues that are logged as
 * well. Read loads a file and passes its contents to ReadText, which checks the nesting, parses,
 * and then builds the sheet entry by entry; ToJsonText writes the same layout back. Text that is
 * not a JSON object fails the read, while a fault further inside costs just the part it is in.
 */
#include "ui/TextStyleSheetFile.h"

#include <exception>
#include <set>

#include <nlohmann/json.hpp>

#include "data/JsonTextWriter.h"
#include "engine/InputNesting.h"
#include "engine/Log.h"
#include "platform/storage/AtomicFile.h"
#include "platform/storage/FileNames.h"

namespace Mirvel::UI {

namespace {

using Json = nlohmann::ordered_json;
using General::ConfigIssue;

// Logs the issue and appends it to the list. With source "a.json" and member "styles[2].name" the
// text starts with: a.json: member "styles[2].name": and an empty member leaves the middle part
// out.
void Report(std::vector<ConfigIssue>& issues, std::string_view source, ConfigIssue::Severity severity,
            const std::string& member, const std::string& message) {
  ConfigIssue issue;
  issue.severity = severity;
  issue.member = member;
  issue.text = std::string(source) + ": ";
  if (!member.empty()) issue.text += "member \"" + member + "\": ";
  issue.text += message;
  if (severity == ConfigIssue::Severity::Error)
    Engine::Log::Error(issue.text);
  else
    Engine::Log::Warning(issue.text);
  issues.push_back(std::move(issue));
}

}  // namespace

// The sheet lies beside the theme file: "themes/dark.json" and sheet "base" give "themes/base"
// plus kExtension. A name that is not a plain file name gives an empty path, which callers have to
// check for.
std::filesystem::path TextStyleSheetFile::PathFor(const std::filesystem::path& themeFile, const std::string& sheetName) {
  if (!Platform::Storage::IsPlainFileName(sheetName)) return {};
  return themeFile.parent_path() / (sheetName + kExtension);
}

ThemeReadResult TextStyleSheetFile::ReadText(std::string_view text, std::string_view source, Engine::TextStyleSheet& out,
                                             std::vector<ConfigIssue>& issues) {
  const auto error = [&](const std::string& member, const std::string& message) {
    Report(issues, source, ConfigIssue::Severity::Error, member, message);
  };
  const auto warning = [&](const std::string& member, const std::string& message) {
    Report(issues, source, ConfigIssue::Severity::Warning, member, message);
  };
  // Checked on the raw text, before the parser builds a tree from it.
  if (!Engine::JsonNestingWithin(text)) {
    error({}, "not read: " + Engine::NestingRefusal());
    return ThemeReadResult::MalformedJson;
  }
  Json root;
  try {
    root = Json::parse(text.begin(), text.end());
  } catch (const std::exception&) {
    // The parser's exception ends here and becomes an issue and a result code, so callers need not
    // catch it.
    error({}, "not valid JSON");
    return ThemeReadResult::MalformedJson;
  }
  if (!root.is_object()) {
    error({}, "expected one JSON object with \"styles\"");
    return ThemeReadResult::MalformedJson;
  }
  // Filled aside and moved to out at the very end, so the early returns leave the caller's sheet
  // untouched.
  Engine::TextStyleSheet sheet;
  std::set<std::string> names;
  for (const auto& [key, value] : root.items()) {
    if (key != "styles") {
      warning(key, "is not a style sheet member and is ignored");
      continue;
    }
    if (!value.is_array()) {
      // Reading goes on and still ends in Success, with an empty sheet. An object without "styles"
      // ends the same way but without an issue, so Success alone does not mean that styles were
      // found.
      error(key, "is not a list; no styles read");
      continue;
    }
    for (std::size_t i = 0; i < value.size(); ++i) {
      // The index counts from 0 and includes skipped entries, so it matches the position in the
      // file.
      const std::string member = "styles[" + std::to_string(i) + "]";
      const Json& entry = value[i];
      if (!entry.is_object()) {
        error(member, "is not an object; skipped");
        continue;
      }
      Engine::TextStyle style;
      bool named = false;
      for (const auto& [field, v] : entry.items()) {
        // Picks the string to fill by the field's name; null marks a field the style does not
        // have.
        std::string* target = field == "name"      ? &style.name
                              : field == "opening" ? &style.openingDefinition
                              : field == "closing" ? &style.closingDefinition
                                                   : nullptr;
        if (!target) {
          warning(member + "." + field, "is not a style member and is ignored");
          continue;
        }
        if (!v.is_string()) {
          error(member + "." + field, "is not a text; left empty");
          continue;
        }
        *target = v.get<std::string>();
        // An empty name does not count, so an entry with "name": "" is skipped below like one
        // without the field.
        named = named || (field == "name" && !target->empty());
      }
      if (!named) {
        error(member, "has no name; skipped");
        continue;
      }
      // A repeated name brings a warning only; the style is still appended behind the earlier one.
      // This has to come before the push_back, which moves the name away.
      if (!names.insert(style.name).second)
        warning(member + ".name", "\"" + style.name + "\" is named before; the first one counts");
      sheet.styles.push_back(std::move(style));
    }
  }
  out = std::move(sheet);
  return ThemeReadResult::Success;
}

ThemeReadResult TextStyleSheetFile::Read(const std::filesystem::path& path, Engine::TextStyleSheet& out,
                                         std::vector<ConfigIssue>& issues) {
  const std::string source = path.string();
  // With the error code a failing check yields false instead of throwing, and a folder is turned
  // down before any attempt to read it.
  std::error_code ec;
  const auto text = std::filesystem::is_regular_file(path, ec) ? Platform::Storage::ReadWholeFile(path) : std::nullopt;
  if (!text) {
    Report(issues, source, ConfigIssue::Severity::Error, {}, "cannot be read (missing, a folder or not readable)");
    return ThemeReadResult::FileNotReadable;
  }
  return ReadText(*text, source, out, issues);
}

// Writes the styles in sheet order with all three members, empty ones included. ReadText takes the
// result back, except that it skips a style whose name is empty.
std::string TextStyleSheetFile::ToJsonText(const Engine::TextStyleSheet& sheet) {
  Data::JsonTextWriter w;
  w.BeginObject();
  w.Name("styles");
  w.BeginArray();
  for (const Engine::TextStyle& style : sheet.styles) {
    w.BeginObject();
    w.Name("name");
    w.String(style.name);
    w.Name("opening");
    w.String(style.openingDefinition);
    w.Name("closing");
    w.String(style.closingDefinition);
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  return w.Take();
}

}  // namespace Mirvel::UI
