/*
 * Pins down how the fake HTTP client behaves towards code that uses it in place of a real one. The
 * fake is built on a World's main queue; a request goes in through Send and is then answered by
 * index, cancelled through its handle or answered by a responder. Results reach the callbacks only
 * when the world steps, so the tests check state before a step and again after it. No server is
 * started, so the URLs serve only as labels to compare or match.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/World.h"
#include "support/FakeHttpClient.h"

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
  // The first answer closes the request at once, before it is delivered; the 500 is refused and
  // must not replace the waiting 204.
  EXPECT_FALSE(fake.Answer(0, HttpResponse::Answer(500)));
  world.Step(1.0 / 60);
  ASSERT_EQ(calls, 1);
  EXPECT_EQ(seen->statusCode, 204);
  EXPECT_FALSE(handle.IsPending());
  // Further frames would bring out a second delivery.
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
  // The cancel closes the request before any frame runs, so an answer can no longer overtake the
  // Cancelled result.
  EXPECT_FALSE(fake.Answer(0, HttpResponse::Answer(200)));
  world.StepFrames(2);
  ASSERT_EQ(calls, 1);
  EXPECT_EQ(seen->errorKind, HttpErrorKind::Cancelled);
}

TEST(FakeHttpClient, AResponderAnswersEachRequestAsItIsSentOrLeavesItWaiting) {
  World world;
  FakeHttpClient fake(world.MainQueue());
  fake.SetResponder([](const HttpRequest& r) -> std::optional<HttpResponse> {
    // An empty optional leaves the request open, to be answered by hand later; here that is the
    // second of the two.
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
  // The owner goes after the answer was accepted but before the frame that would deliver it, so
  // the flag has to be looked at on delivery.
  owner->alive.store(false);
  world.StepFrames(2);
  EXPECT_EQ(calls, 0);
  // Dropping the callback still ends the request; the handle must not stay pending.
  EXPECT_FALSE(handle.IsPending());
}

TEST(FakeHttpClient, ProgressIsMonotonicEndsAtOneAndADownloadAnswerIsWrittenToTheFile) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("mirvel-fake-net-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  World world;
  FakeHttpClient fake(world.MainQueue());
  struct Case {
    HttpResponse answer;
    std::vector<double> wantProgress;
    std::string wantFile;  // empty: no file at all
  };
  // Each case reports 0.2, 0.1 and 0.6. The 0.1 is dropped, and the fake adds the closing 1.0
  // itself, only for the successful answer; the 404 and the broken transfer stop at 0.6 and leave
  // no file.
  const Case cases[] = {
      {HttpResponse::Answer(200, "tour data"), {0.2, 0.6, 1.0}, "tour data"},
      {HttpResponse::Answer(404, "not here"), {0.2, 0.6}, ""},
      {HttpResponse::Failure(HttpErrorKind::TransferFailed, "broken"), {0.2, 0.6}, ""},
  };
  for (const Case& c : cases) {
    const fs::path target = dir / "tour.zip";
    fs::remove(target);
    HttpRequest request = To("http://127.0.0.1/tour.zip");
    request.downloadPath = target;
    std::vector<double> seen;
    request.onProgress = [&](double f) { seen.push_back(f); };
    std::optional<HttpResponse> done;
    auto handle = fake.Send(request, [&](HttpResponse r) { done = std::move(r); });
    // The fake is shared by the cases, so indexes run on from 0 to 2 and the newest request is the
    // last one.
    const std::size_t index = fake.SentCount() - 1;
    EXPECT_EQ(fake.Request(index).downloadPath, target);
    for (double f : {0.2, 0.1, 0.6}) {  // a step back is never shown
      // True for 0.1 as well: the result tells that the request is still open, not that the value
      // was shown.
      EXPECT_TRUE(fake.ReportProgress(index, f));
      world.Step(1.0 / 60);
    }
    EXPECT_TRUE(fake.Answer(index, c.answer));
    EXPECT_FALSE(fake.ReportProgress(index, 0.9)) << "no progress after the answer";
    world.Step(1.0 / 60);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->errorKind, c.answer.errorKind);
    EXPECT_EQ(seen, c.wantProgress);
    if (c.wantFile.empty()) {
      EXPECT_FALSE(fs::exists(target));
    } else {
      std::ifstream in(target, std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.wantFile);
      // A downloaded body goes to the file and not into the response, as with the real client.
      EXPECT_TRUE(done->body.empty());
    }
    // Counts everything in the folder, so a stray temporary file would show as well.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), c.wantFile.empty() ? 0 : 1);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace Mirvel::Testing
