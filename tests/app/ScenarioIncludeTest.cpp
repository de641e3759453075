/*
 * Checks how a scenario's steps pull in blocks of steps from other JSON files, and what is said
 * when that is refused. IncludeFolder lays out a small tree of good and faulty blocks for the
 * length of one test; the test writes its own scenario or block beside them. Two tests go through
 * LoadScenarioFile and look at the result code, the error text and the expanded steps. The last
 * one calls ExpandScenarioIncludes directly, which shows what happens with no scenario file to
 * find blocks from.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "host/Scenario.h"
#include "host/ScenarioIncludes.h"

namespace Mirvel::App {
namespace {

namespace Acts = ScenarioActs;

// A scenario folder "walks/" (with "walks/blocks/") inside a parent that
// holds a file outside the scenario's folder.
struct IncludeFolder {
  // Stays declared before walks: members are initialised in the order of declaration, and walks is
  // built from parent.
  std::filesystem::path parent;
  std::filesystem::path walks;
  IncludeFolder()
      : parent(std::filesystem::temp_directory_path() / ("mirvel-include-" + std::to_string(::getpid()))),
        walks(parent / "walks") {
    // A tree left by an earlier process with the same id must go first, since create_symlink
    // throws when the link is already there.
    std::filesystem::remove_all(parent);
    std::filesystem::create_directories(walks / "blocks");
    // Lands in parent, one level above walks. The text is a valid block, so its place alone is the
    // reason to refuse it.
    Write("../outside.json", R"([{"wait": 1}])");
    Write("blocks/enter.json", R"([{"tapStation": "${station}"}, {"wait": "${pause}", "note": "at ${station}"}])");
    // Names enter.json without blocks/, because a path inside a block starts at that block's own
    // folder. It hands its id on under the name station and fixes pause at the number 2.
    Write("blocks/outer.json", R"([{"include": "enter.json", "with": {"station": "${id}", "pause": 2}}])");
    Write("blocks/loop-a.json", R"([{"wait": 1}, {"include": "loop-b.json"}])");
    Write("blocks/loop-b.json", R"([{"include": "loop-a.json"}])");
    Write("blocks/bad-step.json", R"([{"wait": 1}, {"tapStaton": "001"}])");
    Write("blocks/object.json", R"({"steps": []})");
    Write("blocks/broken.json", R"([{"wait": 1},)");
    // A chain of nine blocks, each including the next.
    for (int i = 1; i <= 9; ++i)
      Write("blocks/deep" + std::to_string(i) + ".json",
            i < 9 ? R"([{"include": "deep)" + std::to_string(i + 1) + R"(.json"}])" : R"([{"wait": 1}])");
    // The link's own path lies inside walks while its target does not, so a check of the written
    // path alone would let it through.
    std::filesystem::create_symlink(parent / "outside.json", walks / "blocks" / "link-out.json");
  }
  ~IncludeFolder() {
    // The overload with an error code does not throw; an exception leaving a destructor would end
    // the whole test program.
    std::error_code ec;
    std::filesystem::remove_all(parent, ec);
  }
  // The name is taken from walks. The temporary stream is closed at the end of the statement, so
  // the text is on disk before a test loads it.
  void Write(const std::string& name, const std::string& text) const { std::ofstream(walks / name) << text; }
};

struct IncludeCase {
  const char* steps;                  // the scenario's "steps"
  std::vector<const char*> saying;    // empty: it loads; else every part is in the error
};

TEST(ScenarioIncludes, BlocksLoadOnlyFromInsideTheScenarioFolderAndErrorsNameTheChain) {
  IncludeFolder f;
  // The keys of "with" have to match the block's placeholders both ways: enter.json uses station
  // and pause, so leaving out pause is refused, and so is adding speed. The nine deep blocks are
  // one more than the limit of 8, which is why the expected chain reaches deep9.json.
  const std::vector<IncludeCase> cases = {
      {R"([{"include": "blocks/enter.json", "with": {"station": "002", "pause": 1.5}}])", {}},
      {R"([{"include": "blocks/nothing.json"}])", {"step 1 (\"include\")", "no block file blocks/nothing.json"}},
      {R"([{"include": "../outside.json"}])", {"step 1", "leads out of the scenario's folder"}},
      {R"([{"include": "blocks/../../outside.json"}])", {"leads out of the scenario's folder"}},
      {R"([{"include": "blocks/link-out.json"}])", {"leads out of the scenario's folder"}},
      {R"([{"include": "/etc/passwd"}])", {"is an absolute path"}},
      {R"([{"wait": 1}, {"include": "blocks/loop-a.json"}])",
       {"step 2 > blocks/loop-a.json step 2 > blocks/loop-b.json step 1",
        "an include loop: scenario.walk.json > blocks/loop-a.json > blocks/loop-b.json > blocks/loop-a.json"}},
      {R"([{"include": "blocks/deep1.json"}])",
       {"includes nested deeper than 8", "blocks/deep8.json > blocks/deep9.json"}},
      {R"([{"include": "blocks/enter.json", "with": {"station": "002"}}])",
       {"blocks/enter.json uses \"${pause}\"", "no value for it"}},
      {R"([{"include": "blocks/enter.json", "with": {"station": "002", "pause": 1, "speed": 2}}])",
       {"\"with\" gives \"speed\", which blocks/enter.json does not use"}},
      {R"([{"include": "blocks/bad-step.json"}])",
       {"step 1 > blocks/bad-step.json step 2", "unknown act \"tapStaton\""}},
      {R"([{"include": "blocks/object.json"}])", {"a block file is a JSON list of steps"}},
      {R"([{"include": "blocks/broken.json"}])", {"blocks/broken.json: not valid JSON"}},
      {R"([{"include": "blocks/enter.json", "with": {"station": ["002"], "pause": 1}}])",
       {"\"station\" takes a text, a number or true or false"}},
      {R"([{"include": "blocks/enter.json", "wiht": {}}])", {"unknown key \"wiht\""}},
  };
  for (const IncludeCase& c : cases) {
    // The same file is overwritten for each case, so the loop error can name scenario.walk.json as
    // the start of its chain.
    f.Write("scenario.walk.json", std::string(R"({"steps": )") + c.steps + "}");
    Scenario scenario;
    std::string error;
    const ScenarioLoadResult result = LoadScenarioFile(f.walks / "scenario.walk.json", scenario, error);
    if (c.saying.empty()) {
      EXPECT_EQ(result, ScenarioLoadResult::Success) << c.steps << "\n" << error;
      continue;
    }
    EXPECT_EQ(result, ScenarioLoadResult::Malformed) << c.steps;
    for (const char* part : c.saying) EXPECT_NE(error.find(part), std::string::npos) << c.steps << "\n" << error;
  }
}

// The block's steps stand in the include's place, its values put in and
// each step named by the block it came from.
TEST(ScenarioIncludes, AnIncludedBlocksStepsTakeTheValuesAndKeepWhereTheyCameFrom) {
  IncludeFolder f;
  f.Write("scenario.walk.json", R"({"steps": [{"wait": 1}, {"include": "blocks/outer.json", "with": {"id": "003"}},
                                              {"wait": 4}]})");
  Scenario scenario;
  std::string error;
  ASSERT_EQ(LoadScenarioFile(f.walks / "scenario.walk.json", scenario, error), ScenarioLoadResult::Success) << error;
  // One wait, two steps from enter.json through outer.json, and the last wait: 1 + 2 + 1 = 4. The
  // include steps themselves leave no entry.
  ASSERT_EQ(scenario.steps.size(), 4u);
  const auto* tap = std::get_if<Acts::TapStation>(&scenario.steps[1].action);
  ASSERT_NE(tap, nullptr);
  EXPECT_EQ(tap->stationID, "003");
  const auto* wait = std::get_if<Acts::Wait>(&scenario.steps[2].action);
  ASSERT_NE(wait, nullptr);
  EXPECT_DOUBLE_EQ(wait->seconds, 2.0) << "a placeholder alone takes the value's type";
  EXPECT_EQ(scenario.steps[0].where, "step 1");
  EXPECT_EQ(scenario.steps[1].where, "step 2 > blocks/outer.json step 1 > blocks/enter.json step 1");
  EXPECT_EQ(scenario.steps[2].where, "step 2 > blocks/outer.json step 1 > blocks/enter.json step 2");
  // The number counts the entries as written in the scenario, so the fourth step after expansion
  // is still step 3.
  EXPECT_EQ(scenario.steps[3].where, "step 3");
}

// Placeholders inside longer texts; a text without a "${name}" stays as it is.
TEST(ScenarioIncludes, PlaceholdersInTextsAreReplacedAndOtherTextsKept) {
  const nlohmann::json steps = nlohmann::json::parse(R"([{"expect": {"transcript": "station ${id} and ${id}, $5, ${}"}}])");
  nlohmann::json out;
  std::vector<std::string> wheres;
  std::string error;
  // An empty scenario path is accepted as long as the list holds no include; the steps then come
  // back unchanged, placeholders too.
  EXPECT_TRUE(ExpandScenarioIncludes(steps, "step", {}, out, wheres, error)) << error;
  EXPECT_EQ(out, steps) << "no include: nothing replaced";
  IncludeFolder f;
  f.Write("blocks/texts.json", R"([{"expect": {"transcript": "station ${id} and ${id}, $5, ${}"}}])");
  const nlohmann::json include = nlohmann::json::parse(R"([{"include": "blocks/texts.json", "with": {"id": 7}}])");
  ASSERT_TRUE(ExpandScenarioIncludes(include, "step", f.walks / "scenario.walk.json", out, wheres, error)) << error;
  // The number 7 becomes text inside a longer text, at both places. "$5" and "${}" name no
  // placeholder and stay.
  EXPECT_EQ(out[0]["expect"]["transcript"], "station 7 and 7, $5, ${}");
  // The same include that just worked fails without a scenario path, as there is no folder to
  // start from.
  EXPECT_FALSE(ExpandScenarioIncludes(include, "step", {}, out, wheres, error));
  EXPECT_NE(error.find("an include needs the scenario to be read from a file"), std::string::npos) << error;
}

}  // namespace
}  // namespace Mirvel::App
