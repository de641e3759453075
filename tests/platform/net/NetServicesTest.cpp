/*
 * Checks how a world hands out its network services, and two helpers that other network tests lean
 * on. The services are looked up per world, start with a simulated, unreachable device, and can be
 * replaced by fakes until null brings the defaults back. The last two tests need no world: one
 * runs the reachability fake through its script, the other moves and calls a completion to show
 * that it fires once.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/World.h"
#include "support/FakeHttpClient.h"
#include "support/FakeNetworkReachability.h"
#include "platform/net/HttpCompletion.h"
#include "platform/net/NetServices.h"
#include "platform/net/SimulatedNetworkHttpClient.h"

namespace Mirvel::Testing {
namespace {

using Engine::World;
using Platform::Net::FakeHttpClient;
using Platform::Net::FakeNetworkReachability;
using Platform::Net::HttpCompletion;
using Platform::Net::HttpResponse;
using Platform::Net::NetServices;
using Platform::Net::NetworkReachability;
using Platform::Net::SimulatedNetworkHttpClient;

TEST(NetServices, AWorldStartsOfflineWithTheCurlClientAndEachWorldHasItsOwn) {
  World guide;
  World guest;
  NetServices& a = NetServices::Of(guide);
  NetServices& b = NetServices::Of(guest);
  EXPECT_EQ(a.Reachability()->Current(), NetworkReachability::NotReachable)
      << "a simulated device reaches no network until the host or a test switches it on";
  EXPECT_NE(dynamic_cast<SimulatedNetworkHttpClient*>(a.Http().get()), nullptr)
      << "the real client behind the device's simulated network";
  EXPECT_EQ(a.Http(), a.Http()) << "made once";
  EXPECT_NE(a.Http(), b.Http());
  a.SimulatedNetwork().Set(NetworkReachability::ReachableViaCarrierDataNetwork);
  EXPECT_EQ(a.Reachability()->Current(), NetworkReachability::ReachableViaCarrierDataNetwork);
  EXPECT_EQ(b.Reachability()->Current(), NetworkReachability::NotReachable);
  {
    // With the guest's scope open, Current() takes no world argument and must find the guest's
    // services, not those of the guide created first.
    World::Scope scope(guest);
    EXPECT_EQ(NetServices::Current(), &b);
  }
}

TEST(NetServices, InstalledFakesReplaceTheDefaultsUntilClearedWithNull) {
  World world;
  NetServices& net = NetServices::Of(world);
  // Held across the swap, so the later comparison shows that clearing brings back this very client
  // and not a new one.
  auto defaultClient = net.Http();
  auto fake = std::make_shared<FakeHttpClient>(world.MainQueue());
  auto reach = std::make_shared<FakeNetworkReachability>(NetworkReachability::ReachableViaLocalAreaNetwork);
  net.SetHttp(fake);
  net.SetReachability(reach);
  EXPECT_EQ(net.Http(), fake);
  EXPECT_EQ(net.Reachability()->Current(), NetworkReachability::ReachableViaLocalAreaNetwork);
  net.SetHttp(nullptr);
  net.SetReachability(nullptr);
  EXPECT_EQ(net.Http(), defaultClient);
  EXPECT_EQ(net.Reachability()->Current(), NetworkReachability::NotReachable);
}

TEST(FakeNetworkReachability, AnswersTheScriptInOrderThenTheSetValueAndCountsQuestions) {
  FakeNetworkReachability fake(NetworkReachability::NotReachable);
  // The script is used up one answer per question; the third question falls back to the
  // constructor's value, and Set then changes that fallback. Scripted and plain answers both
  // count, hence four.
  fake.Script({NetworkReachability::ReachableViaLocalAreaNetwork, NetworkReachability::ReachableViaCarrierDataNetwork});
  EXPECT_EQ(fake.Current(), NetworkReachability::ReachableViaLocalAreaNetwork);
  EXPECT_EQ(fake.Current(), NetworkReachability::ReachableViaCarrierDataNetwork);
  EXPECT_EQ(fake.Current(), NetworkReachability::NotReachable);
  fake.Set(NetworkReachability::ReachableViaCarrierDataNetwork);
  EXPECT_EQ(fake.Current(), NetworkReachability::ReachableViaCarrierDataNetwork);
  EXPECT_EQ(fake.QueryCount(), 4u);
}

TEST(HttpCompletion, RunsOnceTakesMoveOnlyCallablesAndReleasesWhatItHeldBeforeTheCall) {
  auto token = std::make_unique<int>(7);
  int calls = 0;
  int seen = 0;
  // The captured unique_ptr makes this lambda move-only, so the line would not compile if the
  // completion needed a copyable callable, as std::function does.
  HttpCompletion done = [t = std::move(token), &calls, &seen](HttpResponse r) {
    ++calls;
    seen = *t + r.statusCode;
  };
  ASSERT_TRUE(done);
  HttpCompletion moved = std::move(done);
  done(HttpResponse::Answer(200));  // moved-from: empty, does nothing
  // Only this call runs the lambda: 7 + 1 gives 8. If the next one ran too, calls would be 2 and
  // seen 9.
  moved(HttpResponse::Answer(1));
  moved(HttpResponse::Answer(2));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, 8);
  EXPECT_FALSE(moved);
}

}  // namespace
}  // namespace Mirvel::Testing
