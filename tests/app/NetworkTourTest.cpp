// Two `mirvel` processes, a guide and a guest, run a guided tour over the
// network transport on loopback: the guest follows the guide into station
// 001; killed and started again it rejoins and catches up; killed for good,
// its user row leaves the guide's table 20 to 25 s after its last ping.
// Real processes and sockets: every wait is on a line of the other side's
// output, with a bound.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/Host.h"

extern char** environ;

namespace Mirvel::App {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const fs::path kScenarios = fs::path(MIRVEL_FIXTURES_DIR) / "scenarios" / "network";

// A UDP port whose next one is free too (the channel and the packet layer).
int FreePortPair() {
  for (int attempt = 0; attempt < 20; ++attempt) {
    int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    const int port = ntohs(a.sin_port);
    ::close(s);
    if (port >= 65535) continue;
    int t = ::socket(AF_INET, SOCK_DGRAM, 0);
    a.sin_port = htons(static_cast<std::uint16_t>(port + 1));
    const bool free = ::bind(t, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(t);
    if (free) return port;
  }
  return 0;
}

struct Process {
  pid_t pid = 0;
  fs::path output;

  Process(const std::vector<std::string>& args, fs::path out) : output(std::move(out)) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(MIRVEL_BINARY));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawn(&pid, MIRVEL_BINARY, &actions, nullptr, argv.data(), environ) != 0) pid = 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Process() { Kill(); }

  std::string Output() const {
    std::ifstream in(output);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Waits for a line containing `text` (its count-th), at most `bound`.
  bool WaitFor(const std::string& text, std::chrono::seconds bound, int count = 1) const {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < until) {
      const std::string out = Output();
      int seen = 0;
      for (std::size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++seen;
      if (seen >= count) return true;
      if (Exited()) return false;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  bool Exited() const {
    int status = 0;
    return pid == 0 || ::waitpid(pid, &status, WNOHANG) == pid;
  }
  // The exit code, waiting at most `bound`; -1 when it did not end.
  int Wait(std::chrono::seconds bound) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < until) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        pid = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(50ms);
    }
    return -1;
  }
  void Kill() {
    if (pid == 0) return;
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = 0;
  }
};

TEST(NetworkTour, TwoProcessesRunAGuidedTourOverTheNetwork) {
  const int port = FreePortPair();
  ASSERT_NE(port, 0);
  const fs::path folder = fs::temp_directory_path() / ("mirvel-network-tour-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const std::vector<std::string> common = {"run", "--fps", "20", "--seconds", "40"};
  auto args = [&](std::vector<std::string> more) {
    std::vector<std::string> all = common;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  Process guide(args({"--scenario", (kScenarios / "Guide.json").string(), "--peer-port", std::to_string(port)}),
                folder / "guide.txt");
  ASSERT_TRUE(guide.WaitFor("station markers placed", 60s)) << guide.Output();
  const std::vector<std::string> guestArgs =
      args({"--scenario", (kScenarios / "Guest.json").string(), "--peer-connect", "127.0.0.1:" + std::to_string(port)});
  {
    Process guest(guestArgs, folder / "guest1.txt");
    ASSERT_TRUE(guest.WaitFor("check: transcript line \"tour: setCurrentStation 001\"", 120s))
        << guest.Output() << "\n--- guide:\n" << guide.Output();
    ASSERT_TRUE(guide.WaitFor("multiuser: user guest joined", 60s)) << guide.Output();
  }  // killed
  ASSERT_TRUE(guide.WaitFor("peer: guest disconnected", 60s)) << guide.Output();
  {
    Process guest(guestArgs, folder / "guest2.txt");
    // It joins after the station was entered: it asks for the guide's state and catches up.
    ASSERT_TRUE(guest.WaitFor("check: transcript line \"tour: setCurrentStation 001\"", 120s))
        << guest.Output() << "\n--- guide:\n" << guide.Output();
    ASSERT_TRUE(guide.WaitFor("tour: askForGuideSceneState", 30s)) << guide.Output();
  }  // killed for good
  EXPECT_EQ(guide.Wait(120s), 0) << guide.Output();
  const std::string out = guide.Output();
  std::smatch m;
  ASSERT_TRUE(std::regex_search(out, m, std::regex("user guest timed out after ([0-9.]+) s without a ping"))) << out;
  const double silent = std::stod(m[1]);
  EXPECT_GT(silent, 20.0);
  EXPECT_LE(silent, 25.5);
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

int Count(const std::string& text, const std::string& part) {
  int seen = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++seen;
  return seen;
}

// A third process started with the guide's id connects to the guest: it
// cannot prove it is the guide's device, so the guest refuses it each time it
// tries, keeps its link to the real guide and does not enter the station again.
TEST(NetworkTour, AThirdProcessClaimingTheGuidesIdCannotTakeItsPlace) {
  const int guidePort = FreePortPair();
  int guestPort = FreePortPair();
  for (int i = 0; i < 10 && std::abs(guestPort - guidePort) < 2; ++i) guestPort = FreePortPair();
  ASSERT_NE(guidePort, 0);
  ASSERT_GE(std::abs(guestPort - guidePort), 2);
  const fs::path folder = fs::temp_directory_path() / ("mirvel-network-impostor-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  auto args = [&](std::vector<std::string> more) {
    std::vector<std::string> all = {"run", "--fps", "20", "--seconds", "40"};
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  Process guide(args({"--scenario", (kScenarios / "Guide.json").string(), "--peer-port", std::to_string(guidePort)}),
                folder / "guide.txt");
  ASSERT_TRUE(guide.WaitFor("station markers placed", 60s)) << guide.Output();
  Process guest(args({"--scenario", (kScenarios / "Guest.json").string(), "--peer-port", std::to_string(guestPort),
                      "--peer-connect", "127.0.0.1:" + std::to_string(guidePort)}),
                folder / "guest.txt");
  ASSERT_TRUE(guest.WaitFor("check: transcript line \"tour: setCurrentStation 001\"", 120s))
      << guest.Output() << "\n--- guide:\n" << guide.Output();
  const int entered = Count(guest.Output(), "tour: setCurrentStation 001");

  Process impostor(args({"--scenario", (kScenarios / "Guest.json").string(), "--peer-id", "guide", "--peer-connect",
                         "127.0.0.1:" + std::to_string(guestPort)}),
                   folder / "impostor.txt");
  // Both the command channel and the packet layer refuse it, again at each try.
  // The bound only ends a broken run: on a loaded machine the impostor starts slowly.
  ASSERT_TRUE(guest.WaitFor("refused a second link for guide", 240s, 4))
      << guest.Output() << "\n--- impostor:\n" << impostor.Output();
  const std::string out = guest.Output();
  EXPECT_EQ(Count(out, "peer: guide disconnected"), 0) << out;
  EXPECT_EQ(Count(out, "tour: setCurrentStation 001"), entered) << out;
  EXPECT_FALSE(guest.Exited());
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

}  // namespace
}  // namespace Mirvel::App
