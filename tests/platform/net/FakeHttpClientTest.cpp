#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "engine/World.h"
#include "platform/net/FakeHttpClient.h"

namespace Mirvel::Testing {
namespace {

using Engine::World;
using Platform::Net::FakeHttpClient;
using Platform::Net::HttpErrorKind;
using Platform::Net::HttpRequest;
using Platform::Net::HttpResponse;

HttpRequest To(const std::string& url) {
  HttpRequest r;
  r.url = url;
  return r;
}

TEST(FakeHttpClient, AnAnswerArrivesInTheNextFrameOnceAndLaterAnswersAreIgnored) {
  World world;
  FakeHttpClient fake(world.MainQueue());
  int calls = 0;
  std::optional<HttpResponse> seen;
  auto handle = fake.Send(To("http://127.0.0.1/a"), [&](HttpResponse r) {
    ++calls;
    seen = std::move(r);
  });
  ASSERT_EQ(fake.SentCount(), 1u);
  EXPECT_EQ(fake.Request(0).url, "http://127.0.0.1/a");
  EXPECT_EQ(fake.WaitingCount(), 1u);
  EXPECT_TRUE(fake.Answer(0, HttpResponse::Answer(204)));
  EXPECT_EQ(calls, 0) << "delivered by the main-thread queue, not inside Answer";
  EXPECT_FALSE(fake.Answer(0, HttpResponse::Answer(500)));
  world.Step(1.0 / 60);
  ASSERT_EQ(calls, 1);
  EXPECT_EQ(seen->statusCode, 204);
  EXPECT_FALSE(handle.IsPending());
  world.StepFrames(3);
  EXPECT_EQ(calls, 1);
}

TEST(FakeHttpClient, CancelDeliversCancelledAndTheRequestCanNoLongerBeAnswered) {
  World world;
  FakeHttpClient fake(world.MainQueue());
  std::optional<HttpResponse> seen;
  int calls = 0;
  auto handle = fake.Send(To("http://127.0.0.1/a"), [&](HttpResponse r) {
    ++calls;
    seen = std::move(r);
  });
  handle.Cancel();
  EXPECT_TRUE(fake.WasCancelled(0));
  EXPECT_EQ(fake.WaitingCount(), 0u);
  EXPECT_FALSE(fake.Answer(0, HttpResponse::Answer(200)));
  world.StepFrames(2);
  ASSERT_EQ(calls, 1);
  EXPECT_EQ(seen->errorKind, HttpErrorKind::Cancelled);
}

TEST(FakeHttpClient, AResponderAnswersEachRequestAsItIsSentOrLeavesItWaiting) {
  World world;
  FakeHttpClient fake(world.MainQueue());
  fake.SetResponder([](const HttpRequest& r) -> std::optional<HttpResponse> {
    if (r.url.ends_with("/wait")) return std::nullopt;
    return HttpResponse::Answer(200);
  });
  int answered = 0;
  auto a = fake.Send(To("http://127.0.0.1/now"), [&](HttpResponse) { ++answered; });
  auto b = fake.Send(To("http://127.0.0.1/wait"), [&](HttpResponse) { ++answered; });
  world.Step(1.0 / 60);
  EXPECT_EQ(answered, 1);
  EXPECT_EQ(fake.WaitingCount(), 1u);
}

TEST(FakeHttpClient, AnAnswerToAGoneOwnerIsDropped) {
  World world;
  FakeHttpClient fake(world.MainQueue());
  auto owner = std::make_shared<Engine::WeakFlag>();
  HttpRequest request = To("http://127.0.0.1/a");
  request.owner = owner;
  int calls = 0;
  auto handle = fake.Send(request, [&](HttpResponse) { ++calls; });
  fake.Answer(0, HttpResponse::Answer(200));
  owner->alive.store(false);
  world.StepFrames(2);
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(handle.IsPending());
}

}  // namespace
}  // namespace Mirvel::Testing
