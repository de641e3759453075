// Loopback tests of what the real client sends and where answers go: bodies,
// forms with a file streamed from disk, DELETE, downloads to a file, progress.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "engine/World.h"
#include "platform/net/CurlHttpClient.h"
#include "platform/net/LoopbackServer.h"
#include "support/RealWaits.h"

namespace Mirvel::Testing {
namespace {

namespace fs = std::filesystem;
using Engine::World;
using Platform::Net::CurlHttpClient;
using Platform::Net::HttpErrorKind;
using Platform::Net::HttpFormField;
using Platform::Net::HttpFormFile;
using Platform::Net::HttpMethod;
using Platform::Net::HttpRequest;
using Platform::Net::HttpRequestHandle;
using Platform::Net::HttpResponse;

// The seed fixes the sequence of std::mt19937, so the same size and seed give the same bytes on
// each run and a failed comparison can be repeated. The bytes cover the whole range 0 to 255, so
// content handled as text or as a C string would not come through intact.
std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xff);
  return bytes;
}

// A file that cannot be opened reads as an empty string, so the comparisons below use non-empty
// content to tell the two apart.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The temporary stream closes at the end of the statement, so the content is written out before a
// client opens the path. An existing file is truncated first.
void WriteAll(const fs::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// Bare names in a set, so a test can compare the whole folder with what it expects; a leftover
// under an unknown name makes the sets differ.
std::set<std::string> Entries(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// One completion and every progress value before it, in order.
struct Recorded {
  int calls = 0;
  std::optional<HttpResponse> response;
  std::vector<double> progress;
  // Progress calls that came after the completion; Send counts them by looking at calls.
  int progressAfterEnd = 0;
};

// Strictly rising, so a repeated value fails too: {0.5, 0.5, 1.0} fails at index 1. The fatal
// check guards back() against an empty vector, but it leaves only this helper, not the calling
// test.
void ExpectMonotonicEndingAtOne(const std::vector<double>& values) {
  ASSERT_FALSE(values.empty());
  for (std::size_t i = 0; i < values.size(); ++i) {
    EXPECT_GE(values[i], 0.0);
    EXPECT_LE(values[i], 1.0);
    if (i > 0) EXPECT_GT(values[i], values[i - 1]) << "at " << i;
  }
  EXPECT_EQ(values.back(), 1.0);
}

// The world is declared before the client because the client is built with its main queue; members
// are destroyed in reverse, so the client also goes before the world.
class CurlHttpClientTransferTest : public ::testing::Test {
 protected:
  World world;
  CurlHttpClient client{world.MainQueue()};
  LoopbackServer server;
  fs::path dir;

  void SetUp() override {
    ASSERT_TRUE(server.IsRunning());
    dir = fs::temp_directory_path() /
          ("mirvel-net-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process id and test name keep parallel runs apart; this clears what an earlier process with
    // the same id may have left, since the tests compare the complete folder listing.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    // The overload with an error code does not throw on a file system error, so cleaning up cannot
    // fail a test that passed.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // Where the timeout is not the point it is the wait bound, so a slow host never trips it.
  HttpRequest Make(HttpMethod method, const std::string& path, double timeout = kRealWaitSeconds) {
    HttpRequest r;
    r.method = method;
    r.url = server.Url(path);
    r.timeoutSeconds = timeout;
    return r;
  }

  // Both callbacks hold a reference to `out`, so it must outlive the request. Any onProgress the
  // caller has set is replaced. The completion raises calls first, which is how the progress
  // callback recognises a late call.
  HttpRequestHandle Send(HttpRequest request, Recorded& out) {
    request.onProgress = [&out](double f) {
      if (out.calls > 0) ++out.progressAfterEnd;
      out.progress.push_back(f);
    };
    return client.Send(std::move(request), [&out](HttpResponse r) {
      ++out.calls;
      out.response = std::move(r);
    });
  }

  // False means the wait bound passed without a completion. Callers assert on the result before
  // they dereference out.response, which is empty until then.
  bool PumpUntilDone(const Recorded& out) {
    return world.PumpUntil([&] { return out.calls > 0; }, kRealWaitSeconds);
  }
};

TEST_F(CurlHttpClientTransferTest, PostAndDeleteSendTheirMethodBodyContentTypeAndHeaders) {
  struct Case {
    HttpMethod method;
    std::string body;
    std::string wantMethod;
  };
  const Case cases[] = {{HttpMethod::Post, R"({"tour":"Altstadt","stops":[1,2,3]})", "POST"},
                        {HttpMethod::Delete, "", "DELETE"},
                        {HttpMethod::Delete, R"({"id":7})", "DELETE"}};
  for (const Case& c : cases) {
    HttpRequest request = Make(c.method, "/items/7");
    // The bare DELETE skips this, so it covers a request with no body at all, and its content type
    // is not checked.
    if (!c.body.empty()) request.SetJsonBody(c.body);
    // This replaces the whole header list after SetJsonBody has run, and the Content-Type check
    // below must still hold.
    request.headers = {{"Authorization", "Bearer secret-token"}, {"X-Client", "mirvel"}};
    Recorded out;
    auto handle = Send(request, out);
    ASSERT_TRUE(PumpUntilDone(out)) << c.wantMethod;
    EXPECT_TRUE(out.response->Succeeded()) << out.response->errorText;
    // One server serves all the cases and its method list keeps growing, so the last entry belongs
    // to this case.
    EXPECT_EQ(server.Methods().back(), c.wantMethod);
    EXPECT_EQ(server.LastBody(), c.body);
    if (!c.body.empty()) EXPECT_EQ(server.LastHeader("Content-Type"), "application/json");
    EXPECT_EQ(server.LastHeader("Authorization"), "Bearer secret-token");
    EXPECT_EQ(server.LastHeader("X-Client"), "mirvel");
    EXPECT_EQ(out.calls, 1);
  }
}

TEST_F(CurlHttpClientTransferTest, AMultipartUploadDeliversFieldsAndTheFileIntactWithProgress) {
  // Several reads of the file, and an odd end.
  const std::string content = RandomBytes(256 * 1024 + 17, 1);
  const fs::path file = dir / "capture.bin";
  WriteAll(file, content);
  HttpRequest request = Make(HttpMethod::Post, "/upload");
  request.formFields = {{"title", "Marktplatz"}, {"lang", "de"}};
  // In order: part name, path on disk, file name to announce, content type. The disk name
  // capture.bin differs from clip.mp4, so the check below shows that the announced name is the one
  // sent.
  request.formFile = HttpFormFile{"media", file, "clip.mp4", "video/mp4"};
  Recorded out;
  auto handle = Send(request, out);
  ASSERT_TRUE(PumpUntilDone(out));
  ASSERT_TRUE(out.response->Succeeded()) << out.response->errorText;

  EXPECT_EQ(server.Methods().back(), "POST");
  // A search rather than an equality, because the header also carries the boundary between the
  // parts.
  EXPECT_NE(server.LastHeader("Content-Type").find("multipart/form-data"), std::string::npos);
  const auto parts = server.LastParts();
  ASSERT_EQ(parts.size(), 3u);
  // Looked up by name, so the checks do not depend on the order in which the server lists the
  // parts.
  std::map<std::string, httplib::MultipartFormData> byName;
  for (const auto& p : parts) byName[p.name] = p;
  EXPECT_EQ(byName["title"].content, "Marktplatz");
  EXPECT_EQ(byName["lang"].content, "de");
  const auto& media = byName["media"];
  EXPECT_EQ(media.filename, "clip.mp4");
  EXPECT_EQ(media.content_type, "video/mp4");
  EXPECT_EQ(media.content.size(), content.size());
  // Not EXPECT_EQ, which would print both 256 KiB binary strings on failure; the size check above
  // already gives a readable hint.
  EXPECT_TRUE(media.content == content) << "the uploaded bytes differ";
  ExpectMonotonicEndingAtOne(out.progress);
  EXPECT_EQ(out.progressAfterEnd, 0);
}

TEST_F(CurlHttpClientTransferTest, ADownloadReplacesTheTargetOnlyWhenCompleteWithMonotonicProgress) {
  const std::string content = RandomBytes(256 * 1024, 2);
  // Held half-way until the test has seen progress.
  server.SetHeldRoute("/tour.zip", content, 16 * 1024, 128 * 1024);
  const fs::path target = dir / "tour.zip";
  // Old content makes an early overwrite or truncation of the target visible.
  WriteAll(target, "the previous version");
  HttpRequest request = Make(HttpMethod::Get, "/tour.zip");
  request.downloadPath = target;
  Recorded out;
  auto handle = Send(request, out);
  // The server stops after 128 of 256 KiB, so this first progress comes from an unfinished
  // transfer and the checks up to the release cannot race with its end.
  ASSERT_TRUE(world.PumpUntil([&] { return !out.progress.empty(); }, kRealWaitSeconds));
  EXPECT_EQ(ReadAll(target), "the previous version") << "not while the download runs";
  EXPECT_EQ(out.calls, 0);
  // Sends the second half; without it the server would hold the body until kStallBound passes.
  server.ReleaseStalled();
  ASSERT_TRUE(PumpUntilDone(out));
  ASSERT_TRUE(out.response->Succeeded()) << out.response->errorText;
  EXPECT_TRUE(out.response->body.empty()) << "the body went to the file";
  EXPECT_TRUE(ReadAll(target) == content);
  EXPECT_EQ(Entries(dir), std::set<std::string>{"tour.zip"}) << "no temporary file is left";
  ExpectMonotonicEndingAtOne(out.progress);
  EXPECT_GE(out.progress.size(), 2u) << "progress arrives while the download runs, not only at the end";
  // Keeps the world running after the completion, so a late progress call or a second completion
  // would be counted.
  world.RunFor(0.2);
  EXPECT_EQ(out.progressAfterEnd, 0);
  EXPECT_EQ(out.calls, 1);
}

TEST_F(CurlHttpClientTransferTest, AFailedOrCancelledDownloadLeavesTheTargetAsItWasAndNoTemporaryFile) {
  const std::string content = RandomBytes(256 * 1024, 3);
  // Breaks off after 102400 of 262144 announced bytes: six chunks of 16384 make 98304, the seventh
  // is cut to 4096, and the next call drops the connection.
  server.SetChunkedRoute("/broken", content, 16 * 1024, std::chrono::milliseconds(1), 100 * 1024);
  // Never released: the cancel surely comes mid-way.
  server.SetHeldRoute("/slow", content, 16 * 1024, 64 * 1024);
  // The error text is a complete body, yet it must not end up in the target.
  server.SetRoute("/missing", 404, "not here");
  server.SetRoute("/big", 200, std::string(64 * 1024, 'x'));
  enum class Then { Wait, CancelMidway };
  struct Case {
    const char* path;
    bool targetExists;
    Then then;
    HttpErrorKind kind;
  };
  const Case cases[] = {
      {"/broken", true, Then::Wait, HttpErrorKind::TransferFailed},
      {"/broken", false, Then::Wait, HttpErrorKind::TransferFailed},
      {"/missing", true, Then::Wait, HttpErrorKind::HttpStatus},
      {"/big", true, Then::Wait, HttpErrorKind::ResponseTooLarge},
      {"/slow", true, Then::CancelMidway, HttpErrorKind::Cancelled},
      {"/slow", false, Then::CancelMidway, HttpErrorKind::Cancelled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + (c.targetExists ? " over an existing file" : " to a new file"));
    const fs::path target = dir / "media.bin";
    // Removing a missing file is no error, so every case starts without a target, whatever the one
    // before left.
    fs::remove(target);
    if (c.targetExists) WriteAll(target, "keep me");
    HttpRequest request = Make(HttpMethod::Get, c.path);
    request.downloadPath = target;
    // Well above the 256 KiB bodies, so the limit decides only the "/big" case, where 64 KiB meet
    // a limit of 1024 bytes.
    request.maxDownloadBytes = 1024 * 1024;
    if (std::string(c.path) == "/big") request.maxDownloadBytes = 1024;
    Recorded out;
    auto handle = Send(request, out);
    if (c.then == Then::CancelMidway) {
      // Progress shows that the transfer has begun, and the server holds it at 64 of 256 KiB, so
      // it cannot complete before the cancel.
      ASSERT_TRUE(world.PumpUntil([&] { return !out.progress.empty(); }, kRealWaitSeconds));
      handle.Cancel();
    }
    ASSERT_TRUE(PumpUntilDone(out));
    EXPECT_EQ(out.response->errorKind, c.kind) << out.response->errorText;
    if (c.targetExists) {
      EXPECT_EQ(ReadAll(target), "keep me");
      EXPECT_EQ(Entries(dir), std::set<std::string>{"media.bin"});
    } else {
      EXPECT_TRUE(Entries(dir).empty());
    }
    // This also covers the 404, whose body arrives in full: an answer that counts as a failure
    // must not report 1.
    for (double p : out.progress) EXPECT_LT(p, 1.0) << "1 means success";
    world.RunFor(0.1);
    EXPECT_EQ(out.progressAfterEnd, 0);
    EXPECT_EQ(out.calls, 1);
  }
}

TEST_F(CurlHttpClientTransferTest, AnUploadToAServerThatStopsReadingTimesOut) {
  const fs::path file = dir / "large.bin";
  // More than the loopback's socket buffers take in; the bytes themselves do not matter.
  WriteAll(file, std::string(8 * 1024 * 1024, 'u'));
  HttpRequest request = Make(HttpMethod::Post, "/stall-upload", 0.5);
  request.formFile = HttpFormFile{"media", file, "large.bin", "application/octet-stream"};
  Recorded out;
  // Taken before Send, so the measured time includes the whole 0.5 second timeout.
  const auto start = std::chrono::steady_clock::now();
  auto handle = Send(request, out);
  ASSERT_TRUE(PumpUntilDone(out));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(out.response->errorKind, HttpErrorKind::Timeout) << out.response->errorText;
  // 100 ms below the timeout, as slack for clock differences.
  EXPECT_GE(took, std::chrono::milliseconds(400)) << "not before the timeout";
  EXPECT_LT(took, LoopbackServer::kStallBound) << "before the stalled server would have answered";
  // The request did reach the stalling handler, and only once, so the timeout was not a failed
  // connection and nothing was sent again.
  EXPECT_EQ(server.StalledCount(), 1);
  for (double p : out.progress) EXPECT_LT(p, 1.0);
}

TEST_F(CurlHttpClientTransferTest, RequestsThatCannotBeSentAsTheyStandAreRefusedWithoutContact) {
  const fs::path file = dir / "present.bin";
  WriteAll(file, "x");
  std::vector<std::pair<const char*, HttpRequest>> cases;
  // Starts from a plain request to "/" and applies one change, so the named defect is what the
  // refusal must come from.
  auto add = [&](const char* what, HttpMethod method, auto change) {
    HttpRequest r = Make(method, "/");
    change(r);
    cases.emplace_back(what, std::move(r));
  };
  add("GET with a body", HttpMethod::Get, [](HttpRequest& r) { r.body = "x"; });
  add("HEAD with a body", HttpMethod::Head, [](HttpRequest& r) { r.body = "x"; });
  add("DELETE with a form", HttpMethod::Delete, [](HttpRequest& r) { r.formFields = {{"a", "b"}}; });
  add("a body and a form", HttpMethod::Post, [&](HttpRequest& r) {
    r.body = "x";
    r.formFields = {{"a", "b"}};
  });
  add("a missing file", HttpMethod::Post,
      [&](HttpRequest& r) { r.formFile = HttpFormFile{"media", dir / "absent.bin", "", ""}; });
  // The path exists but is not a regular file, so testing for existence alone would let it
  // through.
  add("a folder as the file", HttpMethod::Post, [&](HttpRequest& r) { r.formFile = HttpFormFile{"media", dir, "", ""}; });
  add("a nameless field", HttpMethod::Post, [](HttpRequest& r) { r.formFields = {{"", "b"}}; });
  add("HEAD to a file", HttpMethod::Head, [&](HttpRequest& r) { r.downloadPath = dir / "out.bin"; });
  add("a download into a missing folder", HttpMethod::Get,
      [&](HttpRequest& r) { r.downloadPath = dir / "absent" / "out.bin"; });
  // Written out as it stands, the CR LF would end the Content-Type line and turn the rest into a
  // header of its own.
  add("a content type with a line break", HttpMethod::Post, [](HttpRequest& r) {
    r.body = "x";
    r.contentType = "text/plain\r\nX-Injected: 1";
  });
  for (auto& [what, request] : cases) {
    Recorded out;
    auto handle = Send(request, out);
    ASSERT_TRUE(PumpUntilDone(out)) << what;
    // A refusal is reported through the completion like any other result, so callers need no
    // second error path.
    EXPECT_EQ(out.response->errorKind, HttpErrorKind::InvalidRequest) << what;
  }
  EXPECT_EQ(server.HitCount(), 0);
  // The refused downloads have created neither out.bin, nor a temporary file, nor the missing
  // folder.
  EXPECT_EQ(Entries(dir), std::set<std::string>{"present.bin"});
}

}  // namespace
}  // namespace Mirvel::Testing
