/*
 * Checks the conversion between CSV text and TermTable in both directions. Parse fills a table
 * from text and Write turns a table into one canonical form, so most tests parse an input and
 * compare the written result byte for byte. Accepted variants must all end in the same canonical
 * text, while malformed text must be refused with its position and leave the table as it was. The
 * last test merges two parsed tables and reads the outcome through Write as well.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/localization/TermCsv.h"

namespace Mirvel::Platform::Localization {
namespace {

// Binary mode keeps the \r\n line ends as stored; a text-mode read on Windows would turn them into
// \n and spoil the byte comparison. A file that can't be opened yields an empty string, which the
// round-trip test checks for first.
std::string Golden() {
  std::ifstream in(std::filesystem::path(MIRVEL_FIXTURES_DIR) / "localization" / "Terms.csv", std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The search resumes behind the inserted text. Replacing \r\n with ,,\r\n would otherwise find the
// same line end again and never finish. The searched text must not be empty.
std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

TEST(TermCsv, GoldenFixtureRoundTripsByteForByte) {
  const std::string text = Golden();
  ASSERT_FALSE(text.empty()) << "fixture missing";
  TermTable table;
  std::string error;
  ASSERT_TRUE(TermCsv::Parse(text, table, error)) << error;

  // A term's translations are matched to the languages by position: translations[1] belongs to
  // Languages()[1]. The disabled French column still takes its place in the list.
  ASSERT_EQ(table.Languages().size(), 4u);
  EXPECT_EQ(table.Languages()[2].name, "العربية");
  EXPECT_EQ(table.Languages()[2].code, "ar");
  EXPECT_TRUE(table.Languages()[2].enabled);
  EXPECT_EQ(table.Languages()[3].code, "fr");
  EXPECT_FALSE(table.Languages()[3].enabled);
  ASSERT_EQ(table.TermCount(), 6u);
  const TermData* share = table.Find("Share.Message");
  ASSERT_TRUE(share);
  EXPECT_EQ(share->translations[0], "Join my tour \"Old Town\", it starts here");
  const TermData* scene = table.Find("scene001.description");
  ASSERT_TRUE(scene);
  EXPECT_EQ(scene->description, " two lines ") << "spaces are part of a field";
  EXPECT_EQ(scene->translations[1], "Erste Zeile\nZweite Zeile");
  EXPECT_EQ(table.Find("Popup.Error.FailedToUploadDatabase")->description, "Upload error, {reason} is the cause");
  EXPECT_EQ(table.Find("station001.title")->type, "");

  // Equality here means that row order, column order, quoting and line ends all survive, not just
  // the values checked above.
  EXPECT_EQ(TermCsv::Write(table), text);
}

TEST(TermCsv, AcceptsSpreadsheetVariantsAndWritesTheCanonicalText) {
  const std::string golden = Golden();
  struct Case {
    const char* what;
    std::string text;
  };
  // Each variant is derived from the golden text, so a change to the fixture carries over. The cut
  // at 13 removes exactly Key,Type,Desc (3 + 1 + 4 + 1 + 4 characters), and the cut of 2 removes
  // the last \r\n. The line break inside the German scene text is a bare \n, so replacing \r\n
  // doesn't touch it.
  const Case cases[] = {
      {"byte-order mark", "\xEF\xBB\xBF" + golden},
      {"LF line ends", ReplaceAll(golden, "\r\n", "\n")},
      {"no final line end", golden.substr(0, golden.size() - 2)},
      {"empty cells past the last column", ReplaceAll(golden, "\r\n", ",,\r\n")},
      {"blank rows", ReplaceAll(golden, "\r\nButton", "\r\n\r\n,,,,\r\nButton")},
      {"header in other case", "KEY,type,DESC" + golden.substr(13)},
  };
  for (const Case& c : cases) {
    TermTable table;
    std::string error;
    ASSERT_TRUE(TermCsv::Parse(c.text, table, error)) << c.what << ": " << error;
    EXPECT_EQ(TermCsv::Write(table), golden) << c.what;
  }
}

TEST(TermCsv, ShortRowsReadAsEmptyCells) {
  TermTable table;
  std::string error;
  ASSERT_TRUE(TermCsv::Parse("Key,Type,Desc,English [en],Deutsch [de]\nA\nB,Text,,Bee\n", table, error)) << error;
  // Write pads each row to the full column count: A has one cell and gets four empty ones, B has
  // four and gets one.
  EXPECT_EQ(TermCsv::Write(table), "Key,Type,Desc,English [en],Deutsch [de]\r\nA,,,,\r\nB,Text,,Bee,\r\n");
}

// A text that ends in a comma once made the reader look one byte past its
// end; the comma opens one more, empty field.
TEST(TermCsv, ATextEndingInACommaEndsWithAnEmptyField) {
  std::ifstream in(std::filesystem::path(MIRVEL_FIXTURES_DIR) / "localization" / "EndsInComma.csv", std::ios::binary);
  std::ostringstream fixture;
  fixture << in.rdbuf();
  struct Case {
    std::string text;
    std::string written;  // empty: refused
  };
  // An empty header cell at the end of the line is dropped, so Key,Type,Desc, is a valid table
  // without languages. The lone comma gives two empty header cells, which don't start with the
  // required columns, and is refused.
  const Case cases[] = {
      {fixture.str(), "Key,Type,Desc,English [en]\r\nGreeting,Text,,Hello\r\n"},
      {"Key,Type,Desc,", "Key,Type,Desc\r\n"},
      {"Key,Type,Desc,English [en]\nA,", "Key,Type,Desc,English [en]\r\nA,,,\r\n"},
      {"Key,Type,Desc,English [en]\nA,,,\"x\",", "Key,Type,Desc,English [en]\r\nA,,,x\r\n"},
      {",", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TermTable table;
    std::string error;
    const bool parsed = TermCsv::Parse(c.text, table, error);
    EXPECT_EQ(parsed, !c.written.empty()) << error;
    if (parsed) EXPECT_EQ(TermCsv::Write(table), c.written);
  }
}

TEST(TermCsv, AnyFieldTextSurvivesWriteThenParse) {
  struct Case {
    std::string value;
    std::string written;
  };
  // Only a comma, a quote, \r or \n makes Write put quotes around a field; padding spaces and
  // non-ASCII letters don't. Quotes inside are doubled, so a single quote becomes four: two around
  // the field and two for the character.
  const Case cases[] = {
      {"plain", "plain"},
      {"", ""},
      {" padded ", " padded "},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""},
      {"line\nbreak", "\"line\nbreak\""},
      {"windows\r\nbreak", "\"windows\r\nbreak\""},
      {"lone\rreturn", "\"lone\rreturn\""},
      {"Grüße ✓ مرحبا", "Grüße ✓ مرحبا"},
  };
  for (const Case& c : cases) {
    TermTable table;
    std::string error;
    ASSERT_TRUE(TermCsv::Parse("Key,Type,Desc,English [en]\r\n", table, error)) << error;
    // The table has one language column, so the term carries exactly one translation, and the
    // value under test lands in the fourth cell of the row.
    table.Add(TermData{"k", "Text", "", {c.value}});
    const std::string text = TermCsv::Write(table);
    EXPECT_EQ(text, "Key,Type,Desc,English [en]\r\nk,Text,," + c.written + "\r\n");
    TermTable back;
    ASSERT_TRUE(TermCsv::Parse(text, back, error)) << error;
    ASSERT_TRUE(back.Find("k"));
    EXPECT_EQ(back.Find("k")->translations.at(0), c.value);
  }
}

TEST(TermCsv, LanguageHeadersKeepNameCodeAndEnabledFlag) {
  TermTable table;
  std::string error;
  // Only the last bracket pair is the code, so Chinese [Simplified] remains whole as the name. The
  // header [ja] comes back as ja [ja]: its name was filled in from the code while parsing.
  ASSERT_TRUE(TermCsv::Parse("Key,Type,Desc,Chinese [Simplified] [zh-CN],[ja],Dansk [da] (disabled)\r\n", table, error))
      << error;
  ASSERT_EQ(table.Languages().size(), 3u);
  EXPECT_EQ(table.Languages()[0].name, "Chinese [Simplified]");
  EXPECT_EQ(table.Languages()[0].code, "zh-CN");
  EXPECT_EQ(table.Languages()[1].name, "ja") << "a header without a name is named by its code";
  EXPECT_FALSE(table.Languages()[2].enabled);
  EXPECT_EQ(TermCsv::Write(table), "Key,Type,Desc,Chinese [Simplified] [zh-CN],ja [ja],Dansk [da] (disabled)\r\n");
}

TEST(TermCsv, MalformedTextIsRefusedWithWhereAndHowAndTheTableKept) {
  const std::string header = "Key,Type,Desc,English [en]\r\n";
  struct Case {
    std::string text;
    const char* errorPart;
  };
  const Case cases[] = {
      {"", "empty"},
      {"\xEF\xBB\xBF", "empty"},
      {"Name,Type,Desc,English [en]\r\n", "must begin with Key,Type,Desc"},
      {"Key,Type\r\n", "must begin with Key,Type,Desc"},
      {"Key,Type,Desc,English\r\n", "write it as Name [code]"},
      {"Key,Type,Desc,English [],German [de]\r\n", "line 1, field 4"},
      {"Key,Type,Desc,,English [en]\r\n", "line 1, field 4"},
      {"Key,Type,Desc,English [en],Englisch [EN]\r\n", "second column"},
      {header + "a,Text,,\"never closed\r\n", "line 2, field 4: a quoted field is not closed"},
      {header + "a,Te\"xt,,x\r\n", "line 2, field 2: a quote inside an unquoted field"},
      {header + "a,\"Text\"x,,x\r\n", "text follows the closing quote"},
      {header + "a,Text,,x\rb\r\n", "carriage return"},
      {header + "a,Text,,x,surplus\r\n", "line 2, field 5: a value beyond the last column"},
      {header + ",Text,,orphan\r\n", "line 2, field 1: a row without a key"},
      {header + "a,Text,,\"two\nlines\"\r\nb,,,\r\na,,,\r\n", "line 5, field 1: the key a appears again (first on line 2)"},
      {header + "a,Text,,caf\xE9\r\n", "line 2: the text is not valid UTF-8"},
  };
  for (const Case& c : cases) {
    TermTable table;
    std::string error;
    ASSERT_TRUE(TermCsv::Parse(header + "kept,Text,,still here\r\n", table, error));
    // A separate copy, taken after a good parse, so that the comparison below also notices a
    // refused text that was partly written into the table.
    const TermTable before = table;
    EXPECT_FALSE(TermCsv::Parse(c.text, table, error)) << c.text;
    EXPECT_NE(error.find(c.errorPart), std::string::npos) << "for " << c.text << " got: " << error;
    EXPECT_TRUE(table == before) << c.text;
  }
}

TEST(TermTable, MergeTakesNonEmptyIncomingCellsAndKeepsTheRest) {
  TermTable base;
  TermTable incoming;
  std::string error;
  ASSERT_TRUE(TermCsv::Parse("Key,Type,Desc,English [en],Deutsch [de]\r\n"
                             "both,Text,old desc,old en,old de\r\n"
                             "baseOnly,Text,,base en,base de\r\n",
                             base, error));
  ASSERT_TRUE(TermCsv::Parse("Key,Type,Desc,Deutsch (neu) [DE] (disabled),Español [es]\r\n"
                             "incomingOnly,Text,,neu de,nuevo es\r\n"
                             "both,,,,ambos\r\n",
                             incoming, error));
  // Columns are matched by code regardless of case: [DE] updates the name and the disabled flag of
  // de, while the code keeps its spelling. In row both, the incoming type, description and German
  // cells are empty, so the old ones stay and only ambos is added. Rows keep the base order and
  // new keys follow, so incomingOnly comes last although it was listed first.
  base.MergeFrom(incoming);
  EXPECT_EQ(TermCsv::Write(base),
            "Key,Type,Desc,English [en],Deutsch (neu) [de] (disabled),Español [es]\r\n"
            "both,Text,old desc,old en,old de,ambos\r\n"
            "baseOnly,Text,,base en,base de,\r\n"
            "incomingOnly,Text,,,neu de,nuevo es\r\n");
}

}  // namespace
}  // namespace Mirvel::Platform::Localization
