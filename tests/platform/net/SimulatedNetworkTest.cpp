/*
 * Drives the simulated network on a world's clock and checks who answers a request: the simulation
 * itself, the inner client, or an error. The state held by the reachability object decides this
 * together with the request's host, which is taken from the URL; loopback hosts reach the inner
 * client in each state tried here. Requests go through a rig whose inner client is a fake, and
 * answers arrive only as the world is stepped, so time-outs pass without real waiting.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "engine/World.h"
#include "support/FakeHttpClient.h"
#include "platform/net/HttpCompletion.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/SimulatedNetworkHttpClient.h"
#include "platform/net/SimulatedNetworkReachability.h"

namespace Mirvel::Testing {
namespace {

using Engine::World;
using Platform::Net::FakeHttpClient;
using Platform::Net::HttpErrorKind;
using Platform::Net::HttpRequest;
using Platform::Net::HttpResponse;
using Platform::Net::NetworkReachability;
using Platform::Net::SimulatedNetworkHttpClient;
using Platform::Net::SimulatedNetworkReachability;
using Platform::Net::SimulatedNetworkState;

TEST(SimulatedNetwork, HostOfAnAddress) {
  // User info, port, path, query and fragment are dropped, the host is lower-cased and IPv6
  // brackets are removed. A URL that cannot be parsed, such as one with an unclosed bracket, gives
  // an empty host.
  const std::pair<const char*, const char*> cases[] = {
      {"http://1.1.1.1/", "1.1.1.1"},
      {"https://User@CMS.Example.org:8443/items?x=1", "cms.example.org"},
      {"http://[::1]:8080/files", "::1"},
      {"http://localhost", "localhost"},
      {"https://host.example#frag", "host.example"},
      {"not an address", ""},
      {"http://[::1/broken", ""},
  };
  for (const auto& [url, host] : cases) EXPECT_EQ(SimulatedNetworkHttpClient::HostOf(url), host) << url;
  EXPECT_TRUE(SimulatedNetworkHttpClient::IsLoopbackHost("127.0.0.1"));
  EXPECT_TRUE(SimulatedNetworkHttpClient::IsLoopbackHost("::1"));
  EXPECT_FALSE(SimulatedNetworkHttpClient::IsLoopbackHost("1.1.1.1"));
}

TEST(SimulatedNetwork, ReachabilityFollowsTheState) {
  SimulatedNetworkReachability net;
  EXPECT_EQ(net.State(), SimulatedNetworkState::Offline);
  EXPECT_EQ(net.Current(), NetworkReachability::NotReachable);
  net.Set(NetworkReachability::ReachableViaCarrierDataNetwork);
  EXPECT_EQ(net.State(), SimulatedNetworkState::Online);
  // SetState to Failing leaves the reachability from the earlier Set in place, while Set itself
  // picks the state: Online for the carrier network above, Offline for NotReachable below.
  net.SetState(SimulatedNetworkState::Failing);
  EXPECT_EQ(net.Current(), NetworkReachability::ReachableViaCarrierDataNetwork)
      << "a failing network still looks reachable";
  net.Set(NetworkReachability::NotReachable);
  EXPECT_EQ(net.State(), SimulatedNetworkState::Offline);
}

struct Outcome {
  std::optional<HttpResponse> answer;
  // World time of the answer; it stays at -1 if none came, which is below each notBefore in the
  // table.
  double at = -1;
};

// One request through the simulated network, the inner client a fake that
// answers 204 to whatever reaches it.
struct Rig {
  // Members are built in this order and destroyed in reverse: the scope, the fake's queue and the
  // client all refer to the world, so it must come first.
  World world;
  World::Scope scope{world};
  std::shared_ptr<SimulatedNetworkReachability> net = std::make_shared<SimulatedNetworkReachability>();
  std::shared_ptr<FakeHttpClient> inner = std::make_shared<FakeHttpClient>(world.MainQueue());
  SimulatedNetworkHttpClient client{world, net, inner};

  Rig() {
    // 204 marks an answer from the inner client, as the simulation's own answer is 200; the status
    // alone tells which of the two replied.
    inner->SetResponder([](const HttpRequest&) { return std::optional<HttpResponse>(HttpResponse::Answer(204)); });
    // Online, this host is answered by the simulation itself and the inner client sees nothing.
    net->AddAnsweringHost("1.1.1.1");
  }
  Outcome Send(const std::string& url, double timeout = 5, double runFor = 10) {
    // Shared with the callback, because a request still unanswered when the loop gives up may
    // complete after this method has returned.
    auto out = std::make_shared<Outcome>();
    HttpRequest request;
    request.url = url;
    request.method = Platform::Net::HttpMethod::Head;
    request.timeoutSeconds = timeout;
    (void)client.Send(std::move(request), [out, this](HttpResponse r) {
      out->answer = std::move(r);
      out->at = world.GetClock().Time();
    });
    EXPECT_FALSE(out->answer) << "never inside Send";
    // Ten simulated seconds are 100 steps of 0.1, enough to pass the default 5 second time-out;
    // the loop ends early once an answer is in.
    for (int i = 0; i < static_cast<int>(runFor * 10) && !out->answer; ++i) world.Step(0.1);
    return *out;
  }
};

TEST(SimulatedNetwork, EachStateAnswersAsAPhoneWould) {
  struct Case {
    SimulatedNetworkState state;
    const char* url;
    HttpErrorKind error;
    int status;
    bool reachesInner;
    // Earliest world time allowed for the answer. 4.9 is one step short of the 5 second time-out,
    // which leaves room for rounding in the summed steps.
    double notBefore;
  };
  const Case cases[] = {
      {SimulatedNetworkState::Offline, "http://1.1.1.1/", HttpErrorKind::CouldNotConnect, 0, false, 0},
      {SimulatedNetworkState::Offline, "http://cms.example.org/files", HttpErrorKind::CouldNotConnect, 0, false, 0},
      {SimulatedNetworkState::Offline, "http://127.0.0.1:9/", HttpErrorKind::None, 204, true, 0},
      {SimulatedNetworkState::Failing, "http://1.1.1.1/", HttpErrorKind::Timeout, 0, false, 4.9},
      {SimulatedNetworkState::Failing, "http://localhost:9/", HttpErrorKind::None, 204, true, 0},
      {SimulatedNetworkState::Online, "http://1.1.1.1/", HttpErrorKind::None, 200, false, 0},
      {SimulatedNetworkState::Online, "https://cms.example.org/files", HttpErrorKind::CouldNotConnect, 0, false, 0},
  };
  for (const Case& c : cases) {
    // A new rig for each case starts the clock and the inner client's count at zero; both checks
    // below depend on that.
    Rig rig;
    rig.net->SetState(c.state);
    const Outcome out = rig.Send(c.url);
    SCOPED_TRACE(std::string(ToString(c.state)) + " " + c.url);
    ASSERT_TRUE(out.answer);
    EXPECT_EQ(out.answer->errorKind, c.error);
    // Error cases carry status 0 in the table, meaning that the status is not checked.
    if (c.status) EXPECT_EQ(out.answer->statusCode, c.status);
    EXPECT_EQ(rig.inner->SentCount() == 1, c.reachesInner);
    EXPECT_GE(out.at, c.notBefore) << "a failing network answers only at the request's time-out";
  }
}

TEST(SimulatedNetwork, OnlineWithTheRealNetworkLetInOtherHostsReachTheRealClient) {
  Rig rig;
  rig.net->SetState(SimulatedNetworkState::Online);
  // Without this switch an online network refuses a host it was not told to answer for, as the
  // last row of the table above shows.
  rig.net->SetRealNetworkReachable(true);
  const Outcome out = rig.Send("https://cms.example.org/files");
  ASSERT_TRUE(out.answer);
  EXPECT_EQ(out.answer->statusCode, 204);
  EXPECT_EQ(rig.inner->SentCount(), 1u);
  rig.net->SetState(SimulatedNetworkState::Offline);
  EXPECT_EQ(rig.Send("https://cms.example.org/files").answer->errorKind, HttpErrorKind::CouldNotConnect)
      << "offline stays offline";
  // Still 1: the offline request was refused before the inner client saw it, even with the real
  // network let in.
  EXPECT_EQ(rig.inner->SentCount(), 1u);
}

TEST(SimulatedNetwork, ACancelledRequestOnAFailingNetworkEndsCancelledOnce) {
  Rig rig;
  rig.net->SetState(SimulatedNetworkState::Failing);
  int calls = 0;
  HttpErrorKind kind = HttpErrorKind::None;
  HttpRequest request;
  request.url = "http://1.1.1.1/";
  request.timeoutSeconds = 2;
  auto handle = rig.client.Send(std::move(request), [&](HttpResponse r) {
    ++calls;
    kind = r.errorKind;
  });
  // Half a second is well before the 2 second time-out, so the request is still waiting when it is
  // cancelled.
  rig.world.Step(0.5);
  handle.Cancel();
  // Four more seconds take the clock to 4.5, past the time-out; a timer left running after the
  // cancel would raise calls to 2.
  for (int i = 0; i < 40; ++i) rig.world.Step(0.1);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(kind, HttpErrorKind::Cancelled);
}

}  // namespace
}  // namespace Mirvel::Testing
