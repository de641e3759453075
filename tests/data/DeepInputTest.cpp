/*
 * Feeds the data readers text nested tens of thousands of levels deep and checks that they refuse
 * it through their normal failure result instead of recursing until the stack is exhausted. A
 * shared builder makes the JSON, each reader gets it under a member name, and where a reader
 * reports an error the text must name the depth as the cause. Two further tests cover user
 * preferences: the range check on the version number and the matching of allowed content paths.
 */
#include <gtest/gtest.h>

#include <string>

#include "data/CloudDeployment.h"
#include "data/CmsCacheSidecars.h"
#include "data/CmsClientSettingsFile.h"
#include "data/CmsListReader.h"
#include "data/CmsObjects.h"
#include "data/EventsFeed.h"
#include "data/UserCodeShareHandler.h"
#include "data/UserPreferences.h"

namespace Mirvel::Data {
namespace {

// Text nested far deeper than any of our formats, inside an object member
// so a reader would otherwise go on into it.
std::string DeepJson(const std::string& member, int levels = 60000) {
  // The brackets are balanced, so the depth is the only thing wrong with the syntax: two levels
  // would give {"data":[[]]}.
  return "{\"" + member + "\":" + std::string(static_cast<std::size_t>(levels), '[') +
         std::string(static_cast<std::size_t>(levels), ']') + "}";
}

// Matches only the fixed part of the message, so the limit it names can change without touching
// the tests.
bool SaysTooDeep(const std::string& error) { return error.find("nested deeper than") != std::string::npos; }

// The CMS list answer that once overflowed the stack: `{"data":[` and 60,000
// more brackets, written out again row by row.
TEST(DeepInput, ACmsListAnswerNestedTooDeeplyIsRefused) {
  Cms::ListPages pages;
  EXPECT_EQ(pages.Take(DeepJson("data")), Cms::ListPages::Step::Unreadable);
  EXPECT_TRUE(SaysTooDeep(pages.Warning())) << pages.Warning();
  EXPECT_FALSE(ParseCMSFileObjectData(DeepJson("data")).has_value());
}

TEST(DeepInput, EveryDataReaderRefusesTextNestedTooDeeply) {
  std::string error;
  EXPECT_FALSE(ParseCmsClientSettings(DeepJson("cmsBaseUrl"), &error));
  EXPECT_TRUE(SaysTooDeep(error)) << error;
  // Cleared so that the message of the reader before cannot satisfy the next check.
  error.clear();
  EXPECT_FALSE(CloudDeployment::Parse(DeepJson("webdav"), error));
  EXPECT_TRUE(SaysTooDeep(error)) << error;
  EXPECT_FALSE(UserPreferences::Parse(DeepJson("allowedContentPaths")));
  EXPECT_FALSE(ReadUserCodeShareAnswer(DeepJson("data")));
  EXPECT_FALSE(ReadThumbnailSidecar(DeepJson("width"), 16));
  // A well-formed sidecar passes with the same second argument, so the refusal above comes from
  // the text.
  EXPECT_TRUE(ReadThumbnailSidecar(R"({"width":2,"height":2,"format":0})", 16));

  std::string xml = "<Events>";
  // The tags are never closed, so the text would be unreadable anyway; the message check below
  // proves that the depth limit stopped it first.
  for (int i = 0; i < 20000; ++i) xml += "<Event>";
  const EventsFeedChoice choice = ChooseNextEvent(xml, Engine::DateTime{});
  EXPECT_EQ(choice.result, EventsFeedReadResult::Unreadable);
  EXPECT_TRUE(SaysTooDeep(choice.error)) << choice.error;
}

TEST(UserPreferencesNumbers, AVersionOutOfRangeKeepsTheDefault) {
  // Cut to 32 bits, -2147483649 would become 2147483647 and 18446744073709551615 would become -1;
  // both must give the default 1 instead. The lowest int, -2147483648, is still accepted.
  const std::pair<const char*, int> cases[] = {
      {R"({"version": 3})", 3},           {R"({"version": 4294967297})", 1}, {R"({"version": -2147483649})", 1},
      {R"({"version": 2.5})", 1},         {R"({"version": "7"})", 1},        {R"({"version": -2147483648})", -2147483648},
      {R"({"version": 18446744073709551615})", 1},
  };
  for (const auto& [text, version] : cases) {
    const auto prefs = UserPreferences::Parse(text);
    ASSERT_TRUE(prefs) << text;
    EXPECT_EQ(prefs->version, version) << text;
  }
}

TEST(UserPreferencesPaths, AnAllowedPathCoversWholeSegmentsOnly) {
  UserPreferences prefs;
  // "Tours/A" covers itself and what follows a slash, but not "Tours/AB", although the text begins
  // alike. A trailing slash makes no difference, and an empty entry allows nothing.
  prefs.allowedContentPaths = {"Tours/A", "Media/", ""};
  const std::pair<const char*, bool> cases[] = {
      {"Tours/A", true},      {"Tours/A/img.png", true}, {"Tours/AB/img.png", false}, {"Tours/Ab", false},
      {"Tours", false},       {"Media/x.mp4", true},     {"Media", true},             {"MediaX/y", false},
      {"Other/file", false},  {"", false},
  };
  for (const auto& [path, allowed] : cases) EXPECT_EQ(prefs.AllowsPath(path), allowed) << path;
  prefs.allowedContentPaths = {""};
  EXPECT_FALSE(prefs.AllowsPath("anything"));
}

}  // namespace
}  // namespace Mirvel::Data
