/*
 * Turns project file text into a ProjectConfiguration in stages: a nesting check, a JSON parse
 * that notes the order and repeats of the top-level names, one typed Read for each known member,
 * then checks on the values. Both public calls pass their text to Load, which fills a local record
 * and moves it to the caller's only when its IssueList has counted no error. A problem with one
 * member does not stop the run, so a single load reports them together; a nesting, parse or shape
 * problem returns at once. The member pointer stored in the field list decides, through
 * std::visit, which Read runs.
 */
#include "frame/ProjectConfigurationLoader.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <exception>
#include <fstream>
#include <limits>
#include <regex>
#include <sstream>
#include <system_error>
#include <type_traits>
#include <unordered_set>
#include <nlohmann/json.hpp>

#include "engine/InputNesting.h"
#include "engine/JsonNumber.h"
#include "engine/Log.h"
#include "frame/ProjectConfigurationFields.h"
#include "frame/JsonKindText.h"

namespace Mirvel::General {

namespace {

// Members are kept in a map (an ordered object would cost time quadratic in
// their number); their file order is noted while parsing.
using Json = nlohmann::json;

std::string Got(const Json& j) { return General::JsonKindText(j); }

// For AppFlow this gives "(0 to 2)"; the bound is the one ReadEnumValue checks, so message and
// check cannot disagree.
template <class E>
std::string EnumRangeText() {
  return "(0 to " + std::to_string(EnumMaxValue<E>()) + ")";
}

// Each Read returns an empty text on success, else what was expected.
std::string Read(const Json& j, std::string& out) {
  // The kind is tested before get, which throws on a value of another kind.
  if (!j.is_string()) return "expected a text" + Got(j);
  out = j.get<std::string>();
  return {};
}

std::string Read(const Json& j, bool& out) {
  if (!j.is_boolean()) return "expected true or false" + Got(j);
  out = j.get<bool>();
  return {};
}

// Only Fits returns the empty text. NotANumber leaves the switch, so that the message can add the
// kind of value found.
std::string Read(const Json& j, std::int32_t& out) {
  constexpr auto lo = std::numeric_limits<std::int32_t>::min();
  constexpr auto hi = std::numeric_limits<std::int32_t>::max();
  const std::string expected = "expected a whole number (" + std::to_string(lo) + " to " + std::to_string(hi) + ")";
  switch (Engine::FitJsonNumber(j, out)) {
    case Engine::NumberFit::Fits: return {};
    case Engine::NumberFit::NotWhole: return expected + ", got a number with a fraction";
    case Engine::NumberFit::OutOfRange: return expected;
    case Engine::NumberFit::NotANumber: break;
  }
  return expected + Got(j);
}

// The kind is tested first so that a text or a list gets a message naming what was found; the
// second message is left for numbers that do not fit.
std::string Read(const Json& j, float& out) {
  if (!j.is_number()) return "expected a number" + Got(j);
  if (Engine::FitJsonNumber(j, out) != Engine::NumberFit::Fits)
    return "expected a number within the range of a 32-bit float";
  return {};
}

std::string Read(const Json& j, AssetReference& out) {
  if (j.is_null()) {
    out = {};
    return {};
  }
  if (!j.is_string()) return "expected an asset name (a text) or null" + Got(j);
  out.name = j.get<std::string>();
  return {};
}

// Items are gathered in a local list, so one bad item fails the whole member and leaves the
// earlier list in place. A good list replaces the default one rather than adding to it.
std::string Read(const Json& j, std::vector<AssetReference>& out) {
  const std::string expected = "expected a list of asset names (texts or null)";
  if (!j.is_array()) return expected + Got(j);
  std::vector<AssetReference> items;
  for (const Json& item : j) {
    AssetReference ref;
    // The first character of Got's text is dropped because the sentence goes on after "one item".
    // That text must not be empty, or substr would throw.
    if (!Read(item, ref).empty()) return expected + ", one item" + Got(item).substr(1);
    items.push_back(std::move(ref));
  }
  out = std::move(items);
  return {};
}

// Reads into 64 bits and checks the range before the cast, as the cast itself checks nothing. For
// AppFlow, 2 is accepted, while 3 and -1 return false with out untouched.
template <class E>
bool ReadEnumValue(const Json& j, E& out) {
  std::int64_t v = 0;
  if (Engine::FitJsonNumber(j, v) != Engine::NumberFit::Fits || v < 0 || v > EnumMaxValue<E>()) return false;
  out = static_cast<E>(v);
  return true;
}

// The constraint keeps this to enumerations: a new field type without a Read of its own fails to
// compile at the std::visit in Load.
template <class E>
  requires std::is_enum_v<E>
std::string Read(const Json& j, E& out) {
  if (ReadEnumValue(j, out)) return {};
  // The kind is left out for a number, where "expected a number, got a number" would not help.
  return "expected a number " + EnumRangeText<E>() + (j.is_number() ? "" : Got(j));
}

std::string Read(const Json& j, std::vector<OnboardingState>& out) {
  const std::string expected = "expected a list of numbers " + EnumRangeText<OnboardingState>();
  if (!j.is_array()) return expected + Got(j);
  std::vector<OnboardingState> items;
  for (const Json& item : j) {
    OnboardingState state{};
    if (!ReadEnumValue(item, state)) return expected;
    items.push_back(state);
  }
  out = std::move(items);
  return {};
}

// Counts the insertions, deletions and replacements that turn a into b, ignoring case, with a
// single row of the usual table. After round i, row[j] is the distance between the first i
// characters of a and the first j of b. "apflow" against "appFlow" gives 1: one inserted "p".
std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // Keeps the upper left cell of the table, which the write to row would otherwise destroy
    // before the next column needs it.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      // The casts are needed because tolower is undefined for negative char values, which bytes of
      // UTF-8 text can be.
      const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                        std::tolower(static_cast<unsigned char>(b[j - 1]));
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// Suggestions cost an edit distance against every setting: they are made
// for the first few unknown members only, and for names no longer than a
// setting's name can be with two edits, so a file with thousands of unknown
// members still loads in time linear in its size.
constexpr int kMaxSuggestions = 20;
constexpr std::size_t kMaxSuggestedNameBytes = 64;

// The setting a misspelt member most likely meant (case ignored, at most two
// edits), or empty.
std::string_view ClosestFieldName(std::string_view name) {
  std::string_view best;
  // Starting at 3 with a strict comparison admits distances 0 to 2, and on a tie keeps the field
  // declared first.
  std::size_t bestDistance = 3;
  if (name.size() > kMaxSuggestedNameBytes) return best;
  for (const auto& field : ProjectConfigurationFields()) {
    // The distance is at least the difference in length.
    const std::size_t length = std::string_view(field.name).size();
    // Skips the costly comparison when the lengths alone rule the field out: a name of 5
    // characters against a field of 9 needs at least 4 edits.
    if ((length > name.size() ? length - name.size() : name.size() - length) >= bestDistance) continue;
    const std::size_t d = EditDistance(name, field.name);
    if (d < bestDistance) {
      bestDistance = d;
      best = field.name;
    }
  }
  return best;
}

// Decimal degrees as the map reads them: optional sign, digits, "." as the
// decimal point, surrounding blanks allowed, within [-limit, limit].
bool IsDecimalDegrees(std::string_view text, double limit) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  // from_chars accepts a leading minus but not a plus, so the plus is removed here.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  double value = 0;
  // from_chars ignores the locale, so a decimal comma never counts. With the fixed format "1e2"
  // stops at the "e", and the test that the whole text was used refuses it. "nan" does parse, but
  // fails the comparison with the limit.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  return ec == std::errc() && end == text.data() + text.size() && std::fabs(value) <= limit;
}

// An empty text passes, as all_of is true when there is nothing to test.
bool IsFolderName(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
  });
}

