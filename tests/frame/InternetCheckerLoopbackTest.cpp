// The internet check and the HTTP probe over real sockets: our libcurl
// client against loopback servers that answer, fail and stall. Frames run on
// virtual time while replies arrive on the real clock; every wait is bounded.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "engine/World.h"
#include "frame/AppStatus.h"
#include "frame/InternetChecker.h"
#include "platform/net/LoopbackServer.h"
#include "platform/net/NetServices.h"

namespace Mirvel::General::Testing {
namespace {

using Engine::World;
using Mirvel::Testing::ClosedLoopbackPort;
using Mirvel::Testing::LoopbackServer;
using Platform::Net::NetServices;
using Platform::Net::NetworkReachability;

class InternetCheckerLoopbackTest : public ::testing::Test {
 protected:
  LoopbackServer server;  // declared first: stopped last, after the world let go of its requests
  World world;
  InternetChecker* checker = nullptr;
  int availableEvents = 0;
  int notAvailableEvents = 0;

  void SetUp() override {
    ASSERT_TRUE(server.IsRunning());
    NetServices::Of(world).SimulatedNetwork().Set(NetworkReachability::ReachableViaLocalAreaNetwork);
    checker = InternetChecker::Instance();
    checker->pingAddress = server.Url("/ping");
    checker->httpCheckAddress = server.Url("/probe");
    checker->Own(checker->OnInternetAvailable.Subscribe([this] { ++availableEvents; }));
    checker->Own(checker->OnNoInternetAvailable.Subscribe([this] { ++notAvailableEvents; }));
    world.Step(1.0 / 60);
  }

  bool Online() { return AppStatus::Instance()->internetAvailable; }
  bool PumpUntilOutcome(double realSeconds = 10.0) {
    return world.PumpUntil([&] { return availableEvents + notAvailableEvents > 0; }, realSeconds);
  }
  std::optional<bool> Probe(double realSeconds = 10.0) {
    std::optional<bool> result;
    checker->CheckInternetHTTP([&](bool ok) { result = ok; });
    world.PumpUntil([&] { return result.has_value(); }, realSeconds);
    return result;
  }
};

TEST_F(InternetCheckerLoopbackTest, AnAnsweringServerMeansOnlineAtTheFirstPoll) {
  const double start = world.GetClock().Time();
  checker->InternetCheck();
  ASSERT_TRUE(PumpUntilOutcome());
  EXPECT_TRUE(Online());
  EXPECT_EQ(availableEvents, 1);
  EXPECT_LT(world.GetClock().Time() - start, 4.5) << "at a poll before the time-out (the first, unless the host is slow)";
  EXPECT_EQ(server.Methods(), std::vector<std::string>{"HEAD"});
}

TEST_F(InternetCheckerLoopbackTest, AServerThatAnswersWithAnErrorStillProvesTheConnection) {
  server.SetStatus(500);
  checker->InternetCheck();
  ASSERT_TRUE(PumpUntilOutcome());
  EXPECT_TRUE(Online());
}

TEST_F(InternetCheckerLoopbackTest, NoServerListeningMeansOfflineAtTheFirstPoll) {
  AppStatus::Instance()->internetAvailable = true;
  checker->pingAddress = "http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "/ping";
  const double start = world.GetClock().Time();
  checker->InternetCheck();
  ASSERT_TRUE(PumpUntilOutcome());
  EXPECT_FALSE(Online());
  EXPECT_EQ(notAvailableEvents, 1);
  EXPECT_LT(world.GetClock().Time() - start, 4.5) << "no need to wait for the time-out";
}

TEST_F(InternetCheckerLoopbackTest, AStallingServerMeansOfflineFiveSecondsAfterThePingStarted) {
  server.SetMode(LoopbackServer::Mode::Stall);
  AppStatus::Instance()->internetAvailable = true;
  const double start = world.GetClock().Time();
  checker->InternetCheck();
  ASSERT_TRUE(PumpUntilOutcome());
  EXPECT_FALSE(Online());
  EXPECT_NEAR(world.GetClock().Time() - start, 5.0, 0.05);
  EXPECT_EQ(server.StalledCount(), 1);
  EXPECT_FALSE(checker->IsPinging());
}

TEST_F(InternetCheckerLoopbackTest, TheProbeIsTrueOnlyForAnAnswerWithoutError) {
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
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 3.0);
}

}  // namespace
}  // namespace Mirvel::General::Testing
