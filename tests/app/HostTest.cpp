#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/Host.h"

namespace Mirvel::App {
namespace {

struct Result {
  int code;
  std::string out, err;
};

Result RunMirvel(std::vector<std::string> args) {
  std::ostringstream out, err;
  int code = Main(args, out, err);
  return {code, out.str(), err.str()};
}

TEST(MirvelHost, HelpExplainsTheOptions) {
  Result r = RunMirvel({"--help"});
  EXPECT_EQ(r.code, 0);
  for (const char* option : {"run", "--seconds", "--fps", "--project", "--data", "--quiet"})
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

TEST(MirvelHost, BadArgumentsExitWithUsageError) {
  const std::vector<std::vector<std::string>> cases = {
      {}, {"fly"}, {"run", "--seconds"}, {"run", "--seconds", "-1"}, {"run", "--fps", "abc"}, {"run", "--nope"}};
  for (const auto& args : cases) {
    Result r = RunMirvel(args);
    EXPECT_EQ(r.code, 2) << (args.empty() ? "(none)" : args.back());
    EXPECT_FALSE(r.err.empty());
  }
}

TEST(MirvelHost, MalformedProjectFileGivesOneErrorLineAndDoesNotStart) {
  const auto folder = std::filesystem::temp_directory_path() / ("mirvel-badproject-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto project = folder / "broken.json";
  { std::ofstream(project) << "{ \"projectName\": \"x\", "; }
  Result r = RunMirvel({"run", "--project", project.string(), "--data", (folder / "data").string(), "--quiet"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find("broken.json"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("ran "), std::string::npos) << "no frame may run on a bad project";
  std::filesystem::remove_all(folder);
}

TEST(MirvelHost, RunStartsTheStartSceneAndStopsAfterTheGivenTime) {
  const auto folder = std::filesystem::temp_directory_path() / ("mirvel-host-" + std::to_string(::getpid()));
  Result r = RunMirvel({"run", "--seconds", "2", "--fps", "30", "--data", folder.string(), "--quiet"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("ran 60 frames"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("project \"CityTour\""), std::string::npos) << r.out;
  std::filesystem::remove_all(folder);
}

TEST(MirvelHost, RunWalksTheStartUpToTheMapTheSameWayEveryTime) {
  const auto folder = std::filesystem::temp_directory_path() / ("mirvel-startup-" + std::to_string(::getpid()));
  std::string first;
  for (int run = 0; run < 2; ++run) {
    std::filesystem::remove_all(folder);
    Result r = RunMirvel({"run", "--seconds", "60", "--data", folder.string(), "--quiet"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("scene: loading \"Mirvel_Main\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("ui state: map"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("start-up finished: map shown, splash gone"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("ran 3600 frames"), std::string::npos) << "the run ends once the map is shown";
    if (run == 0) first = r.out;
    else EXPECT_EQ(r.out, first) << "a fresh device gives the same transcript every time";
  }
  std::filesystem::remove_all(folder);
}

// Shipped scenarios are the app's walks: each runs to its end on its own project.
class ShippedScenario : public ::testing::TestWithParam<std::string> {};

std::vector<std::string> ShippedScenarios() {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(MIRVEL_RESOURCES_DIR) / "scenarios"))
    if (entry.path().extension() == ".json") files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  return files;
}

TEST_P(ShippedScenario, RunsToItsEndWithEveryExpectationHeld) {
  const auto file = std::filesystem::path(MIRVEL_RESOURCES_DIR) / "scenarios" / GetParam();
  Result r = RunMirvel({"run", "--scenario", file.string(), "--seconds", "60", "--quiet"});
  EXPECT_EQ(r.code, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("done: every expectation held"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Resources, ShippedScenario, ::testing::ValuesIn(ShippedScenarios()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return std::filesystem::path(info.param).stem().string();
                         });

}  // namespace
}  // namespace Mirvel::App
