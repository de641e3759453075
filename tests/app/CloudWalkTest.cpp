// The two-phone walk of a guide's edit through the cloud, run by the host
// as `mirvel run` runs it, with everything it writes read back: what the
// cloud holds afterwards, and that no line (transcript, console, errors)
// nor any file of the cloud carries the password.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <thread>

#include "AppTestDevice.h"
#include "host/Host.h"
#include "data/CloudBackendHandler.h"
#include "frame/Logger.h"
#include "platform/cloud/CloudServices.h"
#include "platform/cloud/JsonLinesAnalyticsSink.h"
#include "platform/storage/AtomicFile.h"

namespace Mirvel::App {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPassword = "Tour-Guide-2024";

// Everything the process writes to its standard error while it lives (the
// console echo of every log line).
class CapturedStderr {
 public:
  CapturedStderr() : file_(fs::temp_directory_path() / ("mirvel-stderr-" + std::to_string(::getpid()))) {
    std::fflush(stderr);
    saved_ = ::dup(2);
    const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
  }
  std::string Take() {
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
    saved_ = -1;
    std::string text = Platform::Storage::ReadWholeFile(file_).value_or("");
    fs::remove(file_);
    return text;
  }
  ~CapturedStderr() {
    if (saved_ >= 0) Take();
  }

 private:
  fs::path file_;
  int saved_ = -1;
};

TEST(CloudWalk, TheSecondPhoneGetsTheGuidesEditAndNoLineOrCloudFileHoldsThePassword) {
  const fs::path cloud = fs::temp_directory_path() / ("mirvel-cloud-walk-" + std::to_string(::getpid()));
  fs::remove_all(cloud);
  const fs::path scenario = fs::path(MIRVEL_RESOURCES_DIR) / "scenarios" / "CloudTour.json";
  std::ostringstream out, err;
  std::string console;
  int code = 0;
  {
    CapturedStderr captured;
    code = Main({"run", "--scenario", scenario.string(), "--cloud", cloud.string()}, out, err);
    console = captured.Take();
  }
  ASSERT_EQ(code, 0) << err.str() << out.str();
  EXPECT_NE(console.find("SignInWithEmailAndPasswordAsync completed"), std::string::npos) << "the console was not read";
  for (const std::string& text : {out.str(), err.str(), console}) EXPECT_EQ(text.find(kPassword), std::string::npos);
  const fs::path folder = cloud / "bucket" / "guides" / "guide@example.org";
  int backups = 0;
  for (const auto& entry : fs::recursive_directory_iterator(cloud)) {
    if (!entry.is_regular_file()) continue;
    EXPECT_EQ(Platform::Storage::ReadWholeFile(entry.path()).value_or("").find(kPassword), std::string::npos)
        << entry.path();
    backups += entry.path().parent_path() == folder &&
               entry.path().filename().string().rfind("varevedodosDatabase.json.backup-", 0) == 0;
  }
  EXPECT_EQ(backups, 1);
  // The copy before the upload is the seeded tour, with station 002 on; the new copy has it off.
  const std::string now = Platform::Storage::ReadWholeFile(folder / "varevedodosDatabase.json").value_or("");
  const auto station002 = now.find("\"stationID\": \"002\"");
  ASSERT_NE(station002, std::string::npos);
  const auto active = now.find("\"active\":", station002);
  ASSERT_NE(active, std::string::npos);
  EXPECT_EQ(now.substr(active, 15), "\"active\": false");
  EXPECT_NE(now.find("\"login\": \"guide@example.org\""), std::string::npos);
  fs::remove_all(cloud);
}

TEST(AppAnalytics, AReleaseBuildWritesTheWalksEventsToTheDataFolderAndADebugBuildNone) {
  for (const bool debug : {false, true}) {
    SCOPED_TRACE(debug ? "debug build" : "release build");
    Device d;
    General::Logger::SetBuildFlags({.developmentEditor = debug, .debugBuild = debug});
    d.StartMainSceneOnly();
    d.world.RunFor(4.0);
    auto* cloud = d.world.FindComponent<Data::CloudBackendHandler>(true);
    ASSERT_NE(cloud, nullptr);
    ASSERT_TRUE(cloud->loggedinUser.has_value());  // the anonymous start-up sign-in, which switches collection on
    // A screen shown after the sign-in is reported by its type name.
    cloud->SendAnalyticsEvent(std::string_view("screen_view"), std::string_view("Mirvel::UI::MapView"));
    d.world.RunFor(1.0);
    const fs::path file = d.world.DataFolder() / "analytics.jsonl";
    if (debug) {
      EXPECT_FALSE(fs::exists(file));
      continue;
    }
    auto sink = std::dynamic_pointer_cast<Platform::Cloud::JsonLinesAnalyticsSink>(
        Platform::Cloud::CloudServices::Of(d.world).Analytics());
    ASSERT_NE(sink, nullptr);
    sink->Flush();
    EXPECT_NE(Platform::Storage::ReadWholeFile(file).value_or("").find(
                  R"({"event":"screen_view","params":{"screen_class":"Mirvel::UI::MapView"}})"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace Mirvel::App
