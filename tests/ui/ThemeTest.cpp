/*
 * Covers the theme data from single colour names up to the theme of the active project. The file
 * readers fill an object given by the caller and add their findings to an issue list; the returned
 * result only tells whether the text was usable as a whole, so a bad entry costs an issue and not
 * the file. ThemeAssets builds on them: it reads the file beside a project, completes the colours
 * and registers the theme under the name that a configuration later looks up. Tests that write
 * files do so in a temporary folder of their own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/InternetChecker.h"
#include "frame/MirvelProjectManager.h"
#include "frame/StatusChecker.h"
#include "platform/storage/AtomicFile.h"
#include "ui/ColorName.h"
#include "ui/ThemeAssets.h"
#include "ui/ThemeConfiguration.h"
#include "ui/ThemeFile.h"
#include "ui/TextStyleSheetFile.h"

namespace Mirvel::UI {
namespace {

using General::ConfigIssue;

// The colour that completing a list gives to a name it adds.
const glm::vec4 kOpaqueBlack{0, 0, 0, 1};
// The colour a lookup returns for a name that is not in the list. It differs from the filler
// above, so tests can tell a missing entry from a completed one.
const glm::vec4 kTransparentBlack{0, 0, 0, 0};

// Binary mode keeps line endings as stored, which the byte-for-byte comparisons need. A file that
// cannot be opened gives an empty text.
std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::filesystem::path Fixture(const char* name) { return std::filesystem::path(MIRVEL_FIXTURES_DIR) / "theme" / name; }
std::filesystem::path SampleProject() {
  return std::filesystem::path(MIRVEL_RESOURCES_DIR) / "projects" / "CityTour.json";
}

// Takes the list as it is, with duplicates and unknown names and without completing it.
ThemeConfiguration ThemeWith(std::vector<NamedColor> colors) {
  ThemeConfiguration t;
  t.colors = std::move(colors);
  return t;
}

// ---- Colour names -------------------------------------------------------

TEST(ColorName, EveryValueHasItsOwnNameInEnumOrder) {
  const auto& all = AllColorNames();
  // A new colour name changes this count, the counts in the completing tests and what the sample
  // theme has to contain.
  ASSERT_EQ(all.size(), 27u);
  for (std::size_t i = 0; i < all.size(); ++i) {
    // The values run from 0 without gaps, which is what lets other tests turn a loop index into a
    // ColorName.
    EXPECT_EQ(static_cast<std::size_t>(all[i]), i);
    const std::string_view name = ToText(all[i]);
    ASSERT_FALSE(name.empty()) << i;
    // Going back from the text also proves the names distinct: if two values shared one, at least
    // one of them would come back as the other.
    EXPECT_EQ(ColorNameFromText(name), all[i]) << name;
  }
  EXPECT_EQ(ToText(ColorName::ViewForegroundColor), "ViewForegroundColor");
  EXPECT_EQ(ToText(ColorName::PopupBackgroundColor), "PopupBackgroundColor");
  EXPECT_FALSE(ColorNameFromText("viewforegroundcolor")) << "names are matched exactly";
  EXPECT_FALSE(ColorNameFromText(""));
  // 27 is one past the last value. A value outside the enum, above or below, gives an empty text.
  EXPECT_TRUE(ToText(static_cast<ColorName>(27)).empty());
  EXPECT_TRUE(ToText(static_cast<ColorName>(-1)).empty());
}

// Those subsystems refer to colours by text, so the compiler would not notice a renamed colour.
// This test does.
TEST(ColorName, NamesOtherSubsystemsAskForResolve) {
  for (const char* name : {General::InternetChecker::kToastBackgroundColor,
                           General::InternetChecker::kToastForegroundColor,
                           General::StatusChecker::kNotificationBackgroundColor})
    EXPECT_TRUE(ColorNameFromText(name)) << name;
}

// ---- Theme lookups ------------------------------------------------------

TEST(ThemeConfiguration, CompletingAnEmptyThemeAddsEveryNameOpaqueBlackInEnumOrder) {
  ThemeConfiguration theme;
  // The return value is the number of entries added, here all of them.
  EXPECT_EQ(theme.CompleteColorList(), 27u);
  ASSERT_EQ(theme.colors.size(), 27u);
  for (std::size_t i = 0; i < 27; ++i) {
    EXPECT_EQ(theme.colors[i].colorName, ToText(static_cast<ColorName>(i)));
    EXPECT_EQ(theme.colors[i].color, kOpaqueBlack);
  }
  EXPECT_EQ(theme.CompleteColorList(), 0u) << "a complete list stays as it is";
  EXPECT_EQ(theme.colors.size(), 27u);
}

TEST(ThemeConfiguration, CompletingKeepsExistingEntriesAndTheirOrder) {
  const glm::vec4 red{1, 0, 0, 1}, blue{0, 0, 1, 0.5f};
  ThemeConfiguration theme = ThemeWith({{"PopupBackgroundColor", red},
                                        {"Custom", blue},
                                        {"PopupBackgroundColor", blue},
                                        {"ViewForegroundColor", blue}});
  const auto before = theme.colors;
  // Two of the 27 names are present, so 25 are added. The repeated name counts once and "Custom"
  // is not one of the 27. With the 4 entries already there the list grows to 29.
  EXPECT_EQ(theme.CompleteColorList(), 25u);
  ASSERT_EQ(theme.colors.size(), 29u);
  // Compares just the first four entries, which must stay in front and unchanged, the duplicate
  // included.
  EXPECT_TRUE(std::equal(before.begin(), before.end(), theme.colors.begin()));
  // The appended ones follow in enum order, skipping the two present.
  EXPECT_EQ(theme.colors[4].colorName, "ViewBackgroundColor");
  EXPECT_EQ(theme.colors.back().colorName, "VideoPlayerProgressColor");
}

TEST(ThemeConfiguration, GetColorTakesTheFirstEntryOfANameAndTransparentBlackWithoutOne) {
  const glm::vec4 red{1, 0, 0, 1}, blue{0, 0, 1, 1};
  const ThemeConfiguration theme =
      ThemeWith({{"ViewBackgroundColor", red}, {"PopupBackgroundColor", blue}, {"ViewBackgroundColor", blue}});
  EXPECT_EQ(theme.GetColor(ColorName::ViewBackgroundColor), red);
  EXPECT_EQ(theme.GetColor("ViewBackgroundColor"), red);
  EXPECT_EQ(theme.GetColor(ColorName::PopupBackgroundColor), blue);
  // This list was not completed, so the name is really missing. The result equals a stored
  // "#00000000", so a caller cannot tell the two apart from the colour alone.
  EXPECT_EQ(theme.GetColor(ColorName::NotificationInfoColor), kTransparentBlack);
  EXPECT_EQ(theme.GetColor("NoSuchColor"), kTransparentBlack);
  // The names are listed per entry, so a repeated one shows up twice.
  EXPECT_EQ(theme.ColorNames(),
            (std::vector<std::string>{"ViewBackgroundColor", "PopupBackgroundColor", "ViewBackgroundColor"}));
}

// ---- Colour text --------------------------------------------------------

TEST(ThemeFile, ColourTextForms) {
  struct Case {
    const char* text;
    bool valid;
    glm::vec4 color;
    const char* written;  // how the colour is written back
  };
  // A valid text is "#" with six or eight hex digits of either case. 80 in hex is 128, hence 128 /
  // 255. Without the last pair alpha is 1, and an alpha of FF is left out when writing, so
  // "#FF8000FF" comes back as "#FF8000". "#FF 800" has the right length and still fails because of
  // the space.
  const Case cases[] = {
      {"#FF8000", true, {1, 128 / 255.0f, 0, 1}, "#FF8000"},
      {"#ff8000", true, {1, 128 / 255.0f, 0, 1}, "#FF8000"},
      {"#FF800080", true, {1, 128 / 255.0f, 0, 128 / 255.0f}, "#FF800080"},
      {"#FF8000FF", true, {1, 128 / 255.0f, 0, 1}, "#FF8000"},
      {"#00000000", true, {0, 0, 0, 0}, "#00000000"},
      {"FF8000", false, {}, nullptr},
      {"#FF800", false, {}, nullptr},
      {"#FF80000", false, {}, nullptr},
      {"#FF8000FF00", false, {}, nullptr},
      {"#GG8000", false, {}, nullptr},
      {"#FF 800", false, {}, nullptr},
      {"", false, {}, nullptr},
  };
  for (const Case& c : cases) {
    const auto parsed = ThemeFile::ParseColor(c.text);
    ASSERT_EQ(parsed.has_value(), c.valid) << c.text;
    // An invalid text leaves no value to look into.
    if (!c.valid) continue;
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ((*parsed)[k], c.color[k]) << c.text << " channel " << k;
    EXPECT_EQ(ThemeFile::FormatColor(*parsed), c.written) << c.text;
  }
  // Half rounds up: 0.5 * 255 = 127.5 becomes 128, written as 80. The 2 is cut to FF and the -1 to
  // 00.
  EXPECT_EQ(ThemeFile::FormatColor({2.0f, -1.0f, 0.5f, 1.0f}), "#FF0080") << "channels clamp to 0..1";
  // 0.999 * 255 is about 254.7 and rounds to 255. Whether alpha is written depends on the rounded
  // byte, not on the exact value.
  EXPECT_EQ(ThemeFile::FormatColor({0.0f, 0.0f, 0.0f, 0.999f}), "#000000") << "alpha rounding to 255 is opaque";
}

// ---- Reading and writing ------------------------------------------------

TEST(ThemeFile, GoldenFixtureRoundTripsByteForByte) {
  const auto path = Fixture("Harbour.theme.json");
  ThemeConfiguration theme;
  std::vector<ConfigIssue> issues;
  ASSERT_EQ(ThemeFile::Read(path, theme, issues), ThemeReadResult::Success);
  // The theme is written straight after reading. Completing it first would add colours that the
  // fixture does not have.
  EXPECT_EQ(ThemeFile::ToJsonText(theme), Slurp(path));

  // What the fixture holds, so a reader that drops or reorders fields fails here too.
  ASSERT_EQ(theme.colors.size(), 4u) << "read as stored, without completing";
  EXPECT_EQ(theme.colors[0].colorName, "ViewBackgroundColor");
  EXPECT_EQ(theme.colors[2].colorName, "ViewBackgroundColor");
  EXPECT_FLOAT_EQ(theme.colors[1].color.a, 128 / 255.0f);
  ASSERT_EQ(theme.textClasses.size(), 2u);
  const ThemeTextClass& h = theme.textClasses[0];
  EXPECT_EQ(h.className, "Headline");
  EXPECT_EQ(h.font.name, "Harbour-Bold");
  EXPECT_EQ(h.fontSize, 52.5f);
  EXPECT_EQ(h.alignment, Engine::TextAnchor::MiddleCenter);
  // 127 is 1111111 in binary, so seven style flags are set at once and none may get lost on the
  // way.
  EXPECT_EQ(static_cast<std::uint32_t>(h.fontStyles), 127u);
  EXPECT_EQ(h.characterSpacing, 0.1f);
  EXPECT_EQ(h.lineSpacing, -12.5f);
  // A class without a font reads as an unset reference and raises no issue, as the count below
  // confirms.
  EXPECT_FALSE(theme.textClasses[1].font.IsSet());
  EXPECT_EQ(theme.textClasses[1].alignment, Engine::TextAnchor::LowerRight);
  EXPECT_FALSE(theme.poiPanelStyleSheet.IsSet());

  // Only the two things a theme author should hear about.
  ASSERT_EQ(issues.size(), 2u);
  // The repeated name is reported at the later entry, index 2, and not at index 0, which is the
  // one lookups use.
  EXPECT_EQ(issues[0].member, "colors[2].colorName");
  EXPECT_NE(issues[0].text.find("more than once"), std::string::npos);
  EXPECT_EQ(issues[1].member, "colors[3].colorName");
  for (const auto& i : issues) EXPECT_EQ(i.severity, ConfigIssue::Severity::Warning) << i.text;
}

TEST(ThemeFile, SampleProjectThemeIsCompleteCleanAndCanonical) {
  // A default configuration names no theme, so the path takes the project's name.
  const auto path = ThemeFile::PathFor(SampleProject(), General::ProjectConfiguration{});
  EXPECT_EQ(path.filename(), "CityTour.theme.json");
  ThemeConfiguration theme;
  std::vector<ConfigIssue> issues;
  ASSERT_EQ(ThemeFile::Read(path, theme, issues), ThemeReadResult::Success);
  // Prints each issue found, where a check on the count would only say how many there are.
  for (const auto& i : issues) ADD_FAILURE() << i.text;
  // Nothing added means no name is missing. Together with the size of 27 it also rules out
  // duplicates and unknown names. As nothing was added, the text comparison at the end still sees
  // the theme as read.
  EXPECT_EQ(theme.CompleteColorList(), 0u) << "the sample names all 27 colours";
  EXPECT_EQ(theme.colors.size(), 27u) << "each once";
  // A colour equal to the missing-entry result would look absent to callers, so the sample may not
  // use it.
  for (ColorName name : AllColorNames())
    EXPECT_NE(theme.GetColor(name), kTransparentBlack) << ToText(name);
  EXPECT_GE(theme.textClasses.size(), 2u);
  EXPECT_EQ(ThemeFile::ToJsonText(theme), Slurp(path));
}

TEST(ThemeFile, BadEntriesAreReportedAndSkippedOrDefaulted) {
  // Each case holds exactly one mistake and must give exactly one issue, with its path, its
  // severity and the theme that remains.
  struct Case {
    const char* name;
    const char* json;
    const char* member;  // the issue expected
    ConfigIssue::Severity severity;
    std::function<void(const ThemeConfiguration&)> check;
  };
  using S = ConfigIssue::Severity;
  // The names are captured by value because the returned check runs long after this call has
  // ended.
  const auto colorsAre = [](std::vector<std::string> names) {
    return [names](const ThemeConfiguration& t) { EXPECT_EQ(t.ColorNames(), names); };
  };
  // Wraps a check on the single text class. The size is asserted first, so the check is not run on
  // a missing class; that assertion leaves only this wrapper, not the test.
  const auto firstClass = [](std::function<void(const ThemeTextClass&)> f) {
    return [f](const ThemeConfiguration& t) {
      ASSERT_EQ(t.textClasses.size(), 1u);
      f(t.textClasses[0]);
    };
  };
  // An error means that a value was lost, a warning that something was kept or merely ignored. A
  // colour entry without a usable name or colour is dropped whole, and its neighbours stay. A text
  // class loses only the bad member, which keeps its default: white, size 40, upper left, no font.
  // In a style list only the unknown item goes, so "Bold" survives beside "Heavy". The size 1e300
  // is a valid number but beyond the range of a float, so it counts as bad too.
  const Case cases[] = {
      {"short colour", R"({"colors": [{"colorName": "NotificationInfoColor", "color": "#12345"}, {"colorName": "PopupBackgroundColor", "color": "#123456"}]})",
       "colors[0].color", S::Error, colorsAre({"PopupBackgroundColor"})},
      {"bad hex", R"({"colors": [{"colorName": "NotificationInfoColor", "color": "#GG0000"}]})", "colors[0].color", S::Error,
       colorsAre({})},
      {"number colour", R"({"colors": [{"colorName": "NotificationInfoColor", "color": 255}]})", "colors[0].color", S::Error,
       colorsAre({})},
      {"no colour", R"({"colors": [{"colorName": "NotificationInfoColor"}]})", "colors[0].color", S::Error, colorsAre({})},
      {"no name", R"({"colors": [{"color": "#123456"}, {"colorName": "PopupBackgroundColor", "color": "#123456"}]})",
       "colors[0].colorName", S::Error, colorsAre({"PopupBackgroundColor"})},
      {"entry not object", R"({"colors": ["#123456", {"colorName": "PopupBackgroundColor", "color": "#123456"}]})", "colors[0]",
       S::Error, colorsAre({"PopupBackgroundColor"})},
      {"colors not list", R"({"colors": {"A": "#123456"}})", "colors", S::Error, colorsAre({})},
      {"unknown colour name kept",
       R"({"colors": [{"colorName": "Sky", "color": "#123456"}]})", "colors[0].colorName", S::Warning,
       colorsAre({"Sky"})},
      {"unknown entry member", R"({"colors": [{"colorName": "NotificationInfoColor", "color": "#123456", "alpha": 1}]})",
       "colors[0].alpha", S::Warning, colorsAre({"NotificationInfoColor"})},
      {"unknown top member", R"({"colours": []})", "colours", S::Warning, colorsAre({})},
      {"bad text colour", R"({"textClasses": [{"className": "T", "textColor": "white", "fontSize": 12}]})",
       "textClasses[0].textColor", S::Error, firstClass([](const ThemeTextClass& c) {
         EXPECT_EQ(c.textColor, glm::vec4(1, 1, 1, 1));
         EXPECT_EQ(c.fontSize, 12.0f) << "the rest of the class is read";
       })},
      {"text size", R"({"textClasses": [{"className": "T", "fontSize": "big"}]})", "textClasses[0].fontSize",
       S::Error, firstClass([](const ThemeTextClass& c) { EXPECT_EQ(c.fontSize, 40.0f); })},
      {"huge size", R"({"textClasses": [{"className": "T", "fontSize": 1e300}]})", "textClasses[0].fontSize",
       S::Error, firstClass([](const ThemeTextClass& c) { EXPECT_EQ(c.fontSize, 40.0f); })},
      {"alignment", R"({"textClasses": [{"className": "T", "alignment": "Centre"}]})", "textClasses[0].alignment",
       S::Error,
       firstClass([](const ThemeTextClass& c) { EXPECT_EQ(c.alignment, Engine::TextAnchor::UpperLeft); })},
      {"style", R"({"textClasses": [{"className": "T", "fontStyles": ["Bold", "Heavy"]}]})",
       "textClasses[0].fontStyles[1]", S::Error,
       firstClass([](const ThemeTextClass& c) { EXPECT_EQ(c.fontStyles, Engine::FontStyles::Bold); })},
      {"font number", R"({"textClasses": [{"className": "T", "font": 3}]})", "textClasses[0].font", S::Error,
       firstClass([](const ThemeTextClass& c) { EXPECT_FALSE(c.font.IsSet()); })},
      {"class not object", R"({"textClasses": ["Title", {"className": "T"}]})", "textClasses[0]", S::Error,
       firstClass([](const ThemeTextClass& c) { EXPECT_EQ(c.className, "T"); })},
      {"style sheet", R"({"poiPanelStyleSheet": true})", "poiPanelStyleSheet", S::Error,
       [](const ThemeConfiguration& t) { EXPECT_FALSE(t.poiPanelStyleSheet.IsSet()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ThemeConfiguration theme;
    std::vector<ConfigIssue> issues;
    // Bad entries do not turn the result into a failure; callers have to look at the issues to
    // hear of them.
    ASSERT_EQ(ThemeFile::ReadText(c.json, "t.theme.json", theme, issues), ThemeReadResult::Success);
    // The checks below read the first issue, so an empty list must stop the test here. The message
    // avoids that entry for the same reason.
    ASSERT_EQ(issues.size(), 1u) << (issues.empty() ? "" : issues[0].text);
    EXPECT_EQ(issues[0].member, c.member) << issues[0].text;
    EXPECT_EQ(issues[0].severity, c.severity);
    // A reverse search from position 0 can match only at the start, so this tests for a prefix:
    // the given file name, then the member's path.
    EXPECT_EQ(issues[0].text.rfind("t.theme.json: member \"" + std::string(c.member) + "\": ", 0), 0u)
        << issues[0].text;
    c.check(theme);
  }
}

TEST(ThemeFile, ABadColourIsQuotedShortAndLogged) {
  Engine::World world;
  Engine::World::Scope scope(world);
  ThemeConfiguration theme;
  std::vector<ConfigIssue> issues;
  // In the raw string the escape stays as written, and the JSON parser turns it into a real
  // control character. The colour then has 102 characters: "#", the control character and 100
  // letters.
  const std::string json =
      R"({"colors": [{"colorName": "A", "color": "#\u0001)" + std::string(100, 'A') + "\"}]}";
  ASSERT_EQ(ThemeFile::ReadText(json, "t.theme.json", theme, issues), ThemeReadResult::Success);
  // "A" is no known colour name either, yet only one issue comes: the entry is dropped for its
  // colour and its name is not reported as well.
  ASSERT_EQ(issues.size(), 1u);
  // The limit covers the whole message with file name and member path, so the long value can be
  // quoted only in part.
  EXPECT_LT(issues[0].text.size(), 160u) << issues[0].text;
  EXPECT_EQ(issues[0].text.find('\x01'), std::string::npos);
  // The issue goes to the log of the world in scope as well as to the caller's list, with the same
  // text.
  EXPECT_TRUE(world.GetLog().Contains(issues[0].text));
}

TEST(ThemeFile, UnreadableOrMalformedFilesFailAndLeaveTheThemeAlone) {
  // Starts with an entry of its own, so a reader that clears the theme before it fails would be
  // noticed.
  ThemeConfiguration theme = ThemeWith({{"Kept", kOpaqueBlack}});
  const ThemeConfiguration before = theme;
  struct Case {
    const char* text;
    ThemeReadResult result;
  };
  // Valid JSON is not enough: the top level has to be an object, so a list or a lone string counts
  // as malformed like a cut-off or empty text.
  for (const Case& c : {Case{"{\"colors\": [", ThemeReadResult::MalformedJson},
                        Case{"[]", ThemeReadResult::MalformedJson},
                        Case{"\"#FFFFFF\"", ThemeReadResult::MalformedJson}, Case{"", ThemeReadResult::MalformedJson}}) {
    std::vector<ConfigIssue> issues;
    EXPECT_EQ(ThemeFile::ReadText(c.text, "t", theme, issues), c.result) << c.text;
    EXPECT_EQ(issues.size(), 1u) << c.text;
    EXPECT_EQ(theme, before) << c.text;
  }
  // One list serves both reads below. Each adds one issue behind what is there, which makes two.
  std::vector<ConfigIssue> issues;
  EXPECT_EQ(ThemeFile::Read("/nonexistent/x.theme.json", theme, issues), ThemeReadResult::FileNotReadable);
  EXPECT_EQ(ThemeFile::Read(MIRVEL_FIXTURES_DIR, theme, issues), ThemeReadResult::FileNotReadable) << "a folder";
  EXPECT_EQ(issues.size(), 2u);
  EXPECT_EQ(theme, before);
}

TEST(ThemeFile, WrittenFileReadsBackToTheSameTheme) {
  // The process id in the folder name keeps test runs that go on at the same time apart.
  const auto dir = std::filesystem::temp_directory_path() / ("mirvel-theme-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  ThemeConfiguration theme;
  theme.CompleteColorList();
  // As bytes these are 51, 102, 153 and 204. The floats read back may still differ in their last
  // bits, which is why the themes are compared as text further down.
  theme.colors[3].color = {0.2f, 0.4f, 0.6f, 0.8f};
  ThemeTextClass c;
  c.className = "Body";
  c.fontStyles = Engine::FontStyles::Italic | Engine::FontStyles::UpperCase;
  // Zeros and ones survive the way through bytes exactly, so the text classes can be compared
  // directly.
  c.textColor = {1, 0, 0, 1};
  theme.textClasses.push_back(c);
  theme.poiPanelStyleSheet.name = "Panel";
  const auto path = dir / "Tour.theme.json";
  // Write returns an error text; an empty one means success.
  ASSERT_EQ(ThemeFile::Write(path, theme), "");
  ThemeConfiguration back;
  std::vector<ConfigIssue> issues;
  ASSERT_EQ(ThemeFile::Read(path, back, issues), ThemeReadResult::Success);
  EXPECT_TRUE(issues.empty());
  // 0.2, 0.4, 0.6 and 0.8 are exact multiples of 1/255 after rounding to bytes.
  EXPECT_EQ(ThemeFile::ToJsonText(back), ThemeFile::ToJsonText(theme));
  EXPECT_EQ(back.textClasses, theme.textClasses);
  EXPECT_EQ(back.poiPanelStyleSheet.name, "Panel");
  std::filesystem::remove_all(dir);
}

TEST(ThemeFile, PathIsBesideTheProjectNamedAfterThemeOrProject) {
  struct Case {
    const char* theme;
    const char* file;
  };
  const std::filesystem::path project = "/tours/projects/CityTour.json";
  // Only the last part of a theme name is used, so "../../etc/Night" still leads to a file in the
  // project's folder. A last part of ".." names no file, and the project's name takes its place.
  for (const Case& c : {Case{"", "/tours/projects/CityTour.theme.json"}, Case{"Night", "/tours/projects/Night.theme.json"},
                        Case{"../../etc/Night", "/tours/projects/Night.theme.json"},
                        Case{"..", "/tours/projects/CityTour.theme.json"}}) {
    General::ProjectConfiguration settings;
    settings.theme.name = c.theme;
    EXPECT_EQ(ThemeFile::PathFor(project, settings), std::filesystem::path(c.file)) << c.theme;
  }
  // A name with a control character is no file name: the project's own is used.
  for (const std::string theme : {std::string("..\0x", 4), std::string("Night\0", 6), std::string("Ni\nght")}) {
    // The names with a zero character were built with an explicit length, 4 and 6. Without it the
    // text would end at the zero, and the second case would be the ordinary name "Night".
    General::ProjectConfiguration settings;
    settings.theme.name = theme;
    EXPECT_EQ(ThemeFile::PathFor(project, settings), std::filesystem::path("/tours/projects/CityTour.theme.json"))
        << ::testing::PrintToString(theme);
  }
}

// ---- Finding the theme --------------------------------------------------

TEST(ThemeAssets, LoadBesideProjectRegistersTheCompletedThemeForTheConfiguration) {
  Engine::World world;
  Engine::World::Scope scope(world);
  auto settings = std::make_shared<General::ProjectConfiguration>();
  std::vector<ConfigIssue> issues;
  auto& assets = ThemeAssets::Of(world);
  ASSERT_EQ(assets.LoadBesideProject(SampleProject(), *settings, issues), ThemeReadResult::Success);
  EXPECT_TRUE(issues.empty());
  // The lookup goes by the theme name in the configuration, here still unset, the same one the
  // load registered under.
  const auto theme = assets.For(*settings);
  ASSERT_TRUE(theme);
  EXPECT_EQ(theme->colors.size(), 27u);

  // A registered theme is not current by itself; a configuration has to select it.
  EXPECT_EQ(ThemeAssets::Current(), nullptr) << "nothing published, no project manager";
  // The published configuration is the same object the test holds, so a later edit of it is
  // visible to the lookup.
  world.Service<General::ActiveProjectConfiguration>().Publish(settings);
  EXPECT_EQ(ThemeAssets::Current(), theme);
  EXPECT_EQ(ThemeAssets::CurrentColor("InfoOverlayHighlightColorBackground"),
            theme->GetColor(ColorName::InfoOverlayHighlightColorBackground));
  // Unlike GetColor, which returns transparent black, this lookup reports a missing name as no
  // value.
  EXPECT_EQ(ThemeAssets::CurrentColor("NoSuchColor"), std::nullopt) << "so a caller's fallback applies";

  // A configuration naming another theme does not get the project's own.
  settings->theme.name = "Night";
  // The name was changed in the published object without publishing again. The current theme is
  // thus looked up by name on each call and not remembered.
  EXPECT_EQ(ThemeAssets::Current(), nullptr);
  EXPECT_EQ(ThemeAssets::CurrentColor("InfoOverlayHighlightColorBackground"), std::nullopt);
  EXPECT_EQ(assets.LoadBesideProject(SampleProject(), *settings, issues), ThemeReadResult::FileNotReadable);
  // The list was empty before, so this one issue belongs to the failed load.
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].severity, ConfigIssue::Severity::Warning) << "a project without a theme still starts";
  // A failed load registers nothing, not even an empty theme.
  EXPECT_EQ(assets.Find("Night"), nullptr);
}

TEST(ThemeAssets, RegisteringCompletesTheColourListAndWorldsStayApart) {
  Engine::World a;
  Engine::World b;
  auto theme = std::make_shared<ThemeConfiguration>();
  ThemeAssets::Of(a).Register("", theme);
  // Registering completes the very object that was passed in, so the caller's theme grows from 0
  // to 27 colours.
  EXPECT_EQ(theme->colors.size(), 27u);
  EXPECT_EQ(ThemeAssets::Of(a).Find(""), theme);
  EXPECT_EQ(ThemeAssets::Of(b).Find(""), nullptr);

  // Without a published configuration the scene's project manager is asked.
  Engine::World::Scope scope(a);
  // Current takes no world and relies on the scope set above, while Of is told its world. The
  // manager is found in the scene of that world.
  auto* manager = a.CreateNode("MirvelProjectManager")->AddComponent<General::MirvelProjectManager>();
  manager->settings = std::make_shared<General::ProjectConfiguration>();
  EXPECT_EQ(ThemeAssets::Current(), theme);
  // Registering null under a name takes its theme away again, and lookups find nothing.
  ThemeAssets::Of(a).Register("", nullptr);
  EXPECT_EQ(ThemeAssets::Current(), nullptr);
}


// ---- The panel's style sheet --------------------------------------------

TEST(TextStyleSheetFile, ReadsForgivinglyAndAWrittenSheetReadsBackByteForByte) {
  // The five entries are, in order: a good one, one without a name, one that is no object, one
  // with a bad closing text and an unknown member, and a repeat of the first name. "version" is an
  // unknown member at the top.
  const std::string text = R"({
  "styles": [
    {"name": "Title", "opening": "<b><size=48>", "closing": "</size></b>"},
    {"opening": "<i>"},
    7,
    {"name": "Link", "opening": "<color=#1F6FEBFF>", "closing": 3, "hover": true},
    {"name": "Title", "opening": "<u>", "closing": "</u>"}
  ],
  "version": 2
})";
  Engine::TextStyleSheet sheet;
  std::vector<ConfigIssue> issues;
  ASSERT_EQ(TextStyleSheetFile::ReadText(text, "Panel.styles.json", sheet, issues), ThemeReadResult::Success);
  // Five entries less the nameless one and the number leave three. The repeated name stays in the
  // list although lookups do not reach it.
  ASSERT_EQ(sheet.styles.size(), 3u);
  // Index 1 in the sheet is index 3 in the file, as the two entries before it were dropped.
  EXPECT_EQ(sheet.styles[1], (Engine::TextStyle{"Link", "<color=#1F6FEBFF>", ""})) << "a bad tag text stays empty";
  EXPECT_EQ(sheet.Find("Title")->openingDefinition, "<b><size=48>") << "the first of a name counts";
  std::vector<std::string> members;
  for (const ConfigIssue& i : issues) members.push_back(i.member);
  // Issues count positions in the file, not in the resulting sheet, so an author can find the
  // entry.
  EXPECT_EQ(members, (std::vector<std::string>{"styles[1]", "styles[2]", "styles[3].closing", "styles[3].hover",
                                               "styles[4].name", "version"}));

  const std::string written = TextStyleSheetFile::ToJsonText(sheet);
  Engine::TextStyleSheet back;
  // Readers add to the list, so the issues of the first read have to go before counting again.
  issues.clear();
  ASSERT_EQ(TextStyleSheetFile::ReadText(written, "again", back, issues), ThemeReadResult::Success);
  ASSERT_EQ(issues.size(), 1u) << "the repeated name is kept, and told again";
  // The dropped entries were not written, so the repeat has moved from index 4 to index 2.
  EXPECT_EQ(issues[0].member, "styles[2].name");
  EXPECT_EQ(back, sheet);
  EXPECT_EQ(TextStyleSheetFile::ToJsonText(back), written);

  // A filled copy, so a failed read that empties or changes the sheet would show.
  Engine::TextStyleSheet untouched = sheet;
  EXPECT_EQ(TextStyleSheetFile::ReadText("[1]", "x", untouched, issues), ThemeReadResult::MalformedJson);
  EXPECT_EQ(TextStyleSheetFile::ReadText("{", "x", untouched, issues), ThemeReadResult::MalformedJson);
  EXPECT_EQ(untouched, sheet);
}

TEST(TextStyleSheetFile, TheSampleThemesPanelSheetIsCleanAndCanonical) {
  const auto theme = ThemeFile::PathFor(SampleProject(), General::ProjectConfiguration{});
  // The sheet's path is derived from the theme's path and the name of the sheet.
  const auto path = TextStyleSheetFile::PathFor(theme, "CityTourPanelStyles");
  Engine::TextStyleSheet sheet;
  std::vector<ConfigIssue> issues;
  ASSERT_EQ(TextStyleSheetFile::Read(path, sheet, issues), ThemeReadResult::Success);
  EXPECT_TRUE(issues.empty());
  EXPECT_NE(sheet.Find("Title"), nullptr);
  // The read above succeeded, so the file exists and its content can be taken without a check.
  EXPECT_EQ(TextStyleSheetFile::ToJsonText(sheet), *Platform::Storage::ReadWholeFile(path));
}

TEST(ThemeAssets, TheNamedPanelStyleSheetIsLoadedBesideTheThemeAndABadOneLeavesTheThemeOn) {
  const auto dir = std::filesystem::temp_directory_path() / ("mirvel-styles-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // No file is created at this path; it serves only to locate the theme beside it.
  const auto project = dir / "Tour.json";
  ThemeConfiguration written;
  written.poiPanelStyleSheet.name = "Panel";
  ASSERT_EQ(ThemeFile::Write(dir / "Tour.theme.json", written), "");
  Engine::TextStyleSheet sheet;
  sheet.styles = {{"Title", "<b>", "</b>"}};
  // As with the theme, an empty text returned means that the write succeeded.
  ASSERT_EQ(Platform::Storage::WriteAtomically(dir / "Panel.styles.json", TextStyleSheetFile::ToJsonText(sheet)), "");

  struct Case {
    const char* sheetName;
    bool loaded;
    std::size_t issues;
  };
  // Each failing sheet gives one issue. "../Panel" is refused although a Panel sheet lies in the
  // folder: a sheet name with a folder in it is not cut down to its last part, as a theme name is.
  for (const Case& c : {Case{"Panel", true, 0}, Case{"Missing", false, 1}, Case{"../Panel", false, 1}}) {
    written.poiPanelStyleSheet.name = c.sheetName;
    ASSERT_EQ(ThemeFile::Write(dir / "Tour.theme.json", written), "");
    // A new world per case, so a theme or sheet registered by an earlier case cannot be found by
    // mistake.
    Engine::World world;
    General::ProjectConfiguration settings;
    std::vector<ConfigIssue> issues;
    ASSERT_EQ(ThemeAssets::Of(world).LoadBesideProject(project, settings, issues), ThemeReadResult::Success)
        << c.sheetName;
    const auto theme = ThemeAssets::Of(world).For(settings);
    // The load reports success even when the sheet fails, so the missing sheet shows only as a
    // null pointer in the theme and as an issue.
    ASSERT_TRUE(theme) << "the theme applies whatever its sheet: " << c.sheetName;
    EXPECT_EQ(theme->poiPanelStyles != nullptr, c.loaded) << c.sheetName;
    // Without a loaded sheet the pointer is null and must not be followed.
    if (c.loaded) {
      EXPECT_EQ(*theme->poiPanelStyles, sheet);
    }
    EXPECT_EQ(issues.size(), c.issues) << c.sheetName;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace Mirvel::UI
