#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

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
  for (const char* option : {"run", "--seconds", "--fps", "--data", "--quiet"})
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

TEST(MirvelHost, RunStartsTheStartSceneAndStopsAfterTheGivenTime) {
  const auto folder = std::filesystem::temp_directory_path() / ("mirvel-host-" + std::to_string(::getpid()));
  Result r = RunMirvel({"run", "--seconds", "2", "--fps", "30", "--data", folder.string(), "--quiet"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("ran 60 frames"), std::string::npos) << r.out;
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace Mirvel::App
