/*
 * Runs the watchdog component on a simulated clock and checks what it triggers, in which order and
 * at what times. SetUp installs fake network services and listeners that write each internet,
 * distance and daylight event into one timeline; a test then sets the location flags, starts the
 * watchdog and advances the world. Ticks come about a second apart, so the expected times are
 * whole seconds plus the delay of a message. Settings a test wants in force from the first tick
 * must be made before StartWatchdog.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ConnectivityFakes.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/AppStatus.h"
#include "frame/InternetChecker.h"
#include "frame/Logger.h"
#include "frame/MessageTypes.h"
#include "frame/Messages.h"
#include "frame/StatusChecker.h"
#include "support/FakeHttpClient.h"
#include "support/FakeNetworkReachability.h"
#include "platform/net/NetServices.h"

namespace Mirvel::General::Testing {
namespace {

using Engine::World;
using Platform::Net::FakeHttpClient;
using Platform::Net::FakeNetworkReachability;
using Platform::Net::NetServices;
using Platform::Net::NetworkReachability;

// The watchdog on virtual time. The network is off, so every internet check
// ends at once and shows up as one OnNoInternetAvailable in the timeline.
class StatusCheckerTest : public ::testing::Test {
 protected:
  struct Entry {
    double t;  // seconds since the watchdog started
    std::string what;
  };

  World world;
  std::shared_ptr<FakeNetworkReachability> network =
      std::make_shared<FakeNetworkReachability>(NetworkReachability::NotReachable);
  std::shared_ptr<ProjectConfiguration> settings = std::make_shared<ProjectConfiguration>();
  // Built from world, so it must stay declared after it: members are constructed in declaration
  // order and destroyed in reverse.
  FakeLocationStatus location{world};
  StatusChecker* watchdog = nullptr;
  double startTime = 0;
  std::vector<Entry> timeline;
  std::function<void()> onDistance = [this] { Record("distance"); };
  std::function<void()> onDaylight = [this] { Record("daylight"); };

  // Puts the fakes and the map state in place before any watchdog exists, so its first tick
  // already meets them. The UI state matters because the watchdog stays idle during onboarding.
  void SetUp() override {
    Logger::SetBuildFlags(LogBuildFlags{true, true});
    NetServices::Of(world).SetHttp(std::make_shared<FakeHttpClient>(world.MainQueue()));
    NetServices::Of(world).SetReachability(network);
    world.Service<ActiveProjectConfiguration>().Publish(settings);
    AppStatus::Instance()->SetAppUIState(AppStatus::AppUIState::map);
    InternetChecker* checker = InternetChecker::Instance();
    checker->Own(checker->OnNoInternetAvailable.Subscribe([this] { Record("internet"); }));
    MessageBus::Messages::Get<MessageBus::CheckDistanceTooFarMsg>().AddListener(
        MessageBus::MessageHandler<>::Callable(onDistance));
    MessageBus::Messages::Get<MessageBus::CheckDaylightMsg>().AddListener(
        MessageBus::MessageHandler<>::Callable(onDaylight));
  }

  // Runs one frame before taking startTime, so timeline times count from the end of the watchdog's
  // first frame. Until this is called, watchdog is null and Record would give plain clock times.
  void StartWatchdog() {
    watchdog = world.CreateNode("Status")->AddComponent<StatusChecker>();
    world.Step(1.0 / 60);
    startTime = world.GetClock().Time();
  }
  void Record(const std::string& what) { timeline.push_back({world.GetClock().Time() - startTime, what}); }
  // Copies the matching entries in the order they happened, so gaps between neighbours can be
  // measured directly.
  std::vector<Entry> Of(const std::string& what) const {
    std::vector<Entry> out;
    for (const Entry& e : timeline)
      if (e.what == what) out.push_back(e);
    return out;
  }
};

TEST_F(StatusCheckerTest, DuringOnboardingItDoesNothingAndAfterItTheFirstTickChecksTheInternet) {
  location.gpsInitialized = true;
  AppStatus::Instance()->SetAppUIState(AppStatus::AppUIState::onboarding);
  StartWatchdog();
  world.RunFor(20.0);
  EXPECT_TRUE(timeline.empty());
  EXPECT_EQ(network->QueryCount(), 0u);
  AppStatus::Instance()->SetAppUIState(AppStatus::AppUIState::map);
  // One second is room for a single tick, hence exactly one entry.
  world.RunFor(1.0);
  ASSERT_EQ(timeline.size(), 1u);
  EXPECT_EQ(timeline[0].what, "internet");
  EXPECT_TRUE(watchdog->checkedForInternetOnStart);
  EXPECT_TRUE(world.GetLog().Contains("check internet on start"));
}

TEST_F(StatusCheckerTest, EachTickDoesAtMostOneThingInTheWatchdogsOrder) {
  location.gpsInitialized = true;
  StartWatchdog();
  // Re-checks wait for the first tick more than 5 s after the last check, so gaps are between 5
  // and about 6 s. At the widest, checks fall at 1, 7 and 13 s; at the narrowest at about 1, 6 and
  // 11 s. Either way 13.5 s holds three.
  world.RunFor(13.5);
  // Tick 1: first internet check. Tick 2: distance scheduled (sent 2 s later).
  // Tick 3: first daylight (0.1 s later). Re-checks more than 5 s apart.
  ASSERT_GE(timeline.size(), 5u);
  EXPECT_EQ(timeline[0].what, "internet");
  EXPECT_NEAR(timeline[0].t, 1.0, 0.05);
  // Daylight overtakes distance although it is scheduled a tick later: 3 + 0.1 = 3.1 s against 2 +
  // 2 = 4 s.
  EXPECT_EQ(timeline[1].what, "daylight");
  EXPECT_NEAR(timeline[1].t, 3.1, 0.05);
  EXPECT_EQ(timeline[2].what, "distance");
  EXPECT_NEAR(timeline[2].t, 4.0, 0.05);
  const auto checks = Of("internet");
  ASSERT_EQ(checks.size(), 3u);
  for (std::size_t i = 1; i < checks.size(); ++i) {
    EXPECT_GT(checks[i].t - checks[i - 1].t, 5.0);
    EXPECT_LT(checks[i].t - checks[i - 1].t, 6.1);
  }
  EXPECT_EQ(Of("distance").size(), 1u);
  EXPECT_EQ(Of("daylight").size(), 1u);
}

TEST_F(StatusCheckerTest, TheDistanceDaylightAndLocationStepsWaitForGps) {
  FakePersonaRights rights(world, true);
  FakeNotificationService notifications(world);
  // Denied from the start, so only the missing GPS can be holding the notification back.
  location.permissionDenied = true;
  StartWatchdog();
  world.RunFor(30.0);
  EXPECT_TRUE(Of("distance").empty());
  EXPECT_TRUE(Of("daylight").empty());
  EXPECT_TRUE(notifications.posted.empty());
  // With gaps of up to 6 s, checks at 1, 7, 13, 19 and 25 s give at least five in 30 s.
  EXPECT_GE(Of("internet").size(), 5u);

  location.gpsInitialized = true;
  // Long enough for the three waiting steps to take a tick each, with a tick lost to an internet
  // re-check, and for the 2 s delay of the distance message.
  world.RunFor(8.0);
  EXPECT_EQ(Of("distance").size(), 1u);
  EXPECT_EQ(Of("daylight").size(), 1u);
  EXPECT_EQ(notifications.posted.size(), 1u);

  // Clearing the flag is all it takes for a later tick to send the distance message once more.
  watchdog->checkedForDistance = false;  // the location subsystem asks again
  world.RunFor(8.0);
  EXPECT_EQ(Of("distance").size(), 2u);
}

TEST_F(StatusCheckerTest, WithNoInternetDetectionOffTheFirstCheckIsSkippedButReChecksRun) {
  settings->showNoInternetDetected = false;
  StartWatchdog();
  world.RunFor(4.5);
  // Shows that the skipped first check does not turn into an early re-check: the 5 s interval has
  // to pass first.
  EXPECT_EQ(network->QueryCount(), 0u);
  world.RunFor(2.0);
  EXPECT_EQ(network->QueryCount(), 1u) << "the re-check runs whatever the setting";
  EXPECT_FALSE(watchdog->checkedForInternetOnStart);
  EXPECT_FALSE(world.GetLog().Contains("check internet on start"));
}

TEST_F(StatusCheckerTest, TheDaylightIsCheckedAgainEvery900Seconds) {
  location.gpsInitialized = true;
  StartWatchdog();
  // Steps of 0.1 s keep 2000 s down to 20,000 frames. Events then land on a coarser grid, which is
  // why the first daylight gets a tolerance of 0.15 s here instead of 0.05 s.
  world.RunFor(2000.0, 0.1);
  const auto daylight = Of("daylight");
  // Roughly 3, 903 and 1803 s; a fourth would fall after 2000 s. The 7.5 s of slack on each gap
  // covers waiting for a free tick.
  ASSERT_EQ(daylight.size(), 3u);
  EXPECT_NEAR(daylight[0].t, 3.1, 0.15);
  EXPECT_GT(daylight[1].t, 900.0);
  EXPECT_LT(daylight[1].t, 907.5);
  EXPECT_GT(daylight[2].t - daylight[1].t, 900.0);
  EXPECT_LT(daylight[2].t - daylight[1].t, 907.5);
  EXPECT_TRUE(world.GetLog().Contains("check daytime"));
}

TEST_F(StatusCheckerTest, TheLocationDeniedNotificationComesOnceAfterTenSecondsForAPersonaWithTheMap) {
  struct Case {
    const char* label;
    bool mapRight;
    bool denied;
    bool running;
    bool expectNotification;
    // The expected final value of checkedForLocation: true once the watchdog has decided, whether
    // it notified or found the service running.
    bool expectSettled;
  };
  const Case cases[] = {
      {"map, denied", true, true, false, true, true},
      {"map, running", true, false, true, false, true},
      {"map, neither yet", true, false, false, false, false},
      {"no map, denied", false, true, false, false, false},
  };
  for (const Case& c : cases) {
    // Each case gets its own world, which becomes the current one, so AppStatus::Instance() below
    // belongs to it. What SetUp put into the fixture's world does not carry over, hence the
    // repeated set-up.
    World w;
    Logger::SetBuildFlags(LogBuildFlags{true, true});
    NetServices::Of(w).SetReachability(std::make_shared<FakeNetworkReachability>(NetworkReachability::NotReachable));
    AppStatus::Instance()->SetAppUIState(AppStatus::AppUIState::map);
    FakeLocationStatus loc(w);
    loc.gpsInitialized = true;
    loc.permissionDenied = c.denied;
    loc.serviceRunning = c.running;
    FakePersonaRights rights(w, c.mapRight);
    FakeNotificationService notifications(w);
    FakeTermTranslator translator(w);
    auto* dog = w.CreateNode("Status")->AddComponent<StatusChecker>();
    w.Step(1.0 / 60);
    // Together with the frame above this stops just short of the 10 s mark.
    w.RunFor(9.9);
    EXPECT_TRUE(notifications.posted.empty()) << c.label << ": not before 10 s";
    EXPECT_FALSE(dog->checkedForLocation) << c.label;
    // Runs far beyond the 10 s mark, so a notification that repeated would push the count above
    // one.
    w.RunFor(100.0, 0.1);
    EXPECT_EQ(notifications.posted.size(), c.expectNotification ? 1u : 0u) << c.label;
    EXPECT_EQ(dog->checkedForLocation, c.expectSettled) << c.label;
    if (c.expectNotification) {
      const NotificationRequest& n = notifications.posted[0];
      EXPECT_EQ(n.title, "Location access is off");
      EXPECT_EQ(n.message, "");
      EXPECT_EQ(n.backgroundColor, "NotificationInfoColor");
      EXPECT_EQ(n.icon, "NoLocation");
      EXPECT_FALSE(n.onDismiss);
      EXPECT_FALSE(n.closeOnLostFocus);
      EXPECT_FALSE(n.autoHide);
    }
    // Applies only to the case with the map right where access was neither denied nor running. It
    // never settled, so the watchdog is still looking and a later denial is noticed.
    if (!c.expectSettled && c.mapRight) {
      loc.permissionDenied = true;  // denied later: still told, once
      w.RunFor(30.0, 0.1);
      EXPECT_EQ(notifications.posted.size(), 1u) << c.label;
    }
  }
}

TEST_F(StatusCheckerTest, ANetworkThatDropsPingsIsReportedOfflineDespiteReChecksComingAsThePingTimesOut) {
  network->Set(NetworkReachability::ReachableViaLocalAreaNetwork);  // the fake HTTP client never answers
  // Starts as true, so the false at the end must have come from a check that timed out.
  AppStatus::Instance()->internetAvailable = true;
  StartWatchdog();
  world.RunFor(30.0);
  EXPECT_FALSE(AppStatus::Instance()->internetAvailable);
  EXPECT_GE(Of("internet").size(), 4u) << "every check whose ping timed out says so";
}

TEST_F(StatusCheckerTest, ADestroyedWatchdogStopsTickingAndDropsItsDelayedSend) {
  location.gpsInitialized = true;
  StartWatchdog();
  // The second tick, at 2 s, schedules the message for 4 s, so the destruction at 2.5 s falls
  // between the two.
  world.RunFor(2.5);  // the distance message is scheduled, not yet sent
  ASSERT_TRUE(watchdog->checkedForDistance);
  const std::size_t checks = network->QueryCount();
  world.DestroyImmediate(&watchdog->GetNode());
  // Goes well past the pending send and several re-check intervals, so a survivor of either would
  // show.
  world.RunFor(20.0);
  EXPECT_TRUE(Of("distance").empty());
  EXPECT_EQ(network->QueryCount(), checks);
}

}  // namespace
}  // namespace Mirvel::General::Testing
