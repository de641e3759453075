// The internet check and the HTTP probe over real sockets: our libcurl
// client against loopback servers that answer, fail and stall. Replies
// arrive on the real clock; a test that checks when the ping decided waits
// for the reply without running frames, so no virtual time passes while the
// reply is on its way, however slow the machine. Every wait is bounded.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "engine/World.h"
#include "frame/AppStatus.h"
#include "frame/InternetChecker.h"
#include "platform/net/LoopbackServer.h"
#include "platform/net/NetServices.h"
#include "support/RealWaits.h"

namespace Mirvel::General::Testing {
namespace {

using Engine::World;
using Mirvel::Testing::ClosedLoopbackPort;
using Mirvel::Testing::kRealWaitSeconds;
using Mirvel::Testing::LoopbackServer;
using Mirvel::Testing::WaitOnRealClock;

constexpr double kFrame = 1.0 / 60;
using Platform::Net::NetServices;
using Platform::Net::NetworkReachability;

class InternetCheckerLoopbackTest : public ::testing::Test {
 protected:
  LoopbackServer server;  // declared first: stopped last, after the world let go of its requests
  World world;
  InternetChecker* checker = nullptr;
  int availableEvents = 0;
  int notAvailableEvents = 0;
  // Frame-clock time of the first outcome.
  std::optional<double> outcomeAt;

  void SetUp() override {
    ASSERT_TRUE(server.IsRunning());
    NetServices::Of(world).SimulatedNetwork().Set(NetworkReachability::ReachableViaLocalAreaNetwork);
    checker = InternetChecker::Instance();
    checker->pingAddress = server.Url("/ping");
    checker->httpCheckAddress = server.Url("/probe");
    checker->Own(checker->OnInternetAvailable.Subscribe([this] {
      ++availableEvents;
      NoteOutcome();
    }));
    checker->Own(checker->OnNoInternetAvailable.Subscribe([this] {
      ++notAvailableEvents;
      NoteOutcome();
    }));
    world.Step(kFrame);
  }

  void NoteOutcome() {
    if (!outcomeAt) outcomeAt = world.GetClock().Time();
  }
  bool Online() { return AppStatus::Instance()->internetAvailable; }
  // Starts a check whose ping is answered, or refused, at once, and waits on
  // the real clock for that reply before any frame runs; then frames until
  // the check decides.
  bool CheckWithTheReplyIn() {
    // The time-out is not the point here; as the wait bound it never trips.
    checker->pingTimeout = static_cast<float>(kRealWaitSeconds);
    EXPECT_EQ(world.MainQueue().Pending(), 0u);
    checker->InternetCheck();
    if (!WaitOnRealClock([&] { return world.MainQueue().Pending() > 0; })) return false;
    return RunUntilOutcome();
  }
  // Frames only, on virtual time: a reply still on its way takes no part.
  bool RunUntilOutcome(double virtualSeconds = 10.0) {
    for (double t = 0; t < virtualSeconds && !outcomeAt; t += kFrame) world.Step(kFrame);
    return outcomeAt.has_value();
  }
  std::optional<bool> Probe() {
    std::optional<bool> result;
    checker->CheckInternetHTTP([&](bool ok) { result = ok; });
    world.PumpUntil([&] { return result.has_value(); }, kRealWaitSeconds);
    return result;
  }
};

TEST_F(InternetCheckerLoopbackTest, AnAnsweringServerMeansOnlineAtTheFirstPoll) {
  const double start = world.GetClock().Time();
  ASSERT_TRUE(CheckWithTheReplyIn());
  EXPECT_TRUE(Online());
  EXPECT_EQ(availableEvents, 1);
  EXPECT_NEAR(*outcomeAt - start, InternetChecker::kPollIntervalSeconds, kFrame) << "at the first poll";
  EXPECT_EQ(server.Methods(), std::vector<std::string>{"HEAD"});
}

TEST_F(InternetCheckerLoopbackTest, AServerThatAnswersWithAnErrorStillProvesTheConnection) {
  server.SetStatus(500);
  ASSERT_TRUE(CheckWithTheReplyIn());
  EXPECT_TRUE(Online());
}

TEST_F(InternetCheckerLoopbackTest, NoServerListeningMeansOfflineAtTheFirstPoll) {
  AppStatus::Instance()->internetAvailable = true;
  checker->pingAddress = "http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "/ping";
  const double start = world.GetClock().Time();
  ASSERT_TRUE(CheckWithTheReplyIn());
  EXPECT_FALSE(Online());
  EXPECT_EQ(notAvailableEvents, 1);
  EXPECT_NEAR(*outcomeAt - start, InternetChecker::kPollIntervalSeconds, kFrame) << "no need to wait for the time-out";
}

TEST_F(InternetCheckerLoopbackTest, AStallingServerMeansOfflineFiveSecondsAfterThePingStarted) {
  server.SetMode(LoopbackServer::Mode::Stall);
  AppStatus::Instance()->internetAvailable = true;
  const double start = world.GetClock().Time();
  checker->InternetCheck();
  ASSERT_TRUE(WaitOnRealClock([&] { return server.StalledCount() == 1; })) << "the ping reached the server";
  // Frames without pauses: the 5 s go by on the frame clock long before the
  // transfer's own 5 s on the real clock could end it.
  ASSERT_TRUE(RunUntilOutcome());
  EXPECT_FALSE(Online());
  EXPECT_NEAR(*outcomeAt - start, 5.0, 0.05);
  EXPECT_EQ(server.StalledCount(), 1);
  EXPECT_FALSE(checker->IsPinging());
}

TEST_F(InternetCheckerLoopbackTest, TheProbeIsTrueOnlyForAnAnswerWithoutError) {
  checker->httpCheckTimeout = static_cast<float>(kRealWaitSeconds);
  EXPECT_EQ(Probe(), std::optional<bool>(true));
  server.SetStatus(404);
  EXPECT_EQ(Probe(), std::optional<bool>(false));
  server.SetStatus(500);
  EXPECT_EQ(Probe(), std::optional<bool>(false));
  checker->httpCheckAddress = "http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "/";
  EXPECT_EQ(Probe(), std::optional<bool>(false));
  EXPECT_FALSE(Online()) << "the probe changes no state";
}

TEST_F(InternetCheckerLoopbackTest, TheProbeOfAStallingServerIsFalseAfterItsTimeOut) {
  server.SetMode(LoopbackServer::Mode::Stall);
  checker->httpCheckTimeout = 0.3f;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Probe(), std::optional<bool>(false));
  EXPECT_LT(std::chrono::steady_clock::now() - start, LoopbackServer::kStallBound)
      << "before the stalled server would have answered";
}

}  // namespace
}  // namespace Mirvel::General::Testing
