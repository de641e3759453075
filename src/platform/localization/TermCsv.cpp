/*
 * Turns CSV text into a term table and back. Parse checks size and encoding, lets ReadRecords
 * split the text into records, reads the languages from the header and then one term from each
 * filled row; the first problem stops it with a message naming the place. The result is built in a
 * table of its own and handed over at the very end, so a failed parse leaves the caller's table
 * alone. Write produces the same layout, quoting where ReadRecords would need it.
 */
#include "platform/localization/TermCsv.h"

#include <cstdint>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <unicode/utf8.h>

namespace Mirvel::Platform::Localization {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kDisabledSuffix = " (disabled)";
constexpr std::size_t kFixedColumns = 3;  // Key, Type, Desc
const char* const kFixedNames[kFixedColumns] = {"Key", "Type", "Desc"};

// A quoted field may contain line breaks, so a record can span several lines and its index does
// not give its line.
struct Record {
  int line = 0;  // where the record starts
  std::vector<std::string> fields;
};

// Both numbers count from 1, so callers with a zero-based column pass c + 1.
std::string Where(int line, std::size_t field) {
  return "line " + std::to_string(line) + ", field " + std::to_string(field) + ": ";
}

// Line of the first byte that is not well-formed UTF-8, or 0.
int FirstBadUtf8Line(std::string_view s) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
  // The ICU macro works with a 32-bit index; Parse refuses longer texts before calling this.
  const auto length = static_cast<std::int32_t>(s.size());
  int line = 1;
  for (std::int32_t i = 0; i < length;) {
    UChar32 c;
    // Moves i past the character and makes c negative when the bytes are ill-formed.
    U8_NEXT(bytes, i, length, c);
    if (c < 0) return line;
    if (c == '\n') ++line;
  }
  return 0;
}

