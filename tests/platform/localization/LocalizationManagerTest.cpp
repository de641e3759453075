/*
 * Drives a LocalizationManager through its whole path: CSV text is imported into a LanguageSource,
 * UpdateSources brings the sources' data into use, a language is chosen, and terms are looked up
 * in it. The order matters, since an import alone changes nothing until the next UpdateSources.
 * Each test builds its own Engine::World and asks for that world's manager, so no language or
 * source carries over between tests. The tests also pin down which inputs count as a language
 * change and what is returned when no usable text exists.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/World.h"
#include "platform/localization/LocalizationManager.h"

namespace Mirvel::Platform::Localization {
namespace {

// Every row leaves a gap on purpose: a marked cell in German, a marked cell in English with more
// text after the marker, and a title that has only German text. French is disabled, and the tlh
// column is enabled but holds no text at all.
constexpr const char* kTerms =
    "Key,Type,Desc,English [en],Deutsch [de],العربية [ar],Français [fr] (disabled),Klingon [tlh]\r\n"
    "Button.Okay,Text,,Okay,Okay,حسنا,D'accord,\r\n"
    "Popup.NoGPS.Message,Text,,No GPS,<!-Missing Translation,,,\r\n"
    "Toast.Hidden,Text,,<!-Missing Translation de,,,,\r\n"
    "scene001.title,Text,,,Szene eins,,,\r\n";

// ASSERT_TRUE returns from this helper only, so a failed import marks the test as failed while the
// calling test runs on. Replace lets a second Load on the same source swap its contents, which the
// disabled-language test depends on.
void Load(LanguageSource& source, const std::string& csv) {
  std::string error;
  ASSERT_TRUE(source.ImportCsv(csv, TermMergeMode::Replace, error)) << error;
}

TEST(LocalizationManager, LookupTreatsEmptyAndMarkedTranslationsAsMissing) {
  Engine::World world;
  LocalizationManager& m = LocalizationManager::Of(world);
  Load(m.AddSource("Terms"), kTerms);
  // A later source never overrides a term the first one has, even without text.
  Load(m.AddSource("More"),
       "Key,Type,Desc,English [en],Deutsch [de]\r\nscene001.title,Text,,Scene one,\r\nExtra.Only,Text,,Extra,Extra\r\n");
  m.UpdateSources();
  struct Case {
    const char* language;
    const char* term;
    const char* orTerm;
    const char* orEmpty;
  };
  // Where a text is missing, the two getters differ: one gives back the key, the other an empty
  // string. The tlh row for Extra.Only covers a language that the source holding the term has no
  // column for.
  const Case cases[] = {
      {"en", "Button.Okay", "Okay", "Okay"},
      {"ar", "Button.Okay", "حسنا", "حسنا"},
      {"de", "Popup.NoGPS.Message", "Popup.NoGPS.Message", ""},
      {"en", "Toast.Hidden", "Toast.Hidden", ""},
      {"en", "scene001.title", "scene001.title", ""},
      {"de", "scene001.title", "Szene eins", "Szene eins"},
      {"de", "Extra.Only", "Extra", "Extra"},
      {"tlh", "Extra.Only", "Extra.Only", ""},
      {"en", "No.Such.Term", "No.Such.Term", ""},
      {"en", "", "", ""},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(m.SetCurrentLanguage(c.language)) << c.language;
    EXPECT_EQ(m.GetTranslationOrTerm(c.term), c.orTerm) << c.language << " " << c.term;
    EXPECT_EQ(m.GetTranslationOrEmpty(c.term), c.orEmpty) << c.language << " " << c.term;
  }
  EXPECT_FALSE(m.GetTranslation("No.Such.Term").has_value());
  // The last case left en selected, so this reads the English cell; the German cell of the same
  // term holds the marker.
  EXPECT_EQ(m.GetTranslation("Popup.NoGPS.Message"), "No GPS") << "the raw text stays readable";
}

TEST(LocalizationManager, ChoosesEnabledLanguagesByCodeNameOrBaseLanguage) {
  Engine::World world;
  LocalizationManager& m = LocalizationManager::Of(world);
  Load(m.AddSource("Terms"), kTerms);
  ASSERT_EQ(m.UpdateSources(), 1u);
  int localized = 0;
  auto token = m.OnLocalize.Subscribe([&] { ++localized; });
  struct Case {
    const char* wanted;
    bool accepted;
    const char* code;
  };
  // A region is dropped when only the base language exists, with either separator: de-AT gives de
  // and en_GB gives en. The disabled French column is refused by code and by name alike, and a
  // refused choice leaves en in place.
  const Case cases[] = {
      {"de", true, "de"},     {"DE", true, "de"},     {"Deutsch", true, "de"}, {"de-AT", true, "de"},
      {"en_GB", true, "en"},  {"fr", false, "en"},    {"Français", false, "en"}, {"xx", false, "en"},
      {"", false, "en"},      {"العربية", true, "ar"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(m.SetCurrentLanguage("en"));
    // Read after the reset to en, because that reset may itself raise OnLocalize when the previous
    // case ended in another language.
    const int before = localized;
    EXPECT_EQ(m.SetCurrentLanguage(c.wanted), c.accepted) << c.wanted;
    EXPECT_EQ(m.CurrentLanguageCode(), c.code) << c.wanted;
    // en_GB is accepted yet expects 0 events, since it resolves to en, which is already current;
    // de-AT expects 1.
    EXPECT_EQ(localized - before, std::string(c.code) == "en" ? 0 : 1) << "OnLocalize only on a change: " << c.wanted;
  }
  std::vector<std::string> enabled;
  for (const LanguageData& l : m.Languages()) enabled.push_back(l.code);
  EXPECT_EQ(enabled, (std::vector<std::string>{"en", "de", "ar", "tlh"}));
  EXPECT_EQ(m.Languages(false).size(), 5u);
}

TEST(LocalizationManager, UpdateSourcesPicksTheDeviceLanguageThenTheFirstEnabled) {
  struct Case {
    const char* device;
    const char* expected;
  };
  // fr-FR does have a matching column, but a disabled one, so it ends at en just as ja-JP does,
  // which has no column.
  const Case cases[] = {{"de-CH", "de"}, {"ar", "ar"}, {"fr-FR", "en"}, {"ja-JP", "en"}};
  for (const Case& c : cases) {
    Engine::World world;
    LocalizationManager& m = LocalizationManager::Of(world);
    m.SetDeviceLanguage(c.device);
    // With no source there is nothing to choose from, so the language code stays empty. The device
    // language is already set by then and must still count in the second UpdateSources.
    EXPECT_EQ(m.UpdateSources(), 0u);
    EXPECT_EQ(m.CurrentLanguageCode(), "");
    LanguageSource& source = m.AddSource("Terms");
    Load(source, kTerms);
    EXPECT_EQ(m.UpdateSources(), 1u);
    EXPECT_EQ(m.CurrentLanguageCode(), c.expected) << c.device;
  }
}

TEST(LocalizationManager, UpdateSourcesKeepsTheChoiceUntilTheLanguageGoes) {
  Engine::World world;
  LocalizationManager& m = LocalizationManager::Of(world);
  LanguageSource& source = m.AddSource("Terms");
  Load(source, kTerms);
  m.UpdateSources();
  ASSERT_TRUE(m.SetCurrentLanguage("ar"));
  m.UpdateSources();
  EXPECT_EQ(m.CurrentLanguageCode(), "ar");
  int localized = 0;
  auto token = m.OnLocalize.Subscribe([&] { ++localized; });
  // Only a header is imported, now with Arabic disabled, so the current language stops being
  // selectable at the next refresh. Moving away from it must raise OnLocalize once.
  Load(source, "Key,Type,Desc,English [en],Deutsch [de],العربية [ar] (disabled)\r\n");
  EXPECT_EQ(m.CurrentLanguageCode(), "ar") << "nothing changes before the refresh";
  m.UpdateSources();
  EXPECT_EQ(m.CurrentLanguageCode(), "en");
  EXPECT_EQ(m.CurrentLanguage(), "English");
  EXPECT_EQ(localized, 1);
}

TEST(LocalizationManager, CultureFollowsTheCurrentLanguageAndFallsBackToTheDevice) {
  Engine::World world;
  LocalizationManager& m = LocalizationManager::Of(world);
  Load(m.AddSource("Terms"), kTerms);
  // No column is named de-CH, so when that name shows up as the culture it can only have come from
  // the device.
  m.SetDeviceLanguage("de-CH");
  m.UpdateSources();
  ASSERT_TRUE(m.SetCurrentLanguage("en"));
  EXPECT_EQ(m.CurrentCulture().Name(), "en");
  EXPECT_EQ(m.CurrentCulture().FormatNumber(1.5, "0.0"), "1.5");
  ASSERT_TRUE(m.SetCurrentLanguage("ar"));
  EXPECT_TRUE(m.CurrentCulture().IsRightToLeft());
  ASSERT_TRUE(m.SetCurrentLanguage("tlh"));
  EXPECT_EQ(m.CurrentCulture().Name(), "de-CH") << "ICU has no data for this code";
}

TEST(LocalizationManager, EachWorldIsADeviceWithItsOwnManager) {
  Engine::World guide;
  Engine::World guest;
  LocalizationManager& a = LocalizationManager::Of(guide);
  LocalizationManager& b = LocalizationManager::Of(guest);
  EXPECT_NE(&a, &b);
  Load(a.AddSource("Terms"), kTerms);
  a.UpdateSources();
  ASSERT_TRUE(a.SetCurrentLanguage("de"));
  EXPECT_EQ(b.SourceCount(), 0u);
  EXPECT_EQ(b.CurrentLanguageCode(), "");
  {
    Engine::World::Scope scope(guide);
    EXPECT_EQ(LocalizationManager::Current(), &a);
    EXPECT_EQ(LocalizationManager::Current()->GetTranslationOrTerm("scene001.title"), "Szene eins");
  }
  {
    // The guest manager has no source, so it returns the key where the guide's manager, in the
    // scope above, gives the German text.
    Engine::World::Scope scope(guest);
    EXPECT_EQ(LocalizationManager::Current(), &b);
    EXPECT_EQ(LocalizationManager::Current()->GetTranslationOrTerm("scene001.title"), "scene001.title");
  }
}

}  // namespace
}  // namespace Mirvel::Platform::Localization
