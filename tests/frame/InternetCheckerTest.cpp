/*
 * Tests how the internet check decides between online and offline, on virtual time with a fake
 * HTTP client and a fake network state. A check without a network decides at once; otherwise it
 * sends a HEAD ping, and a poll each second looks for its end, up to a limit of five seconds. The
 * outcome shows in the AppStatus flag, in one of two events, in a message on success and in a
 * toast on failure. Time moves just when a test runs frames, so the run lengths place the asserts
 * before or after a poll.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ConnectivityFakes.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/AppStatus.h"
#include "frame/InternetChecker.h"
#include "frame/MessageTypes.h"
#include "frame/Messages.h"
#include "support/FakeHttpClient.h"
#include "support/FakeNetworkReachability.h"
#include "platform/net/NetServices.h"

namespace Mirvel::General::Testing {
namespace {

using Engine::World;
using Platform::Net::FakeHttpClient;
using Platform::Net::FakeNetworkReachability;
using Platform::Net::HttpErrorKind;
using Platform::Net::HttpMethod;
using Platform::Net::HttpResponse;
using Platform::Net::NetServices;
using Platform::Net::NetworkReachability;

constexpr double kFrame = 1.0 / 60.0;

// A checker on virtual time whose network and HTTP are fakes; the ping
// address is a loopback one that nothing ever contacts.
class InternetCheckerTest : public ::testing::Test {
 protected:
  World world;
  // Takes the world's main queue, so it must be declared after world: members are built in order
  // of declaration.
  std::shared_ptr<FakeHttpClient> http = std::make_shared<FakeHttpClient>(world.MainQueue());
  std::shared_ptr<FakeNetworkReachability> network =
      std::make_shared<FakeNetworkReachability>(NetworkReachability::ReachableViaLocalAreaNetwork);
  std::shared_ptr<ProjectConfiguration> settings = std::make_shared<ProjectConfiguration>();
  InternetChecker* checker = nullptr;
  int messages = 0;
  int availableEvents = 0;
  int notAvailableEvents = 0;
  std::function<void()> onMessage = [this] { ++messages; };

  // The fakes and the settings go in before the first frame, in which the checker starts, so its
  // start already meets them.
  void SetUp() override {
    NetServices::Of(world).SetHttp(http);
    NetServices::Of(world).SetReachability(network);
    world.Service<ActiveProjectConfiguration>().Publish(settings);
    checker = InternetChecker::Instance();
    ASSERT_NE(checker, nullptr);
    checker->pingAddress = "127.0.0.1:9";
    checker->Own(checker->OnInternetAvailable.Subscribe([this] { ++availableEvents; }));
    checker->Own(checker->OnNoInternetAvailable.Subscribe([this] { ++notAvailableEvents; }));
    MessageBus::Messages::Get<MessageBus::InternetAvailableMsg>().AddListener(
        MessageBus::MessageHandler<>::Callable(onMessage));
    world.Step(kFrame);  // the checker starts
  }

  bool Online() { return AppStatus::Instance()->internetAvailable; }
  void SetOnline(bool value) { AppStatus::Instance()->internetAvailable = value; }
};

TEST_F(InternetCheckerTest, WithoutANetworkTheOutcomeComesAtOnceWithoutAPing) {
  FakeToastService toasts(world);
  SetOnline(true);
  network->Set(NetworkReachability::NotReachable);
  checker->InternetCheck();
  EXPECT_FALSE(Online());
  EXPECT_EQ(notAvailableEvents, 1);
  EXPECT_EQ(http->SentCount(), 0u);
  EXPECT_FALSE(checker->IsPinging());
  ASSERT_EQ(toasts.shown.size(), 1u);
  const ToastTermRequest& toast = toasts.shown[0].request;
  EXPECT_EQ(toast.term, "Toast.NeedInternetConnection");
  EXPECT_EQ(toast.icon, "NoInternet");
  EXPECT_EQ(toast.backgroundColor, "InfoOverlayHighlightColorBackground");
  EXPECT_EQ(toast.foregroundColor, "InfoOverlayHighlightColorForeground");
  EXPECT_EQ(toast.timeoutSeconds, 0.0f);
  EXPECT_FALSE(toast.instantly);
  EXPECT_EQ(checker->noInternetToastId, toasts.shown[0].id);
}

TEST_F(InternetCheckerTest, AnyAnswerToThePingMeansOnlineAtTheNextPoll) {
  for (int status : {200, 301, 404, 503}) {
    SetOnline(false);
    messages = availableEvents = 0;
    const std::size_t index = http->SentCount();
    checker->InternetCheck();
    ASSERT_EQ(http->SentCount(), index + 1);
    EXPECT_EQ(http->Request(index).method, HttpMethod::Head);
    EXPECT_EQ(http->Request(index).url, "http://127.0.0.1:9/");
    EXPECT_DOUBLE_EQ(http->Request(index).timeoutSeconds, 5.0);
    http->Answer(index, HttpResponse::Answer(status));
    // The poll falls at 1 s: 0.9 s ends before it and the further 0.2 s passes it. A 404 or 503
    // counts like a 200, because a server had to be reached to send it.
    world.RunFor(0.9);
    EXPECT_FALSE(Online()) << "the answer waits for the poll";
    EXPECT_TRUE(checker->IsPinging());
    world.RunFor(0.2);
    EXPECT_TRUE(Online()) << status;
    EXPECT_EQ(messages, 1);
    EXPECT_EQ(availableEvents, 1);
    EXPECT_FALSE(checker->IsPinging());
  }
  EXPECT_EQ(notAvailableEvents, 0);
}

TEST_F(InternetCheckerTest, APingThatEndedWithoutAnAnswerMeansOfflineAtTheNextPoll) {
  for (HttpErrorKind kind : {HttpErrorKind::CouldNotConnect, HttpErrorKind::Timeout, HttpErrorKind::TransferFailed}) {
    SetOnline(true);
    notAvailableEvents = 0;
    const std::size_t index = http->SentCount();
    checker->InternetCheck();
    http->Answer(index, HttpResponse::Failure(kind, "no answer"));
    // Enough for the poll at 1 s and far less than the 5 s limit, so a failure is acted on without
    // waiting for the time-out.
    world.RunFor(1.1);
    EXPECT_FALSE(Online()) << Platform::Net::ToString(kind);
    EXPECT_EQ(notAvailableEvents, 1);
    EXPECT_FALSE(checker->IsPinging());
  }
  EXPECT_EQ(messages, 0);
}

TEST_F(InternetCheckerTest, AnUnansweredPingMeansOfflineAtTheFirstPollFiveSecondsAfterItStarted) {
  SetOnline(true);
  checker->InternetCheck();
  // The last poll so far was at 4 s, when the limit had not been reached; the one at 5 s falls
  // within the next 0.2 s.
  world.RunFor(4.9);
  EXPECT_TRUE(Online());
  EXPECT_TRUE(checker->IsPinging());
  EXPECT_EQ(notAvailableEvents, 0);
  world.RunFor(0.2);
  EXPECT_FALSE(Online());
  EXPECT_EQ(notAvailableEvents, 1);
  EXPECT_FALSE(checker->IsPinging());
  EXPECT_TRUE(http->WasCancelled(0)) << "the timed-out request is let go";
  http->Answer(0, HttpResponse::Answer(200));
  world.RunFor(2.0);
  EXPECT_FALSE(Online());
  EXPECT_EQ(notAvailableEvents, 1);
}

// Without a network the second check decides at once, and it must also cancel the ping still in
// flight: a later 200 would otherwise set the flag to true while the network is gone.
TEST_F(InternetCheckerTest, ANetworkLossDropsTheRunningPingSoItsLateAnswerCannotFlipTheFlagBack) {
  checker->InternetCheck();  // pinging
  world.RunFor(0.5);
  network->Set(NetworkReachability::NotReachable);
  checker->InternetCheck();
  EXPECT_FALSE(Online());
  EXPECT_FALSE(checker->IsPinging());
  EXPECT_TRUE(http->WasCancelled(0));
  http->Answer(0, HttpResponse::Answer(200));  // ignored: cancelled
  world.RunFor(6.0);
  EXPECT_FALSE(Online());
  EXPECT_EQ(messages, 0);
  EXPECT_EQ(availableEvents, 0);
}

TEST_F(InternetCheckerTest, ANewCheckReplacesThePingAndOnlyTheNewPingDecides) {
  SetOnline(true);
  checker->InternetCheck();
  world.RunFor(2.5);
  checker->InternetCheck();
  ASSERT_EQ(http->SentCount(), 2u);
  EXPECT_TRUE(http->WasCancelled(0));
  world.RunFor(4.0);  // 6.5 s after the first ping, 4 s after the second
  EXPECT_TRUE(Online()) << "the first ping's time-out no longer counts";
  EXPECT_EQ(notAvailableEvents, 0);
  // The second ping began at 2.5 s, so its limit falls at 7.5 s; the clock goes from 6.5 s to 7.6
  // s here.
  world.RunFor(1.1);
  EXPECT_FALSE(Online()) << "the second ping timed out";
  EXPECT_EQ(notAvailableEvents, 1);
}

// Replacing a ping that is due in the same frame must not swallow its outcome. If it did,
// re-checks 5 s apart would each restart the ping just before it timed out, and offline would not
// be reported at all. One event and two requests show that both pings counted.
TEST_F(InternetCheckerTest, AReCheckInTheFrameOfThePingsTimeOutStillReportsOffline) {
  SetOnline(true);
  // Scheduled before the ping's poll, so in the frame at 5 s it runs first,
  // as the watchdog's tick does.
  [[maybe_unused]] auto recheck = world.GetScheduler().After(5.0, [this] { checker->InternetCheck(); });
  checker->InternetCheck();
  world.RunFor(5.0 + 2 * kFrame);
  EXPECT_FALSE(Online());
  EXPECT_EQ(notAvailableEvents, 1);
  EXPECT_EQ(http->SentCount(), 2u);
  EXPECT_TRUE(checker->IsPinging()) << "the re-check's own ping runs on";
}

TEST_F(InternetCheckerTest, TwoFailuresShowOneToastTheNextSuccessRemovesItAndEverySuccessSendsTheMessage) {
  FakeToastService toasts(world);
  network->Set(NetworkReachability::NotReachable);
  checker->InternetCheck();
  checker->InternetCheck();
  EXPECT_EQ(toasts.showCalls, 2);
  ASSERT_EQ(toasts.shown.size(), 1u) << "the overlay shows a term once at a time";
  EXPECT_EQ(notAvailableEvents, 2);
  const std::string id = toasts.shown[0].id;

  network->Set(NetworkReachability::ReachableViaCarrierDataNetwork);
  http->SetResponder([](const auto&) { return std::optional<HttpResponse>(HttpResponse::Answer(200)); });
  checker->InternetCheck();
  world.RunFor(1.1);
  EXPECT_TRUE(Online());
  EXPECT_EQ(toasts.removed, std::vector<std::string>{id});
  EXPECT_EQ(messages, 1);

  checker->InternetCheck();
  world.RunFor(1.1);
  EXPECT_EQ(messages, 2);
  EXPECT_EQ(availableEvents, 2);
  EXPECT_EQ(toasts.removed.size(), 1u) << "nothing more to remove";
}

// Two conditions silence a failure: showNoInternetDetected is off, or AR is on in one of the two
// self-guided flows. In the guided flow AR makes no difference. The flag goes to false in each
// case, silenced or not.
TEST_F(InternetCheckerTest, WhetherAFailureShowsTheToastAndRaisesTheEvent) {
  struct Case {
    AppFlow flow;
    bool arOn;
    bool showNoInternetDetected;
    bool expectToastAndEvent;
  };
  const Case cases[] = {
      {AppFlow::Guided, true, true, true},
      {AppFlow::SelfGuided, false, true, true},
      {AppFlow::SelfGuided, true, true, false},
      {AppFlow::SelfGuidedWithoutMap, true, true, false},
      {AppFlow::SelfGuidedWithoutMap, false, true, true},
      {AppFlow::Guided, false, false, false},
  };
  for (const Case& c : cases) {
    // New for each row, so that toasts of an earlier row are not counted.
    FakeToastService toasts(world);
    FakeARSwitch ar(world);
    ar.on = c.arOn;
    settings->appFlow = c.flow;
    settings->showNoInternetDetected = c.showNoInternetDetected;
    SetOnline(true);
    notAvailableEvents = 0;
    checker->InternetIsNotAvailable();
    const std::string label = "flow " + std::to_string(static_cast<int>(c.flow)) + " ar " + std::to_string(c.arOn) +
                              " show " + std::to_string(c.showNoInternetDetected);
    EXPECT_FALSE(Online()) << label;
    EXPECT_EQ(toasts.shown.size(), c.expectToastAndEvent ? 1u : 0u) << label;
    EXPECT_EQ(notAvailableEvents, c.expectToastAndEvent ? 1 : 0) << label;
  }
}

TEST_F(InternetCheckerTest, WithoutAToastServiceAFailureStillRaisesTheEvent) {
  // This setting silences toast and event in the table above, but there a toast service is
  // present. With none, the event is raised in spite of it.
  settings->showNoInternetDetected = false;
  SetOnline(true);
  checker->InternetIsNotAvailable();
  EXPECT_FALSE(Online());
  EXPECT_EQ(notAvailableEvents, 1);
  checker->InternetAvailable();
  EXPECT_TRUE(Online());
  EXPECT_EQ(messages, 1);
}

// The toast shown while AR was off has to go once AR comes on in a self-guided flow, matching the
// rule that a failure there shows none. Switching to off, or switching on in the guided flow,
// leaves it.
TEST_F(InternetCheckerTest, SwitchingAROnInASelfGuidedFlowRemovesTheToast) {
  struct Case {
    AppFlow flow;
    bool switchTo;
    bool expectRemoved;
  };
  const Case cases[] = {{AppFlow::SelfGuided, true, true},
                        {AppFlow::SelfGuidedWithoutMap, true, true},
                        {AppFlow::Guided, true, false},
                        {AppFlow::SelfGuided, false, false}};
  for (const Case& c : cases) {
    World w;  // the checker subscribes to the AR switch when it starts
    NetServices::Of(w).SetReachability(std::make_shared<FakeNetworkReachability>(NetworkReachability::NotReachable));
    auto s = std::make_shared<ProjectConfiguration>();
    s->appFlow = c.flow;
    w.Service<ActiveProjectConfiguration>().Publish(s);
    FakeToastService toasts(w);
    FakeARSwitch ar(w);
    // Has to be off first: with AR on, the self-guided rows would show no toast to remove.
    ar.on = false;
    // The test counts on getting the checker of w, the newest world, not the fixture's, as the
    // toasts and the AR switch belong to w.
    InternetChecker* ic = InternetChecker::Instance();
    w.Step(kFrame);
    ic->InternetCheck();
    ASSERT_EQ(toasts.visible.size(), 1u);
    ar.Switch(c.switchTo);
    EXPECT_EQ(toasts.visible.empty(), c.expectRemoved) << static_cast<int>(c.flow) << " " << c.switchTo;
  }
}

// The id can arrive later than the toast itself. If the connection returns in between, there is no
// id to remove by yet, so the removal is made up for when the id comes in.
TEST_F(InternetCheckerTest, AToastIdThatArrivesAfterTheConnectionCameBackIsRemovedAtOnce) {
  FakeToastService toasts(world);
  toasts.holdIds = true;
  checker->InternetIsNotAvailable();
  ASSERT_EQ(toasts.visible.size(), 1u);
  checker->InternetAvailable();  // the id is not known yet
  EXPECT_TRUE(toasts.removed.empty());
  toasts.ReportHeldIds();
  EXPECT_TRUE(toasts.visible.empty()) << "no toast is left saying there is no internet while online";
  EXPECT_EQ(checker->noInternetToastId, toasts.shown[0].id);
}

TEST_F(InternetCheckerTest, ADestroyedCheckerCancelsItsPingAndItsAnswerChangesNothing) {
  checker->InternetCheck();
  // Destroying the node must cancel the request as well, or its reply would reach a checker that
  // no longer exists. Instance then gives null and creates no replacement.
  world.DestroyImmediate(&checker->GetNode());
  EXPECT_TRUE(http->WasCancelled(0));
  EXPECT_EQ(InternetChecker::Instance(), nullptr);
  http->Answer(0, HttpResponse::Answer(200));
  world.RunFor(6.0);
  EXPECT_FALSE(Online());
  EXPECT_EQ(messages, 0);
}

// Stricter than the ping: a 404 or 500 proves a connection there but gives false here, as do a
// time-out and a refused connection. The result goes to the callback alone; flag, message and
// events stay as they were.
TEST_F(InternetCheckerTest, CheckInternetHTTPReportsWhetherTheHeadEndedWithoutAnyError) {
  struct Case {
    HttpResponse response;
    bool expect;
  };
  const Case cases[] = {{HttpResponse::Answer(200), true},
                        {HttpResponse::Answer(204), true},
                        {HttpResponse::Answer(404), false},
                        {HttpResponse::Answer(500), false},
                        {HttpResponse::Failure(HttpErrorKind::Timeout, "t"), false},
                        {HttpResponse::Failure(HttpErrorKind::CouldNotConnect, "c"), false}};
  checker->httpCheckAddress = "http://127.0.0.1:9/probe";
  for (const Case& c : cases) {
    std::optional<bool> result;
    int calls = 0;
    const std::size_t index = http->SentCount();
    checker->CheckInternetHTTP([&](bool ok) {
      ++calls;
      result = ok;
    });
    ASSERT_EQ(http->SentCount(), index + 1);
    EXPECT_EQ(http->Request(index).method, HttpMethod::Head);
    EXPECT_EQ(http->Request(index).url, "http://127.0.0.1:9/probe");
    EXPECT_DOUBLE_EQ(http->Request(index).timeoutSeconds, 5.0);
    http->Answer(index, c.response);
    // The callback runs from a later frame, even though the answer is already in, so a caller need
    // not expect it inside its own call.
    EXPECT_EQ(calls, 0) << "never inside the call";
    world.StepFrames(2);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(result, c.expect) << c.response.statusCode << " " << Platform::Net::ToString(c.response.errorKind);
  }
  EXPECT_FALSE(Online()) << "the probe changes no state";
  EXPECT_EQ(messages, 0);
  EXPECT_EQ(availableEvents + notAvailableEvents, 0);

  auto owner = std::make_shared<Engine::WeakFlag>();
  int dropped = 0;
  checker->CheckInternetHTTP([&](bool) { ++dropped; }, owner);
  // Cleared between the request and the answer, so the callback is dropped: it may refer to things
  // that went with its owner.
  owner->alive.store(false);
  http->AnswerAll(HttpResponse::Answer(200));
  world.StepFrames(2);
  EXPECT_EQ(dropped, 0) << "a gone requester hears nothing";
}

}  // namespace
}  // namespace Mirvel::General::Testing