// The length must be exactly 32, so an empty text fails; CheckValues tests for an unset token
// first.
bool IsAccessToken(std::string_view text) {
  return text.size() == 32 &&
         std::all_of(text.begin(), text.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

// A member name from the file as it may appear in one issue line: control
// characters become "?" and a very long name is cut (at a character).
std::string PrintableName(std::string_view name) {
  constexpr std::size_t maxBytes = 64;
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are still added past the limit. A
    // three-byte character starting at offset 63 is therefore kept whole, and the cut falls after
    // 66 bytes.
    if (out.size() >= maxBytes && (byte & 0xC0) != 0x80) return out + "...";
    out += byte < 0x20 || byte == 0x7F ? '?' : name[i];
  }
  return out;
}

// Formats, logs and stores the issues of one load and counts its errors. It keeps a view of the
// source and a reference to the caller's vector, so both must outlive it.
class IssueList {
 public:
  IssueList(std::string_view source, std::vector<ConfigIssue>& issues) : source_(source), issues_(issues) {}

  // An empty member marks an issue about the whole file and leaves the member part out of the
  // line. Logging comes before push_back because that moves the text away.
  void Add(ConfigIssue::Severity severity, std::string_view member, const std::string& message) {
    ConfigIssue issue;
    issue.severity = severity;
    issue.member = PrintableName(member);
    issue.text = std::string(source_) + ": ";
    if (!member.empty()) issue.text += "member \"" + issue.member + "\": ";
    issue.text += message;
    if (severity == ConfigIssue::Severity::Error) {
      Engine::Log::Error(issue.text);
      ++errors_;
    } else {
      Engine::Log::Warning(issue.text);
    }
    issues_.push_back(std::move(issue));
  }
  void Error(std::string_view member, const std::string& message) {
    Add(ConfigIssue::Severity::Error, member, message);
  }
  void Warning(std::string_view member, const std::string& message) {
    Add(ConfigIssue::Severity::Warning, member, message);
  }
  // Counts only errors added through this object. The caller's vector may already hold issues from
  // earlier loads, so its contents cannot decide the result.
  int Errors() const { return errors_; }

 private:
  std::string_view source_;
  std::vector<ConfigIssue>& issues_;
  int errors_ = 0;
};

// The parser's own reason without the text it last read, which may be part
// of a secret; positions come from the parser.
std::string DescribeParseError(const nlohmann::json::parse_error& e) {
  const std::string what = e.what();
  std::string where;
  std::smatch m;
  static const std::regex position(R"(at line (\d+), column (\d+))");
  if (std::regex_search(what, m, position)) where = " at line " + m[1].str() + ", column " + m[2].str();
  std::string reason;
  // Starting at "syntax error" drops the library's prefix, whose position was already taken above.
  // Everything from "; last read" on is cut, since the parser quotes file text there. Without
  // "syntax error" only the position is reported.
  const auto start = what.find("syntax error");
  if (start != std::string::npos) {
    reason = what.substr(start);
    const auto lastRead = reason.find("; last read");
    if (lastRead != std::string::npos) reason.resize(lastRead);
  }
  return "not valid JSON" + where + (reason.empty() ? "" : ": " + reason);
}

// Semantic checks on values of the right type. Values are never quoted.
void CheckValues(const ProjectConfiguration& c, IssueList& list) {
  if (!IsFolderName(c.projectName))
    list.Error("projectName",
               "use letters, digits, \"-\" and \"_\" only; it names the project's folders in content storage");
  if (!c.mapStartingLon.empty() && !IsDecimalDegrees(c.mapStartingLon, 180.0))
    list.Error("mapStartingLon", "expected decimal degrees with \".\" as the decimal point (-180 to 180)");
  if (!c.mapStartingLat.empty() && !IsDecimalDegrees(c.mapStartingLat, 90.0))
    list.Error("mapStartingLat", "expected decimal degrees with \".\" as the decimal point (-90 to 90)");
  if (!c.defaultCMSAccessToken.empty() && !IsAccessToken(c.defaultCMSAccessToken))
    list.Warning("defaultCMSAccessToken", "expected 32 letters and digits (the value is not shown)");
  // rfind with position 0 can match only at the start, which makes it a prefix test.
  if (!c.slackWebhookUrl.empty() && c.slackWebhookUrl.rfind("https://", 0) != 0)
    list.Warning("slackWebhookUrl", "expected an https:// address (the value is not shown)");
}

LoadResult Load(std::string_view text, std::string_view source, ProjectConfiguration& out,
                std::vector<ConfigIssue>& issues) {
  IssueList list(source, issues);
  Json root;
  std::vector<std::string> order;  // each member once, where it first appears
  std::vector<std::string> repeated;
  // Runs on the raw text, so input nested too deeply never reaches the parser.
  if (!Engine::JsonNestingWithin(text)) {
    list.Error({}, "not read: " + Engine::NestingRefusal());
    return LoadResult::MalformedJson;
  }
  try {
    std::unordered_set<std::string> seen;
    const Json::parser_callback_t noteOrder = [&](int depth, Json::parse_event_t event, Json& parsed) {
      // Depth 1 is a name directly in the root object; names in nested objects come with a greater
      // depth and are not noted.
      if (event == Json::parse_event_t::key && depth == 1) {
        std::string key = parsed.get<std::string>();
        // insert takes a copy, so key can still be moved into one of the two lists.
        if (seen.insert(key).second)
          order.push_back(std::move(key));
        else
          repeated.push_back(std::move(key));
      }
      return true;
    };
    root = Json::parse(text.begin(), text.end(), noteOrder);
  } catch (const nlohmann::json::parse_error& e) {
    list.Error({}, DescribeParseError(e));
    return LoadResult::MalformedJson;
  } catch (const std::exception&) {
    list.Error({}, "not valid JSON");
    return LoadResult::MalformedJson;
  }
  // Text such as [1] or 5 is valid JSON and gets this far.
  if (!root.is_object()) {
    list.Error({}, "expected one JSON object with a member per setting" + Got(root));
    return LoadResult::MalformedJson;
  }

  ProjectConfiguration loaded;
  int suggestions = 0;
  // Walking the noted order lists the issues as the members stand in the file; the map itself
  // would give them sorted by name.
  for (const std::string& name : order) {
    const auto found = root.find(name);
    if (found == root.end()) continue;
    const Json& value = *found;
    const ProjectConfigurationField* field = FindProjectConfigurationField(name);
    if (!field) {
      std::string message = "is not a project setting and is ignored";
      const std::string_view closest = suggestions < kMaxSuggestions ? ClosestFieldName(name) : std::string_view();
      // Counts unknown members whether or not a suggestion was found, so from the 21st on the
      // warning comes without a search.
      ++suggestions;
      if (!closest.empty()) message += "; did you mean \"" + std::string(closest) + "\"?";
      list.Warning(name, message);
      continue;
    }
    // The pointer's type picks the overload: a bool member calls the Read for bool&. A failure is
    // noted and the loop goes on.
    const std::string problem =
        std::visit([&](auto member) { return Read(value, loaded.*member); }, field->member);
    if (!problem.empty()) list.Error(name, problem);
  }
  // A name given three times is here twice and gets two warnings. The parser has already kept the
  // last value.
  for (const std::string& name : repeated)
    list.Warning(name, "is given more than once; the last one is used");
  // Runs even after type errors, so that one load shows both sorts of problem.
  CheckValues(loaded, list);

  if (list.Errors() > 0) return LoadResult::InvalidValues;
  out = std::move(loaded);
  return LoadResult::Success;
}

}  // namespace

