// The capture uploads: against a real HTTP server on loopback (lighttpd with
// a recording CGI) through our libcurl client, the multipart POST to the
// CMS's files collection, the share address and its QR code, the webhook
// post, the status rule (only 2xx uploads), and that no secret reaches a
// report. The embedded CMS files collection answers the same wire form.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "CgiAnswerServer.h"
#include "data/CmsRequests.h"
#include "data/EmbeddedCmsFiles.h"
#include "engine/Texture2D.h"
#include "engine/World.h"
#include "platform/net/CurlHttpClient.h"
#include "platform/qr/QrCodeDecoder.h"
#include "screens/GlimoUploader.h"
#include "support/RealWaits.h"

namespace Mirvel::Screens {
namespace {

namespace fs = std::filesystem;
using Mirvel::Testing::kRealWaitSeconds;

// Sends a small photo through the uploader and checks both ends: what the CGI server recorded and
// what the uploader returned, posted and reported. Each test takes the working settings, changes
// the fields it is about, builds an uploader with Make and pumps the world until the result
// callback has run. A successful upload leads on to a webhook post, a separate request that has to
// be waited for separately. Report lines from all of a test's uploaders gather in one list, which
// is searched for secrets at the end.
constexpr const char* kToken = "cmsTok3nSecretAAAAAAAAAAAAAAAAAA";
constexpr const char* kReadOnly = "readOnlyS3cret";
// Holds what careless handling would trip over: line breaks, a line that looks like a boundary,
// and a zero byte at index 37. That byte ends a C string, so uses must pass a length; all pass 40,
// which reaches past the zero, and writing and comparing must keep the same number.
constexpr const char* kPhotoBytes = "\xff\xd8\xff\xe0 a tiny jpeg \r\n--not-a-boundary\r\n\x00\x01 end";

struct Uploads : ::testing::Test {
  Engine::World world;
  Testing::CgiAnswerServer server;
  // Declared after world, whose main queue it is given, so it is destroyed before the world.
  std::shared_ptr<Platform::Net::CurlHttpClient> http =
      std::make_shared<Platform::Net::CurlHttpClient>(world.MainQueue());
  // The process id keeps test processes running side by side from sharing the photo.
  fs::path file = fs::temp_directory_path() / ("mirvel-glimo-" + std::to_string(::getpid()) + ".jpg");
  std::vector<std::string> reports;

