/*
 * Checks that settings survive the trip from JSON to a record and back, and that faulty input
 * gives exact issue texts, an exact load result and an untouched record. The tests feed text or a
 * file to the loader and compare the returned result, the issue list and the log of an
 * Engine::World. The loader is handed no world, so each test creates one before it loads. The
 * later tests also pass records through the writer, with secrets included or redacted, and search
 * the output for leaked values.
 */
#include <gtest/gtest.h>

#include <limits>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/World.h"
#include "frame/ProjectConfigurationLoader.h"
#include "frame/ProjectConfigurationSamples.h"
#include "frame/ProjectConfigurationWriter.h"

namespace Mirvel::General {
namespace {

namespace fs = std::filesystem;
using Severity = ConfigIssue::Severity;

// A folder of its own per test, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    // Shared by all folders made in this process, so their numbers differ; the process id keeps
    // apart test runs that overlap in time.
    static std::atomic<int> counter{0};
    path_ = fs::temp_directory_path() /
            ("mirvel-config-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::create_directories(path_);
  }
  ~TempFolder() {
    // With an error_code a failed removal is not thrown; an exception leaving a destructor would
    // end the whole test program.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  // Replaces a file of the same name, since opening it this way truncates it. The tests that loop
  // over cases rely on that when they reuse one name.
  fs::path Write(const std::string& name, const std::string& text) const {
    const fs::path file = path_ / name;
    // Binary mode keeps line breaks and control characters as given. The stream is a temporary
    // that closes at the end of this statement, so the text is complete before the path is
    // returned.
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// Reads in binary so that a comparison is exact to the byte. A file that can't be opened gives an
// empty text, not an error, and shows up as a mismatch.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Texts(const std::vector<ConfigIssue>& issues) {
  std::vector<std::string> out;
  for (const auto& i : issues) out.push_back(i.text);
  return out;
}

// A record that a failed load must leave alone.
ProjectConfiguration Sentinel() {
  // The changed name lets a comparison notice a failed load that reset the record to its defaults,
  // not just one that filled it in part.
  ProjectConfiguration c;
  c.projectName = "Before";
  return c;
}

TEST(ProjectConfigurationLoader, MalformedFileGivesOneErrorLineNamingTheFileAndFails) {
  Engine::World world;
  TempFolder folder;
  struct Case {
    const char* text;
    const char* expected;  // the line after "<path>: "
  };
  const Case cases[] = {
      {R"({"appFlow": 1,)", "not valid JSON at line 1, column 15: syntax error while parsing object key - unexpected "
                            "end of input; expected string literal"},
      {"{\n  \"projectName\": \"A\"\n  \"appName\": \"B\"\n}",
       "not valid JSON at line 3, column 11: syntax error while parsing object - unexpected string literal; "
       "expected '}'"},
      {"", "not valid JSON at line 1, column 1: syntax error while parsing value - unexpected end of input; expected "
           "'[', '{', or a literal"},
      {R"({"appName": tru})", "not valid JSON at line 1, column 16: syntax error while parsing value - invalid literal"},
      {"[1, 2]", "expected one JSON object with a member per setting, got a list"},
  };
  for (const Case& c : cases) {
    const fs::path file = folder.Write("broken.json", c.text);
    ProjectConfiguration out = Sentinel();
    std::vector<ConfigIssue> issues;
    EXPECT_EQ(ProjectConfigurationLoader::LoadFromFile(file, out, issues), LoadResult::MalformedJson) << c.text;
    ASSERT_EQ(issues.size(), 1u) << c.text;
    EXPECT_EQ(issues[0].severity, Severity::Error);
    EXPECT_EQ(issues[0].text, file.string() + ": " + c.expected);
    EXPECT_EQ(out, Sentinel());
  }
  // The world outlives the loop, so its log holds the errors of all five loads; an error logged
  // twice would raise the count.
  EXPECT_EQ(world.GetLog().Count(Engine::LogLevel::Error), std::size(cases)) << "each error is logged once";
}

TEST(ProjectConfigurationLoader, MissingFileOrFolderIsNotReadable) {
  Engine::World world;
  TempFolder folder;
  const fs::path missing = folder.Path() / "nothing.json";
  // Both pairs need the same type to form one list. Deduction turns the two literals, which differ
  // in length, into const char*.
  for (const auto& [path, line] : {std::pair{missing, ": no such file; give the path of a project file"},
                                   std::pair{folder.Path(), ": is a folder; give the path of a project file"}}) {
    ProjectConfiguration out = Sentinel();
    std::vector<ConfigIssue> issues;
    EXPECT_EQ(ProjectConfigurationLoader::LoadFromFile(path, out, issues), LoadResult::FileNotReadable);
    EXPECT_EQ(Texts(issues), std::vector<std::string>{path.string() + line});
    EXPECT_EQ(out, Sentinel());
  }
}

// Wrong types are errors that fail the load and leave the record alone;
// unknown and repeated members are warnings; a missing member keeps its
// default; every problem is reported, in file order, values never quoted.
TEST(ProjectConfigurationLoader, MemberCases) {
  Engine::World world;
  // The bounds are those of std::int32_t. A value of the wrong kind adds ", got ..." to this text,
  // while a whole number outside the range gets it bare.
  const std::string intRange = "expected a whole number (-2147483648 to 2147483647)";
  struct Case {
    const char* name;
    const char* json;
    // Success can go with issues: unknown or repeated members, and a token or webhook address of
    // the wrong form, are reported without failing the load. A bad project name or coordinate does
    // fail it.
    LoadResult result;
    std::vector<std::string> issues;  // each without the leading "x.json: "
    std::function<void(const ProjectConfiguration&)> check = nullptr;
  };
  // The large numbers catch narrowing done before the range check: 4294967297 is 2^32 + 1 and
  // would become 1, 18446744073709551615 is 2^64 - 1 and would become -1, and 3000000000 would
  // become -1294967296, all within the allowed range. Conversely, 3.4028235e38 as a double lies
  // slightly above the largest float, so a plain comparison would refuse it, but it must load
  // because it rounds to that float.
  const Case cases[] = {
      {"missing members keep defaults", R"({"projectName": "Demo"})", LoadResult::Success, {},
       [](const ProjectConfiguration& c) {
         ProjectConfiguration expected;
         expected.projectName = "Demo";
         // Compares the whole record because a load starts from the defaults, not from what the
         // caller passed in. In the case "empty object" the name "Before" has to be gone
         // afterwards.
         EXPECT_EQ(c, expected);
       }},
      {"empty object", "{}", LoadResult::Success, {},
       [](const ProjectConfiguration& c) { EXPECT_EQ(c, ProjectConfiguration{}); }},
      {"every kind read", R"({"appFlow": 2, "targetFPS": 30, "maxMapZoom": 19, "useMiniMap": true,
          "theme": "Dark", "onboardingPrefabVariants": ["A", null], "ARSetupPrefab": null,
          "onboardingScreenOrder": [1, 4], "mapStartingLat": " -33.8688 ", "mapStartingLon": "+151.2093"})",
       LoadResult::Success, {},
       [](const ProjectConfiguration& c) {
         // The coordinates in this case are covered by the empty issue list: blanks around the
         // latitude and a leading "+" on the longitude are accepted.
         EXPECT_EQ(c.appFlow, AppFlow::SelfGuidedWithoutMap);
         EXPECT_EQ(c.targetFPS, 30);
         EXPECT_EQ(c.maxMapZoom, 19.0f);
         EXPECT_TRUE(c.useMiniMap);
         EXPECT_EQ(c.theme.name, "Dark");
         // The null item stays in the list as an unset reference, so positions are kept. The outer
         // parentheses stop the macro from splitting its arguments at the commas inside the
         // braces.
         EXPECT_EQ(c.onboardingPrefabVariants, (std::vector<AssetReference>{{"A"}, {}}));
         EXPECT_FALSE(c.ARSetupPrefab.IsSet());
         EXPECT_EQ(c.onboardingScreenOrder, (std::vector{OnboardingState::Camera, OnboardingState::Complete}));
       }},
      {"text", R"({"appName": 5})", LoadResult::InvalidValues, {R"(member "appName": expected a text, got a number)"}},
      {"flag", R"({"useMiniMap": "yes"})", LoadResult::InvalidValues,
       {R"(member "useMiniMap": expected true or false, got a text)"}},
      {"whole number with a fraction", R"({"targetFPS": 60.5})", LoadResult::InvalidValues,
       {R"(member "targetFPS": )" + intRange + ", got a number with a fraction"}},
      {"whole number too large", R"({"targetFPS": 3000000000})", LoadResult::InvalidValues,
       {R"(member "targetFPS": )" + intRange}},
      {"whole number beyond 64 bits unsigned", R"({"targetFPS": 18446744073709551615})", LoadResult::InvalidValues,
       {R"(member "targetFPS": )" + intRange}},
      {"whole number that wraps to 1 in 32 bits", R"({"targetFPS": 4294967297})", LoadResult::InvalidValues,
       {R"(member "targetFPS": )" + intRange}},
      {"whole number below the range", R"({"targetFPS": -2147483649})", LoadResult::InvalidValues,
       {R"(member "targetFPS": )" + intRange}},
      {"whole number as text", R"({"targetFPS": "60"})", LoadResult::InvalidValues,
       {R"(member "targetFPS": )" + intRange + ", got a text"}},
      {"float", R"({"maxMapZoom": null})", LoadResult::InvalidValues,
       {R"(member "maxMapZoom": expected a number, got null)"}},
      {"float out of range", R"({"maxMapZoom": 1e39})", LoadResult::InvalidValues,
       {R"(member "maxMapZoom": expected a number within the range of a 32-bit float)"}},
      {"float below the range", R"({"maxMapZoom": -3.5e38})", LoadResult::InvalidValues,
       {R"(member "maxMapZoom": expected a number within the range of a 32-bit float)"}},
      {"the largest float as written", R"({"maxMapZoom": 3.4028235e38})", LoadResult::Success, {},
       [](const ProjectConfiguration& c) { EXPECT_EQ(c.maxMapZoom, std::numeric_limits<float>::max()); }},
      {"enum beyond 64 bits unsigned", R"({"appFlow": 18446744073709551615})", LoadResult::InvalidValues,
       {R"(member "appFlow": expected a number (0 to 2))"}},
      {"enum out of range", R"({"appFlow": 3})", LoadResult::InvalidValues,
       {R"(member "appFlow": expected a number (0 to 2))"}},
      {"enum negative", R"({"cloudAnchorsMode": -1})", LoadResult::InvalidValues,
       {R"(member "cloudAnchorsMode": expected a number (0 to 2))"}},
      {"enum by name", R"({"appFlow": "SelfGuided"})", LoadResult::InvalidValues,
       {R"(member "appFlow": expected a number (0 to 2), got a text)"}},
      {"enum list item", R"({"onboardingScreenOrder": [0, 9]})", LoadResult::InvalidValues,
       {R"(member "onboardingScreenOrder": expected a list of numbers (0 to 4))"}},
      {"reference", R"({"theme": 3})", LoadResult::InvalidValues,
       {R"(member "theme": expected an asset name (a text) or null, got a number)"}},
      {"reference list", R"({"onboardingPrefabVariants": "A"})", LoadResult::InvalidValues,
       {R"(member "onboardingPrefabVariants": expected a list of asset names (texts or null), got a text)"}},
      {"unknown, near a setting", R"({"appflow": 1})", LoadResult::Success,
       {R"(member "appflow": is not a project setting and is ignored; did you mean "appFlow"?)"},
       [](const ProjectConfiguration& c) { EXPECT_EQ(c.appFlow, AppFlow::Guided) << "not applied"; }},
      {"unknown", R"({"colour": "red"})", LoadResult::Success,
       {R"(member "colour": is not a project setting and is ignored)"}},
      {"unknown, spread over lines", "{\"a\\nb\": 1}", LoadResult::Success,
       {R"(member "a?b": is not a project setting and is ignored)"}},
      {"repeated", R"({"targetFPS": 30, "targetFPS": 60})", LoadResult::Success,
       {R"(member "targetFPS": is given more than once; the last one is used)"},
       [](const ProjectConfiguration& c) { EXPECT_EQ(c.targetFPS, 60); }},
      {"all problems, in file order", R"({"zzz": 1, "appFlow": "x", "targetFPS": true})", LoadResult::InvalidValues,
       {R"(member "zzz": is not a project setting and is ignored)",
        R"(member "appFlow": expected a number (0 to 2), got a text)",
        R"(member "targetFPS": )" + intRange + ", got true or false"}},
      {"project name leaves its folder", R"({"projectName": "../Other"})", LoadResult::InvalidValues,
       {R"(member "projectName": use letters, digits, "-" and "_" only; it names the project's folders in content storage)"}},
      {"latitude out of range", R"({"mapStartingLat": "91"})", LoadResult::InvalidValues,
       {R"(member "mapStartingLat": expected decimal degrees with "." as the decimal point (-90 to 90))"}},
      {"longitude with a decimal comma", R"({"mapStartingLon": "16,37"})", LoadResult::InvalidValues,
       {R"(member "mapStartingLon": expected decimal degrees with "." as the decimal point (-180 to 180))"}},
      {"access token of the wrong form", R"({"defaultCMSAccessToken": "short"})", LoadResult::Success,
       {R"(member "defaultCMSAccessToken": expected 32 letters and digits (the value is not shown))"}},
      {"webhook without https", R"({"slackWebhookUrl": "http://hooks.example.test/x"})", LoadResult::Success,
       {R"(member "slackWebhookUrl": expected an https:// address (the value is not shown))"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectConfiguration out = Sentinel();
    std::vector<ConfigIssue> issues;
    EXPECT_EQ(ProjectConfigurationLoader::LoadFromText(c.json, "x.json", out, issues), c.result);
    std::vector<std::string> expected;
    for (const std::string& line : c.issues) expected.push_back("x.json: " + line);
    EXPECT_EQ(Texts(issues), expected);
    for (const ConfigIssue& issue : issues) {
      EXPECT_FALSE(issue.member.empty());
      // The member field must hold the name in the form the message shows. For the name with a
      // line break that is "a?b"; the raw name would not be found here.
      EXPECT_NE(issue.text.find("\"" + issue.member + "\""), std::string::npos);
    }
    if (c.result != LoadResult::Success) {
      EXPECT_EQ(out, Sentinel()) << "a failed load changes nothing";
    }
    if (c.check) c.check(out);
  }
}

TEST(ProjectConfigurationLoader, WarningsAndErrorsCarryTheirSeverityAndReachTheLog) {
  Engine::World world;
  ProjectConfiguration out;
  std::vector<ConfigIssue> issues;
  // One fault of each severity: "colour" is unknown and gives the warning, and 7 lies outside 0 to
  // 2 and gives the error. The error must not displace the warning found before it.
  ProjectConfigurationLoader::LoadFromText(R"({"colour": 1, "appFlow": 7})", "p.json", out, issues);
  ASSERT_EQ(issues.size(), 2u);
  EXPECT_EQ(issues[0].severity, Severity::Warning);
  EXPECT_EQ(issues[1].severity, Severity::Error);
  const auto lines = world.GetLog().Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].level, Engine::LogLevel::Warning);
  EXPECT_EQ(lines[0].text, issues[0].text);
  EXPECT_EQ(lines[1].level, Engine::LogLevel::Error);
  EXPECT_EQ(lines[1].text, issues[1].text);
}

// Every unknown member is reported, in file order; suggestions, which cost an
// edit distance against every setting, are made for the first twenty and
// for names a setting's name is within reach of, so a file with thousands of
// unknown members loads in time linear in its size.
TEST(ProjectConfigurationLoader, ManyUnknownMembersAreAllReportedAndOnlyTheFirstGetSuggestions) {
  Engine::World world;
  // A name longer than any setting's name with two edits, then thirty near misses of "appFlow".
  std::string text = "{\"appFlow" + std::string(60, 'w') + "\": 1";
  // The names are unique, so no warning about repeats mixes in: i = 0 gives "appfloa0", i = 25
  // "appfloz0", i = 26 "appfloa1" and i = 29 "appflod1".
  for (int i = 0; i < 30; ++i)
    text += ",\"appflo" + std::string(1, static_cast<char>('a' + i % 26)) + std::to_string(i / 26) + "\": 1";
  text += "}";
  ProjectConfiguration out;
  std::vector<ConfigIssue> issues;
  ASSERT_EQ(ProjectConfigurationLoader::LoadFromText(text, "p.json", out, issues), LoadResult::Success);
  ASSERT_EQ(issues.size(), 31u);
  EXPECT_EQ(issues[0].text.find("did you mean"), std::string::npos) << issues[0].text;
  for (std::size_t i = 1; i < issues.size(); ++i) {
    EXPECT_EQ(issues[i].member.substr(0, 6), "appflo") << "file order";
    const bool suggested = issues[i].text.find("did you mean \"appFlow\"?") != std::string::npos;
    // The long name at 0 gets no suggestion but still uses up one of the twenty places, so the
    // near misses at 1 to 19 get one and those at 20 to 30 do not.
    EXPECT_EQ(suggested, i < 20) << issues[i].text;
  }
}

TEST(ProjectConfigurationLoader, SampleProjectRoundTripsByteForByte) {
  Engine::World world;
  const fs::path sample = fs::path(MIRVEL_RESOURCES_DIR) / "projects" / "CityTour.json";
  ProjectConfiguration loaded;
  std::vector<ConfigIssue> issues;
  ASSERT_EQ(ProjectConfigurationLoader::LoadFromFile(sample, loaded, issues), LoadResult::Success);
  EXPECT_EQ(Texts(issues), std::vector<std::string>{});
  // Ties the sample's layout to the writer: member order, spacing and line ends all have to match.
  // After adding a setting or changing how values are written, the sample has to be written anew.
  EXPECT_EQ(ProjectConfigurationWriter::ToJsonText(loaded, SecretHandling::Include), ReadFile(sample));

  // The host walks this tour alone, from built-in content, at a start point.
  EXPECT_EQ(loaded.projectName, "CityTour");
  EXPECT_EQ(loaded.appFlow, AppFlow::SelfGuided);
  EXPECT_EQ(loaded.GetMultipeerName(), "city-tour");
  EXPECT_TRUE(loaded.useLocalLocation);
  EXPECT_FALSE(loaded.requireLogin);
  EXPECT_FALSE(loaded.mapStartingLat.empty());
  EXPECT_TRUE(loaded.defaultCMSAccessToken.empty() && loaded.glimoShareReadOnlyToken.empty() &&
              loaded.slackWebhookUrl.empty())
      << "no secret is built in";
}

TEST(ProjectConfigurationWriter, EveryFieldReadsBackAndRedactionHidesOnlySecrets) {
  Engine::World world;
  // No field keeps its default here, so one that the writer leaves out or the loader ignores makes
  // the comparison of the records fail.
  const ProjectConfiguration original = Testing::EveryFieldChanged();
  const std::string text = ProjectConfigurationWriter::ToJsonText(original, SecretHandling::Include);
  ProjectConfiguration back;
  std::vector<ConfigIssue> issues;
  ASSERT_EQ(ProjectConfigurationLoader::LoadFromText(text, "every.json", back, issues), LoadResult::Success);
  EXPECT_EQ(Texts(issues), std::vector<std::string>{});
  EXPECT_EQ(back, original);
  EXPECT_EQ(ProjectConfigurationWriter::ToJsonText(back, SecretHandling::Include), text);

  const std::string shown = ProjectConfigurationWriter::ToJsonText(original, SecretHandling::Redact);
  // The secrets must not be empty, because a search for an empty text succeeds at position 0 and
  // would fail this check.
  for (const std::string* secret : {&original.defaultCMSAccessToken, &original.glimoShareReadOnlyToken,
                                    &original.slackWebhookUrl})
    EXPECT_EQ(shown.find(*secret), std::string::npos);
  ProjectConfiguration redacted;
  issues.clear();
  // The result is left unchecked. A placeholder need not have the form of a token or an https
  // address, and a wrong form there does not fail the load.
  ProjectConfigurationLoader::LoadFromText(shown, "shown.json", redacted, issues);
  EXPECT_EQ(redacted.defaultCMSAccessToken, ProjectConfigurationWriter::redactedText);
  // With the real secrets put back, the comparison below concerns the other fields alone, so one
  // that was redacted by mistake shows up.
  redacted.defaultCMSAccessToken = original.defaultCMSAccessToken;
  redacted.glimoShareReadOnlyToken = original.glimoShareReadOnlyToken;
  redacted.slackWebhookUrl = original.slackWebhookUrl;
  EXPECT_EQ(redacted, original) << "everything else is shown as it is";
}

// Secrets in every shape a broken file can give them: no issue text and no
// log line may contain any part of them.
TEST(ProjectConfigurationLoader, SecretValuesNeverReachIssuesOrTheLog) {
  // The tests search for this start of the token, so a message that quotes only part of the value
  // is caught too.
  const std::string secret = "Zq7Kx9Wv";
  const std::string token = secret + "AAAABBBBCCCCDDDDEEEEFFFF";  // 32 letters and digits
  struct Case {
    const char* name;
    std::string json;
  };
  // Some cases are valid JSON with a value of the wrong form, type or name. Others stop the parser
  // inside or just after the secret, where an error text quoting the last token read would leak
  // it. The token with a blank has 32 characters like a good one (8 + 1 + 23), so its length alone
  // does not mark it as faulty.
  const Case cases[] = {
      {"token too long", R"({"defaultCMSAccessToken": ")" + token + R"(X"})"},
      {"token with a blank", R"({"defaultCMSAccessToken": "Zq7Kx9Wv AAAABBBBCCCCDDDDEEEEFFF"})"},
      {"token as a number list", R"({"defaultCMSAccessToken": [")" + token + R"("]})"},
      {"share token in an object", R"({"glimoShareReadOnlyToken": {"value": ")" + secret + R"("}})"},
      {"webhook over http", R"({"slackWebhookUrl": "http://hooks.example.test/)" + secret + R"("})"},
      {"webhook as a number", R"({"slackWebhookUrl": 1, "x": ")" + secret + R"("})"},
      {"file ends inside the token", R"({"defaultCMSAccessToken": ")" + token},
      {"bad escape in the webhook", R"({"slackWebhookUrl": "https://hooks.example.test/)" + secret + R"(\q"})"},
      {"control character in the token", "{\"glimoShareReadOnlyToken\": \"" + secret + "\x01\"}"},
      {"secret under a misspelt name", R"({"defaultCMSAccesToken": ")" + token + R"("})"},
      {"secret after a syntax error", R"({"defaultCMSAccessToken": ")" + token + R"(" "appFlow": 1})"},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new world per case limits the log to this case's lines, so a leak is reported under the
    // right name.
    Engine::World world;
    const fs::path file = folder.Write("secret.json", c.json);
    ProjectConfiguration out;
    std::vector<ConfigIssue> issues;
    ProjectConfigurationLoader::LoadFromFile(file, out, issues);
    // Without any issue the next loop would have nothing to search, and the case would pass
    // without proving anything.
    ASSERT_FALSE(issues.empty()) << "each case is a faulty file";
    for (const ConfigIssue& issue : issues) EXPECT_EQ(issue.text.find(secret), std::string::npos) << issue.text;
    for (const Engine::LogLine& line : world.GetLog().Lines())
      EXPECT_EQ(line.text.find(secret), std::string::npos) << line.text;
    // A value of the wrong form does not fail the load, so the record may hold the secret at this
    // point and the writer has to hide it.
    EXPECT_EQ(ProjectConfigurationWriter::ToJsonText(out, SecretHandling::Redact).find(secret), std::string::npos);
  }
}

}  // namespace
}  // namespace Mirvel::General
