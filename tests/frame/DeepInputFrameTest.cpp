/*
 * Feeds the project configuration loader and the saved-log parser JSON nested far beyond any real
 * file, and expects both to refuse it with an ordinary error instead of exhausting the stack.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/ProjectConfigurationLoader.h"
#include "frame/SavedLogs.h"

namespace Mirvel::General {
namespace {

// Brackets are balanced, so the text is well-formed and only its depth of 60000 arrays can be the
// reason for refusal.
std::string DeepJson(const std::string& member) {
  return "{\"" + member + "\":" + std::string(60000, '[') + std::string(60000, ']') + "}";
}

TEST(DeepInput, AProjectFileOrSavedLogsNestedTooDeeplyAreRefused) {
  ProjectConfiguration out;
  std::vector<ConfigIssue> issues;
  EXPECT_EQ(ProjectConfigurationLoader::LoadFromText(DeepJson("projectName"), "deep.json", out, issues),
            LoadResult::MalformedJson);
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_NE(issues[0].text.find("nested deeper than"), std::string::npos) << issues[0].text;
  EXPECT_FALSE(SavedLogs::Parse(DeepJson("savedLogIds")));
}

}  // namespace
}  // namespace Mirvel::General
