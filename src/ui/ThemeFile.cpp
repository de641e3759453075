/*
 * Turns theme JSON into a ThemeConfiguration and back. Read fetches the text and passes it to
 * ReadText, which checks the nesting, parses, and walks the root's members, handing each known one
 * to its own reader. Those readers check a value's kind before using it and report problems
 * through one shared IssueList, so a bad value costs an entry or a member but not the theme. The
 * result is built aside and moved to the caller at the end. ToJsonText writes the same members in
 * a fixed order, using the same name tables as the readers.
 */
#include "ui/ThemeFile.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <exception>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include "data/JsonTextWriter.h"
#include "engine/InputNesting.h"
#include "engine/Log.h"
#include "frame/JsonKindText.h"
#include "engine/JsonNumber.h"
#include "platform/storage/AtomicFile.h"
#include "platform/storage/FileNames.h"

namespace Mirvel::UI {

namespace {

using Json = nlohmann::ordered_json;
using General::ConfigIssue;

// Serves both directions: ReadTextClass searches it by name, AnchorName by value. Names match
// exactly, so "upperleft" is refused. An anchor missing here could be neither read nor written
// under its own name.
constexpr std::array<std::pair<std::string_view, Engine::TextAnchor>, 9> kAnchors = {{
    {"UpperLeft", Engine::TextAnchor::UpperLeft},
    {"UpperCenter", Engine::TextAnchor::UpperCenter},
    {"UpperRight", Engine::TextAnchor::UpperRight},
    {"MiddleLeft", Engine::TextAnchor::MiddleLeft},
    {"MiddleCenter", Engine::TextAnchor::MiddleCenter},
    {"MiddleRight", Engine::TextAnchor::MiddleRight},
    {"LowerLeft", Engine::TextAnchor::LowerLeft},
    {"LowerCenter", Engine::TextAnchor::LowerCenter},
    {"LowerRight", Engine::TextAnchor::LowerRight},
}};

// The order here is the order in which ToJsonText writes styles: a file with ["Italic", "Bold"] is
// written back as ["Bold", "Italic"]. Normal has no entry, since an empty list stands for it.
constexpr std::array<std::pair<std::string_view, Engine::FontStyles>, 7> kStyles = {{
    {"Bold", Engine::FontStyles::Bold},
    {"Italic", Engine::FontStyles::Italic},
    {"Underline", Engine::FontStyles::Underline},
    {"LowerCase", Engine::FontStyles::LowerCase},
    {"UpperCase", Engine::FontStyles::UpperCase},
    {"SmallCaps", Engine::FontStyles::SmallCaps},
    {"Strikethrough", Engine::FontStyles::Strikethrough},
}};

std::string_view AnchorName(Engine::TextAnchor anchor) {
  for (const auto& [name, value] : kAnchors)
    if (value == anchor) return name;
  // A value outside the table is written as "UpperLeft", so the writer still produces a name the
  // reader accepts.
  return kAnchors[0].first;
}

std::string Got(const Json& j) { return General::JsonKindText(j); }

// Theme files hold no secrets, so a bad value may be shown, but only a short
// and printable piece of it.
std::string Quoted(std::string_view text) {
  // Counted in bytes: a text of 41 bytes shows its first 40 and then the dots.
  constexpr std::size_t kMax = 40;
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size() && i < kMax; ++i) {
    // Where char is signed, bytes from 0x80 up would be negative and pass for control characters;
    // as unsigned they go through unchanged, which keeps UTF-8 letters readable.
    const auto byte = static_cast<unsigned char>(text[i]);
    out += byte < 0x20 || byte == 0x7F ? '?' : text[i];
  }
  if (text.size() > kMax) out += "...";
  return out + "\"";
}

// The single outlet for problems: each one goes to the log and to the caller's list with the same
// text. It only borrows the source name and the list, so both must outlive it.
class IssueList {
 public:
  IssueList(std::string_view source, std::vector<ConfigIssue>& issues) : source_(source), issues_(issues) {}