// Splits the text strictly, one record per outer round and one field per inner round. A line break
// at the end of the text adds no extra record, while a blank line in between gives a record with
// one empty field. On failure `out` may already hold records.
bool ReadRecords(std::string_view s, std::vector<Record>& out, std::string& error) {
  std::size_t i = 0;
  int line = 1;
  while (i < s.size()) {
    Record record;
    record.line = line;
    for (;;) {
      const std::size_t fieldNumber = record.fields.size() + 1;
      std::string field;
      // A comma at the very end of the text opens one last, empty field.
      if (i < s.size() && s[i] == '"') {
        const int openedOn = line;
        ++i;
        for (;;) {
          if (i >= s.size()) {
            error = Where(openedOn, fieldNumber) + "a quoted field is not closed; end it with a quote (\")";
            return false;
          }
          const char c = s[i];
          if (c == '"') {
            // A doubled quote stands for one quote and does not close the field: "a""b" in the
            // text becomes a"b.
            if (i + 1 < s.size() && s[i + 1] == '"') {
              field += '"';
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          // Line breaks inside quotes belong to the field but still count, or later messages would
          // name the wrong line.
          if (c == '\n') ++line;
          field += c;
          ++i;
        }
        // After the closing quote only a comma, a line end or the end of the text may follow.
        if (i < s.size() && s[i] != ',' && s[i] != '\r' && s[i] != '\n') {
          error = Where(line, fieldNumber) +
                  "text follows the closing quote; put the whole field in quotes and double each quote inside it";
          return false;
        }
      } else {
        const std::size_t start = i;
        while (i < s.size() && s[i] != ',' && s[i] != '\r' && s[i] != '\n') {
          if (s[i] == '"') {
            error = Where(line, fieldNumber) +
                    "a quote inside an unquoted field; put the whole field in quotes and double each quote inside it";
            return false;
          }
          ++i;
        }
        field.assign(s.substr(start, i - start));
      }
      record.fields.push_back(std::move(field));
      // The last record needs no line end.
      if (i >= s.size()) break;
      if (s[i] == ',') {
        ++i;
        continue;
      }
      if (s[i] == '\r') {
        if (i + 1 >= s.size() || s[i + 1] != '\n') {
          error = Where(line, fieldNumber) + "a carriage return outside quotes; end records with CRLF or LF";
          return false;
        }
        ++i;
      }
      ++i;  // the line feed
      ++line;
      break;
    }
    out.push_back(std::move(record));
  }
  return true;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) { return SameLanguageCode(a, b); }

// Plain ASCII ranges, so the answer does not depend on the C locale.
bool IsCodeChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// "Name [code]" with an optional " (disabled)".
bool ParseLanguageHeader(std::string_view cell, LanguageData& out) {
  // "English [en] (disabled)" gives the name English, the code en and enabled = false. The suffix
  // has to match exactly, including its leading space and its case.
  bool enabled = true;
  if (cell.size() >= kDisabledSuffix.size() && cell.substr(cell.size() - kDisabledSuffix.size()) == kDisabledSuffix) {
    enabled = false;
    cell.remove_suffix(kDisabledSuffix.size());
  }
  if (cell.empty() || cell.back() != ']') return false;
  // The last bracket opens the code, so a name may contain brackets itself: "Serbian [Latin] [sr]"
  // has the code sr.
  const std::size_t open = cell.rfind('[');
  if (open == std::string_view::npos) return false;
  // The cell ends with ']', so `open` is at most size - 2 and the length cannot wrap. For "English
  // [en]" it is 12 - 8 - 2 = 2.
  const std::string_view code = cell.substr(open + 1, cell.size() - open - 2);
  if (code.empty()) return false;
  for (char c : code)
    if (!IsCodeChar(c)) return false;
  std::string_view name = cell.substr(0, open);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  // A bare "[en]" is accepted and uses its code as the name.
  out.name = name.empty() ? std::string(code) : std::string(name);
  out.code = std::string(code);
  out.enabled = enabled;
  return true;
}

bool AllEmpty(const std::vector<std::string>& fields) {
  for (const std::string& f : fields)
    if (!f.empty()) return false;
  return true;
}

// Quotes a field only when it holds a comma, a quote or a line break, the characters ReadRecords
// treats specially. Spaces need no quotes because the reader does not trim them.
void AppendField(std::string& out, std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += field;
    return;
  }
  out += '"';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace

bool TermCsv::Parse(std::string_view text, TermTable& table, std::string& error) {
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    error = "the spreadsheet text is larger than 2 GB; split it into several sources";
    return false;
  }
  // Left in place, the byte order mark would become part of the first header cell and "Key" would
  // not match.
  if (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());
  // Lines count from 1, so 0 can mean that no bad byte was found.
  if (const int bad = FirstBadUtf8Line(text)) {
    error = "line " + std::to_string(bad) + ": the text is not valid UTF-8; save the spreadsheet as UTF-8";
    return false;
  }
  std::vector<Record> records;
  if (!ReadRecords(text, records, error)) return false;
  if (records.empty()) {
    error = "the spreadsheet is empty; its first row must be the header Key,Type,Desc followed by one column per "
            "language such as English [en]";
    return false;
  }

  // Header. Trailing empty cells are what spreadsheet programs add past the last column.
  std::vector<std::string> header = records.front().fields;
  while (header.size() > kFixedColumns && header.back().empty()) header.pop_back();
  for (std::size_t c = 0; c < kFixedColumns; ++c) {
    // The size test comes first, so a header with fewer than three cells gets this error instead
    // of an access past its end.
    if (c >= header.size() || !EqualsIgnoringAsciiCase(header[c], kFixedNames[c])) {
      error = Where(records.front().line, c + 1) + "the header must begin with Key,Type,Desc";
      return false;
    }
  }
  TermTable parsed;
  for (std::size_t c = kFixedColumns; c < header.size(); ++c) {
    LanguageData language;
    // Trailing empty cells are gone by now, so an empty cell seen here lies between languages and
    // is refused like any other bad header.
    if (!ParseLanguageHeader(header[c], language)) {
      error = Where(records.front().line, c + 1) + "\"" + header[c] +
              "\" is not a language header; write it as Name [code], for example English [en], and add \" (disabled)\" "
              "to switch the language off";
      return false;
    }
    if (parsed.LanguageIndex(language.code) >= 0) {
      error = Where(records.front().line, c + 1) + "the language code " + language.code +
              " has a second column; keep one column per language";
      return false;
    }
    parsed.SetLanguage(language);
  }

  std::unordered_map<std::string, int> firstLine;
  for (std::size_t r = 1; r < records.size(); ++r) {
    Record& record = records[r];
    // Blank lines and rows of nothing but commas are skipped before the key check, which would
    // otherwise refuse them.
    if (AllEmpty(record.fields)) continue;
    // Empty cells past the header are harmless and cut off below; a filled one would lose its
    // text, so it is an error.
    for (std::size_t c = header.size(); c < record.fields.size(); ++c) {
      if (!record.fields[c].empty()) {
        error = Where(record.line, c + 1) + "a value beyond the last column (the header has " +
                std::to_string(header.size()) + "); delete it or add a language column";
        return false;
      }
    }
    // Also pads short rows, so the fixed fields can be indexed and each term gets one translation
    // per language. With a header of five cells, the row "ok,Text" gains three empty fields, two
    // of them translations.
    record.fields.resize(header.size());
    if (record.fields[0].empty()) {
      error = Where(record.line, 1) + "a row without a key; fill in its Key or delete the row";
      return false;
    }
    // The map keeps its own copy of the key, so moving the field into the term below does not
    // disturb it. Keys are compared exactly: "ok" and "OK" are two terms.
    auto [it, inserted] = firstLine.emplace(record.fields[0], record.line);
    if (!inserted) {
      error = Where(record.line, 1) + "the key " + record.fields[0] + " appears again (first on line " +
              std::to_string(it->second) + "); keep one row per key";
      return false;
    }
    TermData term;
    term.key = std::move(record.fields[0]);
    term.type = std::move(record.fields[1]);
    term.description = std::move(record.fields[2]);
    term.translations.assign(std::make_move_iterator(record.fields.begin() + kFixedColumns),
                             std::make_move_iterator(record.fields.end()));
    parsed.Add(std::move(term));
  }
  table = std::move(parsed);
  return true;
}

// Disabled languages are written with their translations, so switching one off loses no text. A
// table without terms gives just the header row, which Parse accepts.
std::string TermCsv::Write(const TermTable& table) {
  std::string out;
  out += "Key,Type,Desc";
  for (const LanguageData& language : table.Languages()) {
    out += ',';
    AppendField(out, language.name + " [" + language.code + "]" + (language.enabled ? "" : std::string(kDisabledSuffix)));
  }
  out += "\r\n";
  for (const TermData& term : table.Terms()) {
    AppendField(out, term.key);
    out += ',';
    AppendField(out, term.type);
    out += ',';
    AppendField(out, term.description);
    // Written in stored order under the language headers above; an empty translation still gets
    // its comma, which keeps the later columns in place.
    for (const std::string& t : term.translations) {
      out += ',';
      AppendField(out, t);
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace Mirvel::Platform::Localization
