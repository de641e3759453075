// The onboarding media cache: only a whole 2xx answer becomes a cache file,
// written through a temporary file; anything else leaves no file and is
// fetched again at the next start; a cached file whose size or date the
// server contradicts is fetched again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/Node.h"
#include "engine/World.h"
#include "support/FakeHttpClient.h"
#include "platform/net/NetServices.h"
#include "screens/OnboardingMediaPreloader.h"

namespace Mirvel::Screens {
namespace {

namespace fs = std::filesystem;
using Platform::Net::FakeHttpClient;
using Platform::Net::HttpMethod;
using Platform::Net::HttpResponse;

constexpr const char* kAddress = "https://media.example.org/welcome.mp4";

// One world and one fake server shared by several app starts, so the files from an earlier start
// are still there for the next. The members depend on their order: the client is built on the
// world's main queue.
struct PreloadRig {
  Engine::World world;
  Engine::World::Scope scope{world};
  std::shared_ptr<FakeHttpClient> http = std::make_shared<FakeHttpClient>(world.MainQueue());
  PreloadRig() { Platform::Net::NetServices::Of(world).SetHttp(http); }

  // A new app start: a new preloader on the same data folder.
  OnboardingMediaPreloader* Start() {
    auto* node = world.CreateNode("Preloader");
    // The node stays inactive while the entries are filled in. Activating it afterwards starts the
    // component with its list complete, and the two frames let it send its first request.
    node->SetActive(false);
    auto* preloader = node->AddComponent<OnboardingMediaPreloader>();
    preloader->entries = {{"Welcome.Video", kAddress}};
    node->SetActive(true);
    world.StepFrames(2);
    return preloader;
  }
  fs::path File() const { return world.DataFolder() / "Welcome.Video.mp4"; }
  std::string Read() const {
    std::ifstream in(File(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Nothing but the cache file (no temporary one left behind).
  std::size_t FilesInDataFolder() const {
    // Matching on part of the name also counts a temporary file whose name contains the cache
    // name, which a plain check for the final file would miss.
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(world.DataFolder()))
      if (e.path().filename().string().find("Welcome.Video") != std::string::npos) ++n;
    return n;
  }
  void AnswerLast(HttpResponse answer) {
    // The latest request is answered, and the frames then let the preloader handle the result.
    // ASSERT_TRUE in a helper leaves only the helper, so the calling test goes on after a failure.
    ASSERT_TRUE(http->Answer(http->SentCount() - 1, std::move(answer)));
    world.StepFrames(3);
  }
};

HttpResponse WithLength(HttpResponse answer, const std::string& length) {
  // The header is written in lower case here and as Content-Length in the freshness table, so its
  // name must be matched without regard to case.
  answer.headers.emplace_back("content-length", length);
  return answer;
}

struct BadAnswer {
  // Becomes part of the test's name, so it must be unique in its table and hold only letters,
  // digits and underscores.
  const char* name;
  HttpResponse answer;
};

class OnboardingMediaBadAnswer : public ::testing::TestWithParam<BadAnswer> {};

TEST_P(OnboardingMediaBadAnswer, LeavesNoCacheFileAndIsFetchedAgainNextStart) {
  PreloadRig rig;
  OnboardingMediaPreloader* first = rig.Start();
  ASSERT_EQ(rig.http->SentCount(), 1u);
  EXPECT_EQ(rig.http->Request(0).method, HttpMethod::Get);
  EXPECT_DOUBLE_EQ(rig.http->Request(0).timeoutSeconds, 3.0);
  rig.AnswerLast(GetParam().answer);
  EXPECT_FALSE(fs::exists(rig.File()));
  EXPECT_EQ(rig.FilesInDataFolder(), 0u) << "no temporary file stays behind";
  EXPECT_TRUE(first->GetPathFromUrl(kAddress).empty());
  EXPECT_FALSE(first->IsRunning());

  // The first start left no file, so the second must ask with Get. A Head request would mean that
  // the bad answer was taken for a cached copy.
  OnboardingMediaPreloader* second = rig.Start();
  ASSERT_EQ(rig.http->SentCount(), 2u);
  EXPECT_EQ(rig.http->Request(1).method, HttpMethod::Get) << "fetched again, not merely checked";
  rig.AnswerLast(HttpResponse::Answer(200, "video-bytes"));
  EXPECT_EQ(rig.Read(), "video-bytes");
  EXPECT_EQ(second->GetPathFromUrl(kAddress), rig.File());
}

// The statuses lie on both sides of the accepted range, with 199 just below it. CutShort has a
// good status, but its 3 bytes fall short of the 11 announced; the last two rows never give an
// answer at all.
INSTANTIATE_TEST_SUITE_P(
    Answers, OnboardingMediaBadAnswer,
    ::testing::Values(BadAnswer{"NotFound", HttpResponse::Answer(404, "<html>not here</html>")},
                      BadAnswer{"ServerError", HttpResponse::Answer(500, "oops")},
                      BadAnswer{"NotModifiedWithoutBody", HttpResponse::Answer(304, "")},
                      BadAnswer{"Informational", HttpResponse::Answer(199, "x")},
                      BadAnswer{"CutShort", WithLength(HttpResponse::Answer(200, "vid"), "11")},
                      BadAnswer{"TimedOut", HttpResponse::Failure(Platform::Net::HttpErrorKind::Timeout, "slow")},
                      BadAnswer{"Broken", HttpResponse::Failure(Platform::Net::HttpErrorKind::TransferFailed, "x")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OnboardingMediaPreloader, AFailedRefetchKeepsTheFileThatWasThere) {
  PreloadRig rig;
  rig.Start();
  rig.AnswerLast(HttpResponse::Answer(200, "old-video"));
  rig.Start();
  ASSERT_EQ(rig.http->Request(1).method, HttpMethod::Head);
  // The cached "old-video" is 9 bytes long, so a stated length of 9999 forces a new download.
  rig.AnswerLast(WithLength(HttpResponse::Answer(200), "9999"));
  ASSERT_EQ(rig.http->Request(2).method, HttpMethod::Get) << "the size the server gives differs";
  // The new download fails after the old copy was judged out of date. The old file must stay
  // readable, so it may be replaced only once a whole answer has arrived.
  rig.AnswerLast(HttpResponse::Answer(503, "busy"));
  EXPECT_EQ(rig.Read(), "old-video");
  EXPECT_EQ(rig.FilesInDataFolder(), 1u);
}

struct CheckCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> headers;
  bool fetchedAgain;
};

class OnboardingMediaFreshness : public ::testing::TestWithParam<CheckCase> {};

TEST_P(OnboardingMediaFreshness, ACachedFileIsUsedAtOnceAndFetchedAgainWhenTheServerDisagrees) {
  PreloadRig rig;
  rig.Start();
  HttpResponse fetched = HttpResponse::Answer(200, "video-v1");
  // This date is what the later check is compared with.
  fetched.headers.emplace_back("Last-Modified", "Sun, 06 Nov 2022 08:49:37 GMT");
  rig.AnswerLast(fetched);

  OnboardingMediaPreloader* next = rig.Start();
  // The path is asked for before the Head request is answered, so a slow server does not hold up
  // playback.
  EXPECT_EQ(next->GetPathFromUrl(kAddress), rig.File()) << "the cached file plays while it is checked";
  ASSERT_EQ(rig.http->SentCount(), 2u);
  ASSERT_EQ(rig.http->Request(1).method, HttpMethod::Head);
  HttpResponse check = HttpResponse::Answer(200);
  check.headers = GetParam().headers;
  rig.AnswerLast(check);
  // When the server agrees, the Head request must be the last one and the preloader must come to
  // rest.
  if (!GetParam().fetchedAgain) {
    EXPECT_EQ(rig.http->SentCount(), 2u);
    EXPECT_FALSE(next->IsRunning());
    return;
  }
  ASSERT_EQ(rig.http->SentCount(), 3u);
  EXPECT_EQ(rig.http->Request(2).method, HttpMethod::Get);
  rig.AnswerLast(HttpResponse::Answer(200, "video-v2!"));
  EXPECT_EQ(rig.Read(), "video-v2!");
}

// "video-v1" is 8 bytes, so a length of 8 agrees and 9 does not. A date one day later causes a new
// download, while an earlier one does not. Headers that are absent count as agreement.
INSTANTIATE_TEST_SUITE_P(
    Checks, OnboardingMediaFreshness,
    ::testing::Values(
        CheckCase{"SameSizeAndDate",
                  {{"Content-Length", "8"}, {"Last-Modified", "Sun, 06 Nov 2022 08:49:37 GMT"}},
                  false},
        CheckCase{"NothingSaid", {}, false},
        CheckCase{"OtherSize", {{"Content-Length", "9"}}, true},
        CheckCase{"Newer", {{"Last-Modified", "Mon, 07 Nov 2022 08:49:37 GMT"}}, true},
        CheckCase{"Older", {{"Last-Modified", "Sat, 05 Nov 2022 08:49:37 GMT"}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OnboardingMediaPreloader, ANameThatIsNoPlainFileNameIsNeverFetched) {
  PreloadRig rig;
  auto* node = rig.world.CreateNode("Preloader");
  node->SetActive(false);
  auto* preloader = node->AddComponent<OnboardingMediaPreloader>();
  // "../escape" would point outside the data folder, and an empty name would leave nothing but the
  // ending. Both are dropped before a request is sent, although their address is valid.
  preloader->entries = {{"../escape", kAddress}, {"", kAddress}};
  node->SetActive(true);
  rig.world.StepFrames(2);
  EXPECT_EQ(rig.http->SentCount(), 0u);
  EXPECT_FALSE(preloader->IsRunning());
}

}  // namespace
}  // namespace Mirvel::Screens