  // `member` is the path inside the file, such as colors[3].color; it is left empty for problems
  // with the whole file, and the text then goes straight from the source to the message.
  void Add(ConfigIssue::Severity severity, const std::string& member, const std::string& message) {
    ConfigIssue issue;
    issue.severity = severity;
    issue.member = member;
    issue.text = std::string(source_) + ": ";
    if (!member.empty()) issue.text += "member \"" + member + "\": ";
    issue.text += message;
    if (severity == ConfigIssue::Severity::Error)
      Engine::Log::Error(issue.text);
    else
      Engine::Log::Warning(issue.text);
    // Must stay last, because the log calls above still need the text that is moved away here.
    issues_.push_back(std::move(issue));
  }
  void Error(const std::string& member, const std::string& message) {
    Add(ConfigIssue::Severity::Error, member, message);
  }
  void Warning(const std::string& member, const std::string& message) {
    Add(ConfigIssue::Severity::Warning, member, message);
  }

 private:
  std::string_view source_;
  std::vector<ConfigIssue>& issues_;
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Maps 0..1 to 0..255, rounding halves up: 0.5 gives 127.5 and so 128. Parsing that byte gives
// 128/255, which formats to 128 again, so a colour changes at most on its first write.
std::uint8_t ToByte(float channel) {
  // Clamping would let a NaN through, and rounding it has no defined result.
  if (std::isnan(channel)) return 0;
  return static_cast<std::uint8_t>(std::lround(std::clamp(channel, 0.0f, 1.0f) * 255.0f));
}

constexpr const char* kColorForm = " is not a colour (\"#RRGGBB\" or \"#RRGGBBAA\")";

// Each reader of a member reports its own problem and returns false; the
// target keeps its value then.
bool ReadNumber(const Json& j, const std::string& member, float& out, IssueList& list) {
  if (!j.is_number()) {
    list.Error(member, "expected a number" + Got(j) + "; the default is kept");
    return false;
  }
  // Valid JSON may still hold a number too large for a float, such as 1e300.
  if (Engine::FitJsonNumber(j, out) != Engine::NumberFit::Fits) {
    list.Error(member, "the number is out of range; the default is kept");
    return false;
  }
  return true;
}

bool ReadText(const Json& j, const std::string& member, std::string& out, IssueList& list) {
  if (!j.is_string()) {
    list.Error(member, "expected a text" + Got(j) + "; the default is kept");
    return false;
  }
  out = j.get<std::string>();
  return true;
}

bool ReadReference(const Json& j, const std::string& member, General::AssetReference& out, IssueList& list) {
  // Null is a proper value here, meaning no asset: it clears the name and raises no issue.
  // ToJsonText writes null for an unset reference, so the two match.
  if (j.is_null()) {
    out.name.clear();
    return true;
  }
  if (!j.is_string()) {
    list.Error(member, "expected an asset name (a text) or null" + Got(j) + "; none is used");
    return false;
  }
  out.name = j.get<std::string>();
  return true;
}

// `consequence` ends the message with what the caller does about a failure: a colour entry is
// skipped, a text class keeps its default. `out` is assigned only once the whole text has parsed.
bool ReadColorValue(const Json& j, const std::string& member, glm::vec4& out, IssueList& list,
                    const char* consequence) {
  if (!j.is_string()) {
    list.Error(member, std::string("expected a colour text (\"#RRGGBB\" or \"#RRGGBBAA\")") + Got(j) + consequence);
    return false;
  }
  const std::string text = j.get<std::string>();
  const auto color = ThemeFile::ParseColor(text);
  if (!color) {
    list.Error(member, Quoted(text) + kColorForm + consequence);
    return false;
  }
  out = *color;
  return true;
}

void ReadColors(const Json& j, ThemeConfiguration& theme, IssueList& list) {
  if (!j.is_array()) {
    list.Error("colors", "expected a list of {\"colorName\", \"color\"} entries" + Got(j) + "; no colours are read");
    return;
  }
  // Holds the names of accepted entries only. If the first "A" has a bad colour and the second a
  // good one, the second draws no repeat warning, because it is the only "A" in the theme.
  std::set<std::string> seen;
  for (std::size_t i = 0; i < j.size(); ++i) {
    const Json& e = j[i];
    const std::string at = "colors[" + std::to_string(i) + "]";
    if (!e.is_object()) {
      list.Error(at, "expected an object with \"colorName\" and \"color\"" + Got(e) + "; entry skipped");
      continue;
    }
    for (const auto& [key, value] : e.items())
      if (key != "colorName" && key != "color") list.Warning(at + "." + key, "is not an entry member and is ignored");
    NamedColor entry;
    const auto name = e.find("colorName");
    if (name == e.end() || !name->is_string()) {
      list.Error(at + ".colorName",
                 (name == e.end() ? std::string("is missing") : "expected a text" + Got(*name)) + "; entry skipped");
      continue;
    }
    entry.colorName = name->get<std::string>();
    const auto color = e.find("color");
    if (color == e.end()) {
      list.Error(at + ".color", "is missing; entry skipped");
      continue;
    }
    if (!ReadColorValue(*color, at + ".color", entry.color, list, "; entry skipped")) continue;
    if (!ColorNameFromText(entry.colorName))
      list.Warning(at + ".colorName", Quoted(entry.colorName) + " is no theme colour name; kept, but code never asks for it");
    if (!seen.insert(entry.colorName).second)
      list.Warning(at + ".colorName", Quoted(entry.colorName) +
                                          " is given more than once; code takes the first, themed elements the last");
    // Unknown and repeated names arrive here too, since they only earn warnings. List order must
    // follow the file, as the lookup rules depend on it.
    theme.colors.push_back(std::move(entry));
  }
}

void ReadStyles(const Json& j, const std::string& member, Engine::FontStyles& out, IssueList& list) {
  if (!j.is_array()) {
    list.Error(member, "expected a list of style names" + Got(j) + "; no styles are set");
    return;
  }
  // Styles are gathered aside and replace `out` as a whole at the end. ["Bold", "bold", "Italic"]
  // gives Bold and Italic plus one error for element 1. A value that is not a list returns earlier
  // and leaves `out` alone.
  Engine::FontStyles styles = Engine::FontStyles::Normal;
  for (std::size_t i = 0; i < j.size(); ++i) {
    const std::string at = member + "[" + std::to_string(i) + "]";
    if (!j[i].is_string()) {
      list.Error(at, "expected a style name" + Got(j[i]) + "; skipped");
      continue;
    }
    const std::string name = j[i].get<std::string>();
    const auto it = std::find_if(kStyles.begin(), kStyles.end(), [&](const auto& s) { return s.first == name; });
    if (it == kStyles.end()) {
      list.Error(at, Quoted(name) + " is not a style (Bold, Italic, Underline, LowerCase, UpperCase, SmallCaps, "
                                    "Strikethrough); skipped");
      continue;
    }
    styles = styles | it->second;
  }
  out = styles;
}

// Goes through the members the file has, not those a class could have, so an absent setting keeps
// its default without any issue. The results of the readers are ignored on purpose: a bad setting
// does not drop the class.
void ReadTextClass(const Json& e, const std::string& at, ThemeTextClass& c, IssueList& list) {
  for (const auto& [key, value] : e.items()) {
    const std::string member = at + "." + key;
    if (key == "className") {
      ReadText(value, member, c.className, list);
    } else if (key == "font") {
      ReadReference(value, member, c.font, list);
    } else if (key == "fontSize") {
      ReadNumber(value, member, c.fontSize, list);
    } else if (key == "alignment") {
      // A value that is no text is treated like an unknown name, so one test below covers both.
      // The kind must be checked first, because get<std::string>() throws on other kinds.
      const auto it = value.is_string() ? std::find_if(kAnchors.begin(), kAnchors.end(),
                                                       [&](const auto& a) { return a.first == value.get<std::string>(); })
                                        : kAnchors.end();
      if (it == kAnchors.end())
        list.Error(member, "expected an alignment name (UpperLeft, UpperCenter, ... LowerRight)" +
                               (value.is_string() ? ", got " + Quoted(value.get<std::string>()) : Got(value)) +
                               "; the default is kept");
      else
        c.alignment = it->second;
    } else if (key == "fontStyles") {
      ReadStyles(value, member, c.fontStyles, list);
    } else if (key == "autosizeFontMin") {
      ReadNumber(value, member, c.autosizeFontMin, list);
    } else if (key == "autosizeFontMax") {
      ReadNumber(value, member, c.autosizeFontMax, list);
    } else if (key == "textColor") {
      ReadColorValue(value, member, c.textColor, list, "; the default is kept");
    } else if (key == "characterSpacing") {
      ReadNumber(value, member, c.characterSpacing, list);
    } else if (key == "lineSpacing") {
      ReadNumber(value, member, c.lineSpacing, list);
    } else {
      list.Warning(member, "is not a text class setting and is ignored");
    }
  }
}

void ReadTextClasses(const Json& j, ThemeConfiguration& theme, IssueList& list) {
  if (!j.is_array()) {
    list.Error("textClasses", "expected a list of text classes" + Got(j) + "; no text classes are read");
    return;
  }
  std::set<std::string> seen;
  for (std::size_t i = 0; i < j.size(); ++i) {
    const std::string at = "textClasses[" + std::to_string(i) + "]";
    if (!j[i].is_object()) {
      list.Error(at, "expected an object" + Got(j[i]) + "; class skipped");
      continue;
    }
    ThemeTextClass c;
    ReadTextClass(j[i], at, c, list);
    // A class with a missing or bad className keeps the default name and is still added; two such
    // classes therefore count as a repeat. Repeats stay in the list.
    if (!seen.insert(c.className).second)
      list.Warning(at + ".className", Quoted(c.className) + " is given more than once; the first one is used");
    theme.textClasses.push_back(std::move(c));
  }
}

}  // namespace

std::filesystem::path ThemeFile::PathFor(const std::filesystem::path& projectFile,
                                         const General::ProjectConfiguration& settings) {
  std::string base;
  if (settings.theme.IsSet()) {
    // Drops folders before the check: "night/Night" becomes "Night", so the theme file stays in
    // the project's folder.
    const std::filesystem::path name = std::filesystem::path(settings.theme.name).filename();
    if (Platform::Storage::IsPlainFileName(name.string())) base = name.string();
  }
  // Reached with an empty base both when no theme is named and when its name is not usable as a
  // file name; either way the project file's own name serves.
  if (base.empty()) base = projectFile.stem().string();
  return projectFile.parent_path() / (base + kExtension);
}

std::optional<glm::vec4> ThemeFile::ParseColor(std::string_view text) {
  // The length test must come first: it makes text[0] valid and guarantees the loop complete digit
  // pairs.
  if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return std::nullopt;
  float channels[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  // Takes one digit pair per channel. With 7 characters c runs from 0 to 2 and alpha keeps its
  // 1.0; with 9 it also reaches 3, whose digits are at positions 7 and 8.
  for (std::size_t c = 0; c * 2 + 1 < text.size(); ++c) {
    const int hi = HexDigit(text[1 + c * 2]);
    const int lo = HexDigit(text[2 + c * 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // The pair "80" gives 8 * 16 + 0 = 128, hence 128/255, about 0.502.
    channels[c] = static_cast<float>(hi * 16 + lo) / 255.0f;
  }
  return glm::vec4(channels[0], channels[1], channels[2], channels[3]);
}

std::string ThemeFile::FormatColor(glm::vec4 color) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const std::uint8_t bytes[4] = {ToByte(color.r), ToByte(color.g), ToByte(color.b), ToByte(color.a)};
  std::string out = "#";
  // Opacity is judged on the rounded byte, not on the float: an alpha of 0.999 becomes 255 and is
  // left out, just as 1.0 is.
  const int count = bytes[3] == 255 ? 3 : 4;
  for (int i = 0; i < count; ++i) {
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 0xF];
  }
  return out;
}

ThemeReadResult ThemeFile::ReadText(std::string_view text, std::string_view sourceName, ThemeConfiguration& out,
                                    std::vector<ConfigIssue>& issues) {
  IssueList list(sourceName, issues);
  Json root;
  // Checked on the raw text, before the parser builds any values from it.
  if (!Engine::JsonNestingWithin(text)) {
    list.Error({}, "not read: " + Engine::NestingRefusal());
    return ThemeReadResult::MalformedJson;
  }
  try {
    root = Json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::parse_error& e) {
    list.Error({}, std::string("not valid JSON: ") + e.what());
    return ThemeReadResult::MalformedJson;
  } catch (const std::exception&) {
    // Reached for failures that are not syntax errors; for a number like 1e999 the library throws
    // out_of_range instead of parse_error.
    list.Error({}, "not valid JSON");
    return ThemeReadResult::MalformedJson;
  }
  if (!root.is_object()) {
    list.Error({}, "expected one JSON object with \"colors\", \"textClasses\" and \"poiPanelStyleSheet\"" + Got(root));
    return ThemeReadResult::MalformedJson;
  }
  // Filled aside so that `out` stays as it was if something below throws.
  ThemeConfiguration theme;
  try {
    // ordered_json keeps the members in file order, so issues are listed in the order an author
    // meets them.
    for (const auto& [key, value] : root.items()) {
      if (key == "colors")
        ReadColors(value, theme, list);
      else if (key == "textClasses")
        ReadTextClasses(value, theme, list);
      else if (key == "poiPanelStyleSheet")
        ReadReference(value, key, theme.poiPanelStyleSheet, list);
      else
        list.Warning(key, "is not a theme member and is ignored");
    }
  } catch (const std::exception&) {
    // Every access above is type-checked first; this only keeps a missed
    // case from crossing the boundary.
    list.Error({}, "could not be read as a theme");
    return ThemeReadResult::MalformedJson;
  }
  // The file does not store this link, so it is carried over before the assignment replaces `out`.
  // poiPanelStyles is not carried over: it comes back empty, and whoever loads the sheet sets it
  // afterwards.
  theme.projectManager = out.projectManager;
  out = std::move(theme);
  return ThemeReadResult::Success;
}

ThemeReadResult ThemeFile::Read(const std::filesystem::path& path, ThemeConfiguration& out,
                                std::vector<ConfigIssue>& issues) {
  const std::string source = path.string();
  std::error_code ec;
  // The kind test turns folders away before anything is opened, and with `ec` a failed test counts
  // as not a file.
  const auto text = std::filesystem::is_regular_file(path, ec) ? Platform::Storage::ReadWholeFile(path) : std::nullopt;
  if (!text) {
    IssueList(source, issues).Error({}, "cannot be read (missing, a folder or not readable)");
    return ThemeReadResult::FileNotReadable;
  }
  return ReadText(*text, source, out, issues);
}

// Entries are written in list order with repeats kept, so both lookup rules give the same answers
// after reading back. Of the style sheet only its name is stored, not the loaded styles. Each Name
// call must be followed by exactly one value, which is why unset references write null instead of
// nothing.
std::string ThemeFile::ToJsonText(const ThemeConfiguration& theme) {
  Data::JsonTextWriter w;
  w.BeginObject();
  w.Name("colors");
  w.BeginArray();
  for (const NamedColor& e : theme.colors) {
    w.BeginObject();
    w.Name("colorName");
    w.String(e.colorName);
    w.Name("color");
    w.String(FormatColor(e.color));
    w.EndObject();
  }
  w.EndArray();
  w.Name("textClasses");
  w.BeginArray();
  for (const ThemeTextClass& c : theme.textClasses) {
    w.BeginObject();
    w.Name("className");
    w.String(c.className);
    w.Name("font");
    if (c.font.IsSet())
      w.String(c.font.name);
    else
      w.Null();
    w.Name("fontSize");
    w.Float(c.fontSize);
    w.Name("alignment");
    w.String(AnchorName(c.alignment));
    w.Name("fontStyles");
    w.BeginArray();
    // Walks the table rather than the flags, which fixes the order of the names; with no style set
    // the list stays empty.
    for (const auto& [name, flag] : kStyles)
      if (Engine::HasStyle(c.fontStyles, flag)) w.String(name);
    w.EndArray();
    w.Name("autosizeFontMin");
    w.Float(c.autosizeFontMin);
    w.Name("autosizeFontMax");
    w.Float(c.autosizeFontMax);
    w.Name("textColor");
    w.String(FormatColor(c.textColor));
    w.Name("characterSpacing");
    w.Float(c.characterSpacing);
    w.Name("lineSpacing");
    w.Float(c.lineSpacing);
    w.EndObject();
  }
  w.EndArray();
  w.Name("poiPanelStyleSheet");
  if (theme.poiPanelStyleSheet.IsSet())
    w.String(theme.poiPanelStyleSheet.name);
  else
    w.Null();
  w.EndObject();
  return w.Take();
}

std::string ThemeFile::Write(const std::filesystem::path& path, const ThemeConfiguration& theme) {
  // The full text exists before the storage call starts, so building it cannot leave a
  // half-written file.
  return Platform::Storage::WriteAtomically(path, ToJsonText(theme));
}

}  // namespace Mirvel::UI
