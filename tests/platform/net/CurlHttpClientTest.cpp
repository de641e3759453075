/*
 * Drives the HTTP client against a server on the loopback interface and checks how exchanges end:
 * status, error kind, body, and how often and on which thread the completion runs. Send only
 * starts an exchange; its reply goes through the World's main queue and runs when the test steps
 * frames. A typical test therefore sends, pumps the world until its Outcome records a call, and
 * then inspects the response. Waits are bounded on the real clock, and tests with a stalling
 * server compare elapsed time with the moment that server would have answered.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "engine/World.h"
#include "platform/net/CurlHttpClient.h"
#include "platform/net/LoopbackServer.h"
#include "support/RealWaits.h"

namespace Mirvel::Testing {
namespace {

using Engine::World;
using Platform::Net::CurlHttpClient;
using Platform::Net::HttpErrorKind;
using Platform::Net::HttpMethod;
using Platform::Net::HttpRequest;
using Platform::Net::HttpRequestHandle;
using Platform::Net::HttpResponse;

// What one completion saw, for tests that count calls and threads.
struct Outcome {
  // A count rather than a flag, so a completion that runs twice shows up as 2.
  int calls = 0;
  // Empty until a completion has run, so tests assert that a call was made before dereferencing
  // it.
  std::optional<HttpResponse> response;
  std::thread::id thread;
};

// Where the timeout is not the point it is the wait bound, so a slow host never trips it.
HttpRequest Head(const std::string& url, double timeout = kRealWaitSeconds) {
  HttpRequest r;
  r.method = HttpMethod::Head;
  r.url = url;
  r.timeoutSeconds = timeout;
  return r;
}

HttpRequest Get(const std::string& url, double timeout = kRealWaitSeconds) {
  HttpRequest r = Head(url, timeout);
  r.method = HttpMethod::Get;
  return r;
}

// The completion keeps a reference to `out`, which must therefore stay alive and at the same
// address until the exchange can no longer call back.
HttpRequestHandle SendRecorded(CurlHttpClient& client, HttpRequest request, Outcome& out) {
  return client.Send(std::move(request), [&out](HttpResponse r) {
    // Written without a lock, which holds only while completions run on the thread that pumps the
    // world and reads the result.
    ++out.calls;
    out.thread = std::this_thread::get_id();
    out.response = std::move(r);
  });
}

class CurlHttpClientTest : public ::testing::Test {
 protected:
  // The order of these members matters: the client is built from the world's queue, so the world
  // comes first and, as members are destroyed in reverse, goes last.
  World world;
  CurlHttpClient client{world.MainQueue()};
  LoopbackServer server;

  // A failed assertion here makes gtest skip the test body, so no test runs against a server that
  // did not start.
  void SetUp() override { ASSERT_TRUE(server.IsRunning()); }
  // Steps frames while waiting, since a queued reply runs only in a frame. False means the time
  // ran out, so callers assert the result.
  bool PumpUntilCalled(const Outcome& out) {
    return world.PumpUntil([&] { return out.calls > 0; }, kRealWaitSeconds);
  }
};

TEST_F(CurlHttpClientTest, HeadReachesTheServerAndCompletesOnceOnTheMainThreadInALaterFrame) {
  Outcome out;
  auto handle = SendRecorded(client, Head(server.Url("/ping")), out);
  // No frame has been stepped since Send, so even an answer that is already in must still be
  // waiting in the queue.
  EXPECT_EQ(out.calls, 0) << "never inside Send";
  EXPECT_TRUE(handle.IsPending());
  ASSERT_TRUE(PumpUntilCalled(out));
  EXPECT_EQ(out.thread, std::this_thread::get_id());
  ASSERT_TRUE(out.response);
  EXPECT_TRUE(out.response->Succeeded());
  EXPECT_EQ(out.response->statusCode, 200);
  EXPECT_TRUE(out.response->body.empty()) << "HEAD carries no body";
  // A single entry also rules out a retry or a GET sent in its place.
  EXPECT_EQ(server.Methods(), std::vector<std::string>{"HEAD"});
  EXPECT_FALSE(handle.IsPending());
  // Further frames give a wrongly repeated completion the chance to show itself.
  world.RunFor(0.5);
  EXPECT_EQ(out.calls, 1);
}

TEST_F(CurlHttpClientTest, TheAnswersStatusDecidesTheErrorKind) {
  struct Case {
    int status;
    HttpErrorKind kind;
  };
  // 304 is in the 3xx range but is not a redirect to follow, so it counts as a finished answer
  // without an error.
  const Case cases[] = {{200, HttpErrorKind::None},       {204, HttpErrorKind::None},
                        {304, HttpErrorKind::None},       {404, HttpErrorKind::HttpStatus},
                        {500, HttpErrorKind::HttpStatus}, {503, HttpErrorKind::HttpStatus}};
  for (const Case& c : cases) {
    // The previous exchange has completed by now, so no request can meet the status of the next
    // case.
    server.SetStatus(c.status);
    Outcome out;
    auto handle = SendRecorded(client, Head(server.Url()), out);
    ASSERT_TRUE(PumpUntilCalled(out)) << c.status;
    EXPECT_EQ(out.response->errorKind, c.kind) << c.status;
    EXPECT_EQ(out.response->statusCode, c.status);
    // True for 404 and 503 as well: an answer with an error status is still an answer, unlike a
    // timeout.
    EXPECT_TRUE(out.response->GotAnswer());
  }
}

TEST_F(CurlHttpClientTest, GetReturnsBodyAndHeadersAndSendsTheRequestHeaders) {
  server.SetRoute("/data", 200, "hello", {{"X-Answer", "42"}});
  HttpRequest request = Get(server.Url("/data"));
  request.headers = {{"X-Probe", "yes"}};
  Outcome out;
  auto handle = SendRecorded(client, request, out);
  ASSERT_TRUE(PumpUntilCalled(out));
  EXPECT_TRUE(out.response->Succeeded());
  EXPECT_EQ(out.response->body, "hello");
  bool found = false;
  // The server may add headers of its own, so the pair is searched for instead of comparing the
  // whole list.
  for (const auto& [k, v] : out.response->headers) found = found || (k == "X-Answer" && v == "42");
  EXPECT_TRUE(found);
  EXPECT_EQ(server.LastHeader("X-Probe"), "yes");
}

TEST_F(CurlHttpClientTest, RedirectsAreFollowedWithinTheLimitAndOnlyToWebAddresses) {
  server.SetRoute("/moved", 302, "", {{"Location", "/final"}});
  server.SetRoute("/final", 200, "arrived");
  // Points at itself, so only the redirect limit can end it.
  server.SetRoute("/loop", 302, "", {{"Location", "/loop"}});
  server.SetRoute("/file", 302, "", {{"Location", "file:///etc/passwd"}});

  Outcome followed;
  auto h1 = SendRecorded(client, Get(server.Url("/moved")), followed);
  ASSERT_TRUE(PumpUntilCalled(followed));
  EXPECT_EQ(followed.response->statusCode, 200);
  EXPECT_EQ(followed.response->body, "arrived");

  // The redirect followed above has already added hits, so only the difference is compared.
  const int hitsBefore = server.HitCount();
  Outcome looped;
  auto h2 = SendRecorded(client, Get(server.Url("/loop")), looped);
  ASSERT_TRUE(PumpUntilCalled(looped));
  EXPECT_FALSE(looped.response->Succeeded());
  // The first request plus one for each redirect allowed: a limit of 5 would give 6 hits. The
  // default is read from a fresh HttpRequest because Get leaves that field alone.
  EXPECT_EQ(server.HitCount() - hitsBefore, 1 + HttpRequest{}.maxRedirects) << "bounded by maxRedirects";

  Outcome toFile;
  auto h3 = SendRecorded(client, Get(server.Url("/file")), toFile);
  ASSERT_TRUE(PumpUntilCalled(toFile));
  EXPECT_FALSE(toFile.response->Succeeded());
  // Entries in that file on Unix systems include one starting with "root:", so finding it would
  // mean the file had been read.
  EXPECT_EQ(toFile.response->body.find("root:"), std::string::npos) << "a redirect never reads local files";
}

TEST_F(CurlHttpClientTest, ABodyOverTheLimitEndsWithResponseTooLarge) {
  server.SetRoute("/big", 200, std::string(64 * 1024, 'x'));
  HttpRequest request = Get(server.Url("/big"));
  // The route serves 65536 bytes, 64 times this limit.
  request.maxResponseBytes = 1024;
  Outcome out;
  auto handle = SendRecorded(client, request, out);
  ASSERT_TRUE(PumpUntilCalled(out));
  EXPECT_EQ(out.response->errorKind, HttpErrorKind::ResponseTooLarge);
  // Anything from an empty body to the full 1024 bytes is accepted.
  EXPECT_LE(out.response->body.size(), 1024u);
}

TEST_F(CurlHttpClientTest, AStalledServerEndsInTimeoutAfterTheRequestsTimeout) {
  server.SetMode(LoopbackServer::Mode::Stall);
  Outcome out;
  // Taken before Send, so the measured time covers the whole 0.3 s timeout.
  const auto start = std::chrono::steady_clock::now();
  auto handle = SendRecorded(client, Head(server.Url(), 0.3), out);
  ASSERT_TRUE(PumpUntilCalled(out));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(out.response->errorKind, HttpErrorKind::Timeout);
  EXPECT_FALSE(out.response->GotAnswer());
  // The bound is 50 ms below the timeout to leave room for timer rounding.
  EXPECT_GE(took, std::chrono::milliseconds(250)) << "not before the timeout";
  EXPECT_LT(took, LoopbackServer::kStallBound) << "before the stalled server would have answered";
  // Shows that the request reached the server, so the time ran out waiting for an answer and not
  // while connecting.
  EXPECT_EQ(server.StalledCount(), 1);
}

TEST_F(CurlHttpClientTest, CancelStopsAStalledTransferAtOnceAndReportsCancelledOnce) {
  server.SetMode(LoopbackServer::Mode::Stall);
  Outcome out;
  // With 30 seconds allowed, the request's own timeout cannot be what ends it.
  auto handle = SendRecorded(client, Head(server.Url(), 30.0), out);
  // Cancelling only once the server has the request makes sure a running transfer is stopped, not
  // one that has yet to start.
  ASSERT_TRUE(server.WaitForHits(1));
  const auto start = std::chrono::steady_clock::now();
  handle.Cancel();
  ASSERT_TRUE(PumpUntilCalled(out));
  EXPECT_LT(std::chrono::steady_clock::now() - start, LoopbackServer::kStallBound)
      << "before the stalled server would have answered";
  EXPECT_EQ(out.response->errorKind, HttpErrorKind::Cancelled);
  handle.Cancel();  // twice is harmless
  world.RunFor(0.2);
  EXPECT_EQ(out.calls, 1);
}

TEST_F(CurlHttpClientTest, CancelAfterTheTransferEndedButBeforeTheReplyRanReportsCancelled) {
  Outcome out;
  auto handle = SendRecorded(client, Head(server.Url()), out);
  // Without stepping frames, until the reply is queued.
  ASSERT_TRUE(WaitOnRealClock([&] { return world.MainQueue().Pending() > 0; }));
  // The reply is the only entry queued, so it has its result but has not run; Cancel must still
  // change what the caller sees.
  ASSERT_EQ(world.MainQueue().Pending(), 1u);
  handle.Cancel();
  world.Step(1.0 / 60);
  ASSERT_EQ(out.calls, 1);
  EXPECT_EQ(out.response->errorKind, HttpErrorKind::Cancelled) << "after Cancel the caller never sees an answer";
}

TEST_F(CurlHttpClientTest, NoListenerMeansCouldNotConnect) {
  const int port = ClosedLoopbackPort();
  // Without a usable port the address itself would be wrong, and a different failure would be
  // tested.
  ASSERT_GT(port, 0);
  Outcome out;
  auto handle = SendRecorded(client, Head("http://127.0.0.1:" + std::to_string(port) + "/"), out);
  ASSERT_TRUE(PumpUntilCalled(out));
  EXPECT_EQ(out.response->errorKind, HttpErrorKind::CouldNotConnect);
  EXPECT_FALSE(out.response->errorText.empty());
}

TEST_F(CurlHttpClientTest, AddressesThatAreNotWebAddressesAndBrokenHeadersAreRefusedWithoutContact) {
  // The running server's real port is used, so a client that assumed http for a missing scheme, or
  // tried ftp, would actually get to it.
  const std::string port = std::to_string(server.Port());
  const std::string cases[] = {"", "127.0.0.1:" + port + "/", "file:///etc/passwd", "ftp://127.0.0.1:" + port + "/",
                               "http://"};
  for (const std::string& url : cases) {
    Outcome out;
    auto handle = SendRecorded(client, Get(url), out);
    // Refusals also arrive through the completion, so callers have one path to handle.
    ASSERT_TRUE(PumpUntilCalled(out)) << url;
    EXPECT_EQ(out.response->errorKind, HttpErrorKind::InvalidRequest) << url;
    EXPECT_EQ(out.calls, 1);
  }
  // A line break in a name or value would start a second header line. An empty name has no valid
  // form, and "X:Probe" would go out as "X:Probe: b", which reads as header X with the value
  // "Probe: b".
  for (const auto& header : std::vector<std::pair<std::string, std::string>>{
           {"X-Probe", "a\r\nX-Injected: b"}, {"X-Probe\r\nX-Injected", "b"}, {"", "b"}, {"X:Probe", "b"}}) {
    HttpRequest request = Get(server.Url());
    request.headers = {header};
    Outcome out;
    auto handle = SendRecorded(client, request, out);
    ASSERT_TRUE(PumpUntilCalled(out));
    EXPECT_EQ(out.response->errorKind, HttpErrorKind::InvalidRequest) << header.first;
  }
  // Covers both loops: none of the refused requests was sent.
  EXPECT_EQ(server.HitCount(), 0);
}

TEST_F(CurlHttpClientTest, AReplyToAGoneOwnerIsDropped) {
  auto owner = std::make_shared<Engine::WeakFlag>();
  HttpRequest request = Head(server.Url());
  request.owner = owner;
  Outcome out;
  auto handle = SendRecorded(client, request, out);
  // Cleared after Send but before any frame is stepped, so the completion cannot have run yet,
  // however fast the answer came.
  owner->alive.store(false);
  ASSERT_TRUE(server.WaitForHits(1));
  // With no completion to wait for, the handle is what tells that the exchange is over.
  EXPECT_TRUE(world.PumpUntil([&] { return !handle.IsPending(); }, kRealWaitSeconds));
  world.RunFor(0.1);
  EXPECT_EQ(out.calls, 0);
}

TEST_F(CurlHttpClientTest, MoreRequestsThanTransferThreadsAllCompleteOnceEach) {
  // Three times as many as can be transferred at once, so most have to wait for a free thread.
  constexpr int kRequests = 3 * CurlHttpClient::kDefaultConcurrentTransfers;
  // Sized up front because completions refer to its elements; growing it later would move them.
  std::vector<Outcome> outs(kRequests);
  std::vector<HttpRequestHandle> handles;
  for (int i = 0; i < kRequests; ++i) handles.push_back(SendRecorded(client, Head(server.Url()), outs[i]));
  ASSERT_TRUE(world.PumpUntil(
      [&] {
        for (const Outcome& o : outs)
          if (o.calls == 0) return false;
        return true;
      },
      kRealWaitSeconds));
  for (const Outcome& o : outs) {
    EXPECT_EQ(o.calls, 1);
    EXPECT_TRUE(o.response->Succeeded());
  }
  // Equal counts show that no request was lost or sent twice.
  EXPECT_EQ(server.HitCount(), kRequests);
  EXPECT_EQ(client.PendingCount(), 0u);
}

TEST(CurlHttpClient, DestroyingTheClientWithAStalledTransferIsQuickAndCallsNothing) {
  World world;
  LoopbackServer server;
  server.SetMode(LoopbackServer::Mode::Stall);
  Outcome out;
  // Held by pointer so that the client can be destroyed in the middle of the test while world and
  // server live on.
  auto client = std::make_unique<CurlHttpClient>(world.MainQueue());
  auto handle = SendRecorded(*client, Head(server.Url(), 30.0), out);
  // Both requests share one Outcome, so a call from either would be counted.
  auto queued = SendRecorded(*client, Head(server.Url(), 30.0), out);
  ASSERT_TRUE(server.WaitForHits(1));
  const auto start = std::chrono::steady_clock::now();
  client.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, LoopbackServer::kStallBound)
      << "the transfer was woken, not waited for";
  // Frames still run after the client is gone, so a reply left in the queue would show up as a
  // call.
  world.RunFor(0.2);
  EXPECT_EQ(out.calls, 0);
  handle.Cancel();  // on an exchange of a gone client: nothing happens
}

}  // namespace
}  // namespace Mirvel::Testing