  void SetUp() override {
    std::string why;
    // Skipping in SetUp returns at once and the test body does not run, so the photo is then never
    // written.
    if (!server.Start({"files", "hook"}, why)) GTEST_SKIP() << why;
    std::ofstream(file, std::ios::binary) << std::string(kPhotoBytes, 40);
  }
  void TearDown() override {
    // TearDown runs after a skip too. Removing a missing file is no error, and this overload
    // reports other failures without throwing.
    std::error_code ec;
    fs::remove(file, ec);
  }
  GlimoUploadSettings Settings() const {
    GlimoUploadSettings s;
    s.cmsBaseAddress = server.Address();
    s.captureFolderId = "f0lder-1";
    s.accessToken = kToken;
    s.shareReadOnlyToken = kReadOnly;
    s.postToSlack = true;
    s.slackWebhookUrl = server.Address() + "hook";
    return s;
  }
  // Without a client the fixture's libcurl one is used. The report callback captures the fixture,
  // so the uploader must not outlive it.
  std::unique_ptr<GlimoUploader> Make(GlimoUploadSettings s, std::shared_ptr<Platform::Net::IHttpClient> client = {}) {
    auto u = std::make_unique<GlimoUploader>(std::move(s), client ? client : http);
    u->report = [this](const std::string& line) { reports.push_back(line); };
    return u;
  }
  // Returns an empty optional when no answer comes within the wait, so callers assert on it before
  // reading the result.
  std::optional<GlimoUploadResult> Upload(GlimoUploader& u) {
    std::optional<GlimoUploadResult> result;
    u.Upload(file, [&](const GlimoUploadResult& r) { result = r; });
    world.PumpUntil([&] { return result.has_value(); }, kRealWaitSeconds);
    return result;
  }
  void SettleHook(int expected) {
    // Both conditions matter. The server can count a post before the client has its answer, and
    // when no new post is expected the count is already reached, so only the wait for pending
    // requests lets a surplus post show up.
    world.PumpUntil([&] { return server.Count("hook") >= expected && http->PendingCount() == 0; }, kRealWaitSeconds);
  }
  void ExpectNoSecretReported() {
    // The webhook's path counts as a secret like the tokens, since whoever knows the address can
    // post to it.
    for (const std::string& line : reports)
      for (const std::string& secret : {std::string(kToken), std::string(kReadOnly), std::string("/hook")})
        EXPECT_EQ(line.find(secret), std::string::npos) << line;
  }
};

TEST_F(Uploads, APhotoGoesToTheFilesCollectionAndItsShareAddressToTheWebhook) {
  server.SetAnswer("files", 200,
                   R"({"data":{"id":"9a1","filename_disk":"9a1.jpg","filename_download":"x.jpg","type":"image/jpeg"}})");
  auto uploader = Make(Settings());
  const std::optional<GlimoUploadResult> r = Upload(*uploader);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, GlimoUploadStatus::Uploaded) << r->error;
  // Built from filename_disk, not filename_download, and with the read-only token: the address is
  // handed out, so the upload token must not appear in it.
  const std::string share = server.Address() + "assets/9a1.jpg?access_token=" + kReadOnly;
  EXPECT_EQ(r->shareAddress, share);

  // What reached the server: the Bearer header and the two parts, in order.
  EXPECT_EQ(server.Env("files", "REQUEST_METHOD"), "POST");
  EXPECT_EQ(server.Env("files", "HTTP_AUTHORIZATION"), std::string("Bearer ") + kToken);
  const std::string contentType = server.Env("files", "CONTENT_TYPE");
  const std::size_t at = contentType.find("boundary=");
  ASSERT_NE(at, std::string::npos) << contentType;
  // The header gives the boundary bare, after the 9 characters of "boundary=". In the body each
  // delimiter starts with two more dashes, and the closing one also ends with two.
  const std::string boundary = "--" + contentType.substr(at + 9);
  const std::string body = server.Body("files");
  const std::string folderPart = boundary + "\r\nContent-Disposition: form-data; name=\"folder\"\r\n\r\nf0lder-1\r\n";
  const std::string filePart = boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
                               file.filename().string() + "\"\r\nContent-Type: image/jpeg\r\n\r\n" +
                               std::string(kPhotoBytes, 40) + "\r\n" + boundary + "--\r\n";
  EXPECT_EQ(body, folderPart + filePart) << "the form, byte for byte";

  // The QR code reads back as the share address.
  ASSERT_TRUE(r->qrCode);
  ASSERT_EQ(r->qrCode->Width(), GlimoUploader::kQrCodeSide);
  ASSERT_EQ(r->qrCode->Height(), GlimoUploader::kQrCodeSide);
  const std::vector<Engine::Color32> px = r->qrCode->GpuPixels();
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(px.data());
  // Four bytes per pixel, hence size() * 4. The texture's rows start at the bottom, which the
  // decoder has to be told.
  const std::optional<std::string> read = Platform::Qr::DecodeQrCode(
      {bytes, px.size() * 4}, GlimoUploader::kQrCodeSide, GlimoUploader::kQrCodeSide, Platform::Qr::QrPixelLayout::RGBA,
      {.bottomRowFirst = true});
  EXPECT_EQ(read, share);