LoadResult ProjectConfigurationLoader::LoadFromFile(const std::filesystem::path& path, ProjectConfiguration& out,
                                                    std::vector<ConfigIssue>& issues) {
  const std::string source = path.string();
  try {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status)) {
      IssueList(source, issues).Error({}, "no such file; give the path of a project file");
      return LoadResult::FileNotReadable;
    }
    // Tested before opening, since some platforms let a stream open a folder and fail only when it
    // is read.
    if (std::filesystem::is_directory(status)) {
      IssueList(source, issues).Error({}, "is a folder; give the path of a project file");
      return LoadResult::FileNotReadable;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    if (in) bytes << in.rdbuf();
    // An empty file sets the fail state of bytes, not of in, so it goes on to Load instead of
    // being refused here.
    if (!in || in.bad()) {
      IssueList(source, issues).Error({}, "cannot be read");
      return LoadResult::FileNotReadable;
    }
    // The temporary string lives until Load returns, which is as long as the view of it is used.
    return Load(bytes.str(), source, out, issues);
  } catch (const std::exception&) {
    IssueList(source, issues).Error({}, "cannot be read");
    return LoadResult::FileNotReadable;
  }
}

LoadResult ProjectConfigurationLoader::LoadFromText(std::string_view text, std::string_view sourceName,
                                                    ProjectConfiguration& out, std::vector<ConfigIssue>& issues) {
  try {
    return Load(text, sourceName, out, issues);
  } catch (const std::exception&) {
    IssueList(sourceName, issues).Error({}, "cannot be read");
    return LoadResult::MalformedJson;
  }
}

}  // namespace Mirvel::General