  // Upload returns with the upload's own result; the webhook post may still be under way.
  SettleHook(1);
  EXPECT_EQ(server.Count("hook"), 1);
  EXPECT_EQ(server.Env("hook", "CONTENT_TYPE"), "application/json");
  const std::string post = nlohmann::json{{"text", "A new Glimo was captured! \n " + share}}.dump();
  EXPECT_EQ(server.Body("hook"), post);
  ExpectNoSecretReported();
}

TEST_F(Uploads, OnlyATwoHundredAnswerWithAPlainRecordUploads) {
  struct Case {
    int status;
    std::string body;
    GlimoUploadStatus expected;
  };
  const std::string record = R"({"data":{"id":"1","filename_disk":"1.jpg"}})";
  // The status is judged before the body: a good record under 302 or 400 still fails. Under 200,
  // JSON without a usable filename_disk gives NoRecord, while text that is not JSON gives Failed.
  // A name with a path or a query is refused because it would become part of the share address.
  const Case cases[] = {
      {201, record, GlimoUploadStatus::Uploaded},
      {200, R"({"data":null})", GlimoUploadStatus::NoRecord},
      {200, R"({"data":{"id":"1","filename_disk":"../../etc/passwd"}})", GlimoUploadStatus::NoRecord},
      {200, R"({"data":{"id":"1","filename_disk":"a.jpg?x=1"}})", GlimoUploadStatus::NoRecord},
      {200, R"({"data":{"id":"1","filename_disk":""}})", GlimoUploadStatus::NoRecord},
      {200, "not json", GlimoUploadStatus::Failed},
      {400, record, GlimoUploadStatus::Failed},
      {401, record, GlimoUploadStatus::Failed},
      {500, record, GlimoUploadStatus::Failed},
      {302, record, GlimoUploadStatus::Failed},
  };
  auto uploader = Make(Settings());
  int posts = 0;
  for (const Case& c : cases) {
    server.SetAnswer("files", c.status, c.body);
    const std::optional<GlimoUploadResult> r = Upload(*uploader);
    ASSERT_TRUE(r) << c.status << " " << c.body;
    EXPECT_EQ(r->status, c.expected) << c.status << " " << c.body;
    EXPECT_EQ(r->qrCode != nullptr, c.expected == GlimoUploadStatus::Uploaded) << c.status << " " << c.body;
    // The server's count is never reset, so posts is a running total: the 201 row makes it 1, and
    // it must stay 1 through every later row.
    if (c.expected == GlimoUploadStatus::Uploaded) ++posts;
    SettleHook(posts);
    EXPECT_EQ(server.Count("hook"), posts) << "a webhook post only for an upload: " << c.status << " " << c.body;
  }
  ExpectNoSecretReported();
}

TEST_F(Uploads, TheWebhookTextAndWhenNoPostIsMade) {
  // The space, line break and space join the two parts only when there is a text; otherwise the
  // address stands alone.
  EXPECT_EQ(GlimoUploader::SlackText("A new Glimo was captured!", "https://c/a"), "A new Glimo was captured! \n https://c/a");
  EXPECT_EQ(GlimoUploader::SlackText("", "https://c/a"), "https://c/a");
  // The input has a real line break, the expected raw string a backslash and an n. &, < and > stay
  // as they are.
  EXPECT_EQ(GlimoUploader::GlimoPostJson("Hi \"you\" \n https://c/a?x=1&y=<2>"),
            R"({"text":"Hi \"you\" \n https://c/a?x=1&y=<2>"})");

  GlimoUploadSettings noHook = Settings();
  noHook.slackWebhookUrl.clear();
  GlimoUploadSettings off = Settings();
  off.postToSlack = false;
  for (GlimoUploadSettings* s : {&noHook, &off}) {
    auto u = Make(*s);
    u->PostToSlackWebHook("https://cms.example/assets/1.jpg");
    u->PostToSlackWebHook("");
  }
  auto u = Make(Settings());
  // The hook is on and has an address here, so the empty share address alone must stop the post.
  u->PostToSlackWebHook("");
  world.PumpUntil([&] { return http->PendingCount() == 0; }, kRealWaitSeconds);
  EXPECT_EQ(server.Count("hook"), 0);
}

TEST_F(Uploads, SecretsGoOnlyToHttpsOrLoopbackAndNeverIntoAReport) {
  GlimoUploadSettings plain = Settings();
  // Settings() uses plain http as well, but on loopback. Here the host is remote, so the upload
  // must fail rather than send the token unencrypted.
  plain.cmsBaseAddress = "http://cms.example.org/";
  auto u = Make(plain);
  const std::optional<GlimoUploadResult> r = Upload(*u);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, GlimoUploadStatus::Failed);
  EXPECT_EQ(server.Count("files"), 0);

  GlimoUploadSettings hook = Settings();
  // The token is put into the path so that a report quoting this address would be caught by the
  // secret check at the end.
  hook.slackWebhookUrl = "http://hooks.example.org/services/T0/B0/" + std::string(kReadOnly);
  auto h = Make(hook);
  h->PostToSlackWebHook("https://cms.example/assets/1.jpg");
  // An unreachable webhook: the error is logged without the address.
  GlimoUploadSettings dead = Settings();
  dead.slackWebhookUrl = "http://127.0.0.1:1/hook";
  auto d = Make(dead);
  d->PostToSlackWebHook("https://cms.example/assets/1.jpg");
  // The checks on reports.back() need the failed connection to report last, after the two
  // refusals, so the wait covers the third report as well as the pending requests.
  world.PumpUntil([&] { return http->PendingCount() == 0 && reports.size() >= 3; }, kRealWaitSeconds);
  ASSERT_GE(reports.size(), 3u);
  EXPECT_NE(reports.back().find("Glimo posting to Slack failed with error: "), std::string::npos) << reports.back();
  EXPECT_EQ(reports.back().find("127.0.0.1:1/hook"), std::string::npos) << reports.back();
  // Only the secret values are replaced; the address around them stays readable.
  EXPECT_EQ(u->Redact(std::string("x ") + kToken + " https://h/a?access_token=" + kReadOnly), "x *** https://h/a?access_token=***");
  ExpectNoSecretReported();
}

TEST_F(Uploads, TheEmbeddedFilesCollectionAnswersAsTheCmsDoes) {
  const fs::path store = fs::temp_directory_path() / ("mirvel-embedded-cms-" + std::to_string(::getpid()));
  // A failed ASSERT returns before the removal at the end of the test, so a folder left under the
  // same process id is cleared first.
  fs::remove_all(store);
  GlimoUploadSettings s = Settings();
  s.cmsBaseAddress = "https://cms.example.org/";
  s.postToSlack = false;
  // Stands in for the HTTP client, so the uploader's own code runs unchanged while the files land
  // in the store folder.
  auto embedded = std::make_shared<Data::EmbeddedCmsFilesClient>(world, store, s.cmsBaseAddress, kToken, http);
  auto u = Make(s, embedded);
  const std::optional<GlimoUploadResult> r = Upload(*u);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, GlimoUploadStatus::Uploaded) << r->error;
  const std::string prefix = "https://cms.example.org/assets/";
  ASSERT_EQ(r->shareAddress.rfind(prefix, 0), 0u) << r->shareAddress;
  // The disk name is what lies between the prefix and the ? that starts the token's query.
  const std::string disk = r->shareAddress.substr(prefix.size(), r->shareAddress.find('?') - prefix.size());
  // 36 characters for the id and 4 for ".jpg", taken from the uploaded photo.
  EXPECT_EQ(disk.size(), 36u + 4u) << "a new id and the file's extension: " << disk;
  std::ifstream in(store / disk, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string(kPhotoBytes, 40));

  GlimoUploadSettings wrong = s;
  // The embedded client still expects kToken, so the same upload with another token must be
  // refused.
  wrong.accessToken = "another";
  auto refused = Make(wrong, embedded);
  const std::optional<GlimoUploadResult> denied = Upload(*refused);
  ASSERT_TRUE(denied);
  EXPECT_EQ(denied->status, GlimoUploadStatus::Failed);
  fs::remove_all(store);
}

}  // namespace
}  // namespace Mirvel::Screens
