// The CMS source's downloads and file cache against our loopback CMS: joined
// transfers, the image size rule, the cache of every kind, content bundles
// with their use counts, thumbnails, and what a hostile or broken answer may
// leave on disk. Frames run on virtual time while the real client and server
// answer on real threads; every wait is on its condition, with a bound far
// above what a loaded machine needs.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CmsTestServer.h"
#include "data/DecodedAudioClip.h"
#include "data/WebUploadDownloadHandler.h"
#include "engine/Texture2D.h"
#include "engine/World.h"
#include "platform/media/ContentBundle.h"
#include "platform/net/NetServices.h"

namespace Mirvel::Data {
namespace {

namespace fs = std::filesystem;
using Engine::World;
using Mirvel::Testing::CmsFault;
using Mirvel::Testing::CmsTestBundle;
using Mirvel::Testing::CmsTestFile;
using Mirvel::Testing::CmsTestServer;
using Status = UploadDownloadHandlerStatus;

// Real seconds a wait on real sockets may take before the test gives up.
constexpr double kWaitBound = 60.0;

// --- fixtures built here ---

// A pattern up to 512 x 512 pixels; one colour beyond, which keeps the
// server's scaling and encoding of big pictures quick.
std::vector<unsigned char> Pixels(int width, int height) {
  // Four bytes per pixel, with the sizes widened before multiplying so the product is computed in
  // size_t. In the pattern the byte at index 37 is 259 & 255 = 3, so the alpha channel varies
  // along with the colours.
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 200);
  if (width * height <= 512 * 512)
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>((i * 7) & 0xff);
  return pixels;
}

// Write callback for the stb encoders. The context is the std::string being filled, and appending
// lets an encoder deliver its output in several pieces.
void Append(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

// The last argument is the row stride in bytes, here tightly packed rows of width * 4. The
// temporary pixel vector lives until the call ends, which is long enough because the encoder
// writes synchronously. Equal sizes give equal bytes, so tests call this again to get the expected
// file content.
std::string Png(int width, int height) {
  std::string png;
  stbi_write_png_to_func(Append, &png, width, height, 4, Pixels(width, height).data(), width * 4);
  return png;
}

// Large pictures as BMP: encoding them as PNG here would cost seconds.
std::string Bmp(int width, int height) {
  std::string bmp;
  stbi_write_bmp_to_func(Append, &bmp, width, height, 4, Pixels(width, height).data());
  return bmp;
}

// A file that is missing or cannot be opened reads as an empty string, so comparing with non-empty
// content also proves that the file exists.
std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the whole content. The stream closes when the function returns, so the bytes are in the
// file before the handler is asked to read it.
void WriteAll(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A 16-bit PCM WAV file's bytes.
std::string Wav(int channels, int frequency, int frames) {
  // libsndfile writes to a path here, so the bytes take a detour through a temporary file that is
  // removed once it has been read back.
  const fs::path file =
      fs::temp_directory_path() / ("mirvel-cms-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                   "-" + std::to_string(frames) + ".wav");
  SF_INFO info{};
  info.channels = channels;
  info.samplerate = frequency;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* sf = sf_open(file.c_str(), SFM_WRITE, &info);
  // An empty string reports the failure; a caller that depends on the sound should check for it
  // before use.
  if (!sf) return {};
  // The buffer holds interleaved samples while sf_writef_float counts frames: 2 channels and 800
  // frames need 1600 floats but are written as 800.
  std::vector<float> samples(static_cast<std::size_t>(channels) * static_cast<std::size_t>(frames), 0.25f);
  sf_writef_float(sf, samples.data(), frames);
  // Closing completes the file, so it has to come before the bytes are read back.
  sf_close(sf);
  std::string bytes = ReadAll(file);
  fs::remove(file);
  return bytes;
}

// One triangle, two units wide, in a scene named "Model"; the buffer is embedded.
const char* const kGltf =
    R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"name":"Model","nodes":[0]}],)"
    R"("nodes":[{"name":"Tri","mesh":0}],"meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],)"
    R"("buffers":[{"byteLength":36,"uri":"data:application/octet-stream;base64,)"
    R"(AAAAAAAAAAAAAAAAAAAAQAAAAAAAAAAAAAAAAAAAAEAAAAAA"}],)"
    R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36}],)"
    R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[2,2,0]}]})";

// Serialises a bundle with one template node per name. An empty list still gives a well-formed
// document, which is how the tests get a bundle that loads but has nothing to hand out.
std::string Bundle(const std::vector<std::string>& templateNames) {
  Platform::Media::ContentBundleDocument doc;
  doc.name = "Furniture";
  for (const std::string& name : templateNames) {
    Platform::Media::BundleNode node;
    node.name = name;
    doc.templates.push_back(node);
  }
  const auto bytes = doc.Write();
  return {bytes.begin(), bytes.end()};
}

// What one request handed back, in order.
struct Outcome {
  // Results are kept as the shared pointers that were delivered, so a test can compare identity
  // between requests. Holding them also counts as using a bundle, which the low memory test relies
  // on.
  std::vector<std::shared_ptr<AssetDownloadResult>> results;
  std::vector<std::pair<Status, std::string>> failures;
  std::vector<float> progress;
  // Successes and failures count alike, so a wait on this ends with either answer and the test
  // then checks which one came.
  std::size_t Count() const { return results.size() + failures.size(); }
  // Uses at() because ExpectDeliveredOnce does not stop a test: with no result this throws, and
  // the test fails there instead of reading past an empty vector.
  const AssetDownloadResult& Result() const { return *results.at(0); }
};

// Gives each test its own loopback server, world and handler. Requests are started through the
// helpers, the world is pumped until the recorded Outcome has an answer, and then the server's
// request log and the data folder are inspected. The handler is declared last and is reset in
// TearDown before the world and the server go.
class CmsDownloadTest : public ::testing::Test {
 protected:
  CmsTestServer server;  // first: stopped last, after the world let go of its requests
  World world;
  World::Scope scope{world};
  std::unique_ptr<WebUploadDownloadHandler> handler;

  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a server
    // that did not start.
    ASSERT_TRUE(server.IsRunning());
    handler = MakeHandler(server.BaseAddress());
  }
  void TearDown() override {
    // The handler goes first, so the token count is read after it can start no further requests.
    handler.reset();
    EXPECT_EQ(server.TokenFailures(), 0) << "every request carries the token as its route asks";
  }

  // The cache lives in the world's data folder, so handlers made here for one test share their
  // files while each keeps its own loaded bundles. Tests use this to change the platform or the
  // image bound, or to start with nothing loaded.
  std::unique_ptr<WebUploadDownloadHandler> MakeHandler(const std::string& base,
                                                        BundlePlatform platform = BundlePlatform::Android,
                                                        int maxImageSide = CmsSettings::kDefaultMaxImageSide) {
    CmsSettings settings;
    settings.cmsBaseAddress = base;
    settings.accessToken = CmsTestServer::kToken;
    settings.projectName = "Project";
    settings.dataFolder = world.DataFolder();
    settings.platform = platform;
    settings.maxImageSide = maxImageSide;
    return std::make_unique<WebUploadDownloadHandler>(settings, Platform::Net::NetServices::Of(world).Http());
  }

  fs::path Data(const std::string& name) const { return world.DataFolder() / name; }

  // Fills in the three callbacks and returns the record they write to. Each callback shares
  // ownership of the record, so one that arrives after the test has let go of its pointer still
  // writes to live memory.
  static std::shared_ptr<Outcome> Recorder(OnAssetCompleted& done, OnHandlerFailed& failed,
                                           OnHandlerProgress& progress) {
    auto out = std::make_shared<Outcome>();
    done = [out](std::shared_ptr<AssetDownloadResult> r) { out->results.push_back(std::move(r)); };
    // Copies the message out, since the error is only lent to the callback by reference.
    failed = [out](Status s, const UploadDownloadError& e) { out->failures.emplace_back(s, e.message); };
    progress = [out](float p) { out->progress.push_back(p); };
    return out;
  }
  // Starts a request without waiting, which lets a test join several of them or look at the state
  // before any answer. Without a handler argument the fixture's own is used.
  std::shared_ptr<Outcome> Start(AssetKind kind, const std::string& id, WebUploadDownloadHandler* h = nullptr) {
    OnAssetCompleted done;
    OnHandlerFailed failed;
    OnHandlerProgress progress;
    auto out = Recorder(done, failed, progress);
    (h ? h : handler.get())->DownloadAsset(kind, id, done, failed, progress);
    return out;
  }
  std::shared_ptr<Outcome> StartThumbnail(AssetKind kind, const std::string& id) {
    OnAssetCompleted done;
    OnHandlerFailed failed;
    OnHandlerProgress progress;
    auto out = Recorder(done, failed, progress);
    handler->DownloadThumbnail(kind, id, done, failed, progress);
    return out;
  }
  // Returns false when the bound passes first, so callers assert on it wherever the following
  // lines need the condition to hold.
  bool Pump(const std::function<bool()>& pred) { return world.PumpUntil(pred, kWaitBound); }
  // Waits for the first answer only. Tests that must rule out a second callback step some more
  // frames before they check the counts.
  std::shared_ptr<Outcome> Download(AssetKind kind, const std::string& id) {
    auto out = Start(kind, id);
    EXPECT_TRUE(Pump([&] { return out->Count() > 0; })) << "no answer for " << id;
    return out;
  }
  // Stays empty if no answer comes within the bound, and an empty optional equals no AssetPresence
  // value, so the caller's comparison fails by itself.
  std::optional<AssetPresence> Presence(const std::string& id) {
    std::optional<AssetPresence> answer;
    handler->IsAssetOnDevice(id, [&](AssetPresence p) { answer = p; });
    Pump([&] { return answer.has_value(); });
    return answer;
  }

  // The sizes are what the info row claims and need not match the picture in content. Tests use
  // that gap to tell sizes taken from the row from sizes taken from the decoded image.
  void AddImage(const std::string& id, int infoWidth, int infoHeight, std::string content) {
    server.AddFile(CmsTestFile{id, id + ".png", id + ".png", "image/png", "", "2026-01-01T00:00:00.000Z", infoWidth,
                               infoHeight, false, std::move(content)});
  }
  // The size fields are 0 because these rows are not pictures. The modified time matters for
  // bundles, whose cached copy is checked against it.
  void AddFile(const std::string& id, const std::string& disk, const std::string& type, std::string content,
               const std::string& modified = "2026-01-01T00:00:00.000Z", bool transparent = false) {
    server.AddFile(CmsTestFile{id, disk, disk, type, "", modified, 0, 0, transparent, std::move(content)});
  }
  // The item "item1" whose Android file is "bundleA" and iOS file "bundleI".
  void AddBundleItem(const std::string& androidContent, const std::string& modified = "2026-02-03T04:05:06.000Z") {
    // The iOS file has a fixed template name, so seeing "IosOnly" proves which of the two files
    // was loaded.
    server.AddBundle(CmsTestBundle{"item1", "Furniture", "Bundles/Furniture", "bundleI", "bundleA", "a@b.c"});
    AddFile("bundleA", "bundleA.bundle", "application/octet-stream", androidContent, modified);
    AddFile("bundleI", "bundleI.bundle", "application/octet-stream", Bundle({"IosOnly"}), modified);
  }
  std::string AssetQuery(const std::string& id, const std::string& key) {
    for (const auto& r : server.Requests())
      if (r.method == "GET" && r.path == "/assets/" + id)
        if (auto it = r.query.find(key); it != r.query.end()) return it->second;
    return "<none>";
  }
  // Deletes the file row on the server, so a stalled content request answers 404 once released.
  void DeleteOnServer(const std::string& id) {
    // Uses a client of its own, so the deletion does not pass through the handler under test. The
    // assertions are fatal only to this helper, and the calling test goes on after a failure here.
    httplib::Client client("127.0.0.1", server.Port());
    auto res = client.Delete("/files/" + id, {{"Authorization", std::string("Bearer ") + CmsTestServer::kToken}});
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 204);
  }
  // Looks at the top level of the data folder for names with the markers of unfinished writes.
  std::vector<std::string> LeftoverTemporaryFiles() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(world.DataFolder())) {
      const std::string name = e.path().filename().string();
      if (name.find(".part") != std::string::npos || name.find(".tmp-") != std::string::npos) names.push_back(name);
    }
    return names;
  }
};

// Exactly one result and no failure so far. A duplicate that would come in a later frame shows
// only if the test has stepped those frames first.
void ExpectDeliveredOnce(const Outcome& out) {
  EXPECT_EQ(out.results.size(), 1u);
  EXPECT_TRUE(out.failures.empty()) << (out.failures.empty() ? "" : out.failures[0].second);
}

// --- joined transfers ---

TEST_F(CmsDownloadTest, ThreeJoinedImageRequestsMakeOneTransferAndEachGetsProgressOneAndTheSameTexture) {
  AddImage("img1", 64, 32, Png(64, 32));
  // Holding back the content answer keeps the transfer open long enough for the other requests to
  // join it.
  server.SetFault("GET", "/assets/img1", CmsFault::Stall, 0, 1);
  auto a = Start(AssetKind::Texture, "img1");
  auto b = Start(AssetKind::Sprite, "img1");
  auto c = Start(AssetKind::Texture, "img1");
  // Both halves are needed. If the answer were released before all three had registered, a late
  // request could find the finished cache file and the test would no longer be about joining.
  ASSERT_TRUE(Pump([&] { return handler->GetNumOfCallbacks("img1") == 3 && server.StalledCount() == 1; }))
      << "all three joined the stalled transfer";
  // These frames run while the answer is held back, so that progress can be reported before the
  // final 1.
  world.StepFrames(2);
  server.ReleaseStalled();
  ASSERT_TRUE(Pump([&] { return a->Count() + b->Count() + c->Count() == 3; }));

  EXPECT_EQ(server.Count("GET", "/assets/img1"), 1u);
  EXPECT_EQ(server.Count("GET", "/files/img1"), 1u) << "one info request for the joined group";
  for (const auto& out : {a, b, c}) {
    ExpectDeliveredOnce(*out);
    ASSERT_FALSE(out->progress.empty());
    EXPECT_GE(out->progress.size(), 2u) << "progress while it ran, then 1";
    EXPECT_FLOAT_EQ(out->progress.back(), 1.0f);
    EXPECT_TRUE(std::is_sorted(out->progress.begin(), out->progress.end()));
    EXPECT_GE(out->progress.front(), 0.0f);
    // Pointer equality: the texture and sprite requests share the very same result, not equal
    // copies.
    EXPECT_EQ(out->results[0], a->results[0]) << "one result object for every joined request";
  }
  const AssetDownloadResult& r = a->Result();
  ASSERT_TRUE(r.texture);
  EXPECT_EQ(r.texture->Width(), 64);
  EXPECT_EQ(r.texture->Height(), 32);
  EXPECT_EQ(r.texture->name, "img1");
  EXPECT_EQ(r.address, "img1");
  EXPECT_TRUE(r.isFromWebCMS);
  EXPECT_FALSE(r.sprite) << "the sprite request gets the texture only";
  EXPECT_EQ(handler->GetNumOfCallbacks("img1"), 0) << "the entry is gone after delivery";
  // The whole text is compared, so key order and spacing are part of what is checked. The name
  // stored is the asset id and not the "img1.png" of the server's row.
  EXPECT_EQ(ReadAll(Data("img1.texture.metadata")), R"({"width":64,"height":32,"format":0,"originalFilename":"img1"})");
  EXPECT_EQ(ReadAll(Data("img1.texture")), Png(64, 32)) << "the image is cached as served";
}

TEST_F(CmsDownloadTest, AFailedJoinedTransferFailsEveryRequestOnceAndCachesNothing) {
  AddImage("img2", 16, 16, Png(16, 16));
  server.SetFault("GET", "/assets/img2", CmsFault::Stall, 0, 1);
  auto a = Start(AssetKind::Texture, "img2");
  auto b = Start(AssetKind::Texture, "img2");
  auto c = Start(AssetKind::Sprite, "img2");
  ASSERT_TRUE(Pump([&] { return handler->GetNumOfCallbacks("img2") == 3 && server.StalledCount() == 1; }));
  // The info request has already succeeded by now, so deleting the row makes the content request
  // fail, and not the lookup before it.
  DeleteOnServer("img2");  // the stalled answer becomes a 404
  server.ReleaseStalled();
  ASSERT_TRUE(Pump([&] { return a->Count() + b->Count() + c->Count() == 3; }));
  // Extra frames give a second, wrong callback the chance to show up before the counts are
  // checked.
  world.StepFrames(3);
  for (const auto& out : {a, b, c}) {
    EXPECT_TRUE(out->results.empty());
    ASSERT_EQ(out->failures.size(), 1u);
    EXPECT_EQ(out->failures[0].first, Status::GenericError);
    EXPECT_NE(out->failures[0].second.find("404"), std::string::npos) << out->failures[0].second;
    // Image requests carry the token in their query, so an error text that quoted the full address
    // would expose it.
    EXPECT_EQ(out->failures[0].second.find(CmsTestServer::kToken), std::string::npos);
    if (!out->progress.empty()) EXPECT_LT(out->progress.back(), 1.0f) << "no final 1 before a failure";
  }
  EXPECT_EQ(server.Count("GET", "/assets/img2"), 1u);
  EXPECT_FALSE(fs::exists(Data("img2.texture")));
  EXPECT_EQ(handler->GetNumOfCallbacks("img2"), 0);
}

// --- images ---

TEST_F(CmsDownloadTest, ImagesAreAskedForAtMost2048PixelsASideKeepingTheAspectInSinglePrecision) {
  struct Case {
    int width, height;
    const char* wantWidth;
    const char* wantHeight;
  };
  // The longer side is brought to 2048 and the other is scaled and cut down to a whole number:
  // 1000 * 2048 / 3000 = 682.67 gives 682, and 10 * 2048 / 2049 = 9.995 gives 9. A picture within
  // the bound keeps its size, so 640 x 480 is asked for unchanged.
  const Case cases[] = {
      {4096, 3072, "2048", "1536"}, {3000, 1000, "2048", "682"}, {1000, 3000, "682", "2048"},
      {2048, 2048, "2048", "2048"}, {640, 480, "640", "480"},    {2049, 10, "2048", "9"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string id = "size" + std::to_string(n++);
    // The stored picture is 8 x 8 whatever the row says, so the sizes in the query can only come
    // from the info row.
    AddImage(id, c.width, c.height, Png(8, 8));
    auto out = Download(AssetKind::Texture, id);
    ExpectDeliveredOnce(*out);
    EXPECT_EQ(AssetQuery(id, "width"), c.wantWidth) << c.width << "x" << c.height;
    EXPECT_EQ(AssetQuery(id, "height"), c.wantHeight) << c.width << "x" << c.height;
    EXPECT_EQ(AssetQuery(id, "fit"), "cover");
    EXPECT_EQ(AssetQuery(id, "quality"), "100");
    EXPECT_EQ(AssetQuery(id, "access_token"), CmsTestServer::kToken);
  }
}

// The bound is a setting, so a small picture shows what a 4096 x 3072 one
// would against 2048 (the table above checks that arithmetic).
TEST_F(CmsDownloadTest, AnImageLargerThanTheBoundArrivesScaledByTheServerToFitIt) {
  // Replaces the fixture's handler. With a bound of 64, the 128 x 96 picture is halved to 64 x 48.
  handler = MakeHandler(server.BaseAddress(), BundlePlatform::Android, /*maxImageSide=*/64);
  AddImage("big", 128, 96, Bmp(128, 96));
  auto out = Download(AssetKind::Texture, "big");
  ExpectDeliveredOnce(*out);
  EXPECT_EQ(AssetQuery("big", "width"), "64");
  EXPECT_EQ(AssetQuery("big", "height"), "48");
  ASSERT_TRUE(out->Result().texture);
  EXPECT_EQ(out->Result().texture->Width(), 64);
  EXPECT_EQ(out->Result().texture->Height(), 48);

  // A server that sends more than the bound anyway is refused.
  AddImage("stubborn", 0, 0, Png(65, 8));
  // The row has no size, so no scaling is asked for and the picture arrives as stored, 65 pixels
  // wide and one over the bound.
  auto refused = Download(AssetKind::Texture, "stubborn");
  ASSERT_EQ(refused->failures.size(), 1u);
  EXPECT_EQ(refused->failures[0].first, Status::DataProcessingError);
}

TEST_F(CmsDownloadTest, AnImageRowWithoutASizeIsFetchedWithoutATransform) {
  struct Case {
    int width, height;
  };
  // One missing side is enough to drop the whole transform, since without both there is no aspect
  // ratio to keep.
  const Case cases[] = {{0, 0}, {0, 480}, {640, 0}};  // 0: the server says null
  int n = 0;
  for (const Case& c : cases) {
    const std::string id = "nosize" + std::to_string(n++);
    AddImage(id, c.width, c.height, Png(12, 6));
    auto out = Download(AssetKind::Texture, id);
    ExpectDeliveredOnce(*out);
    // All four keys have to be absent together, so a lone fit or quality left in the query would
    // be caught.
    for (const char* key : {"width", "height", "fit", "quality"})
      EXPECT_EQ(AssetQuery(id, key), "<none>") << c.width << "x" << c.height << ": " << key;
    ASSERT_TRUE(out->Result().texture);
    EXPECT_EQ(out->Result().texture->Width(), 12);
  }
}

TEST_F(CmsDownloadTest, ACachedImageIsDecodedWithoutAnyRequest) {
  AddImage("img3", 20, 10, Png(20, 10));
  ExpectDeliveredOnce(*Download(AssetKind::Texture, "img3"));
  // Clearing the log after the first download makes the empty check below speak for the second
  // request alone.
  server.ClearRequests();
  // Asking for a sprite after a texture shows that both kinds read the same cached file.
  auto again = Download(AssetKind::Sprite, "img3");
  ExpectDeliveredOnce(*again);
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_TRUE(again->progress.empty()) << "a cache hit reports no progress";
  ASSERT_TRUE(again->Result().texture);
  EXPECT_EQ(again->Result().texture->Width(), 20);
  EXPECT_EQ(Presence("img3"), AssetPresence::OnDevice);
}

TEST_F(CmsDownloadTest, AnImageThatDecodesTooLargeFailsButStaysCachedAndTheNextRequestUsesIt) {
  AddImage("wide", 0, 0, Png(2050, 4));  // no size in the info: the server sends it as stored
  // 2050 is just over the default bound of 2048, and with no size in the row nothing asks the
  // server to scale it.
  auto first = Download(AssetKind::Texture, "wide");
  ASSERT_EQ(first->failures.size(), 1u);
  EXPECT_EQ(first->failures[0],
            std::make_pair(Status::DataProcessingError, std::string("Image processing error (e.g. too large)")));
  // The file is written although the request fails, and the sidecar records the size found by
  // decoding, as the row had none to give.
  EXPECT_TRUE(fs::exists(Data("wide.texture")));
  EXPECT_EQ(ReadAll(Data("wide.texture.metadata")),
            R"({"width":2050,"height":4,"format":0,"originalFilename":"wide"})");

  server.ClearRequests();
  auto second = Download(AssetKind::Texture, "wide");
  // The bound refuses the fresh download but is not applied to the cached file, so the same
  // picture now arrives at its full width of 2050.
  ExpectDeliveredOnce(*second);
  EXPECT_TRUE(server.Requests().empty());
  ASSERT_TRUE(second->Result().texture);
  EXPECT_EQ(second->Result().texture->Width(), 2050);
}

TEST_F(CmsDownloadTest, ADamagedCachedImageFailsAndIsDeletedSoTheNextRequestFetchesIt) {
  AddImage("img4", 8, 8, Png(8, 8));
  ExpectDeliveredOnce(*Download(AssetKind::Texture, "img4"));
  // The sidecar stays in place, so the cache still looks complete and the damage is found only
  // when the image is decoded.
  WriteAll(Data("img4.texture"), "not an image");
  auto damaged = Download(AssetKind::Texture, "img4");
  ASSERT_EQ(damaged->failures.size(), 1u);
  EXPECT_EQ(damaged->failures[0],
            std::make_pair(Status::DataProcessingError,
                           std::string("Could not load image asset (too large or invalid format)")));
  EXPECT_FALSE(fs::exists(Data("img4.texture")));
  ExpectDeliveredOnce(*Download(AssetKind::Texture, "img4"));
  // One fetch to fill the cache and one after the deletion; the failing request in between did not
  // go to the server for the picture.
  EXPECT_EQ(server.Count("GET", "/assets/img4"), 2u);
}

// The decoded pixels are kept beside the image; a later load takes them
// instead of decoding, and pixels that are cut off, damaged or made from
// another file are passed over: the image is decoded again and they are
// written anew.
TEST_F(CmsDownloadTest, ACachedImageKeepsItsDecodedPixelsAndDecodesAgainWhenThoseAreUnusable) {
  AddImage("img6", 24, 12, Png(24, 12));
  auto first = Download(AssetKind::Texture, "img6");
  ExpectDeliveredOnce(*first);
  ASSERT_TRUE(first->Result().texture);
  const std::vector<Engine::Color32> decoded = first->Result().texture->GpuPixels();
  const fs::path pixels = Data("img6.texture.pixels");
  const std::string kept = ReadAll(pixels);
  // A header of 28 bytes followed by four bytes per pixel: 28 + 24 * 12 * 4 = 1180.
  ASSERT_EQ(kept.size(), 28u + 24u * 12u * 4u);
  EXPECT_EQ(kept.substr(0, 4), "MVPX");

  // Loads the image once more and hands back its texture. Whether the pixels or the image were
  // read cannot be seen here, so the callers tell by comparing colours and the pixel file.
  auto fromPixels = [&] {
    auto again = Download(AssetKind::Texture, "img6");
    ExpectDeliveredOnce(*again);
    EXPECT_TRUE(again->failures.empty());
    return again->Result().texture;
  };
  server.ClearRequests();
  const auto cached = fromPixels();
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->Width(), 24);
  EXPECT_EQ(cached->name, "img6");
  EXPECT_EQ(cached->GpuPixels(), decoded);
  EXPECT_EQ(cached->MipmapCount(), first->Result().texture->MipmapCount());
  // Pixels changed in place are what the next load shows: it reads them, not the image.
  std::string marked = kept;
  // Index 28 is the first byte after the header, the red of the first pixel. Flipping some of its
  // bits keeps the length and the header valid, so nothing marks the file as unusable.
  marked[28] = static_cast<char>(marked[28] ^ 0x55);
  WriteAll(pixels, marked);
  const auto fromMarked = fromPixels();
  ASSERT_TRUE(fromMarked);
  EXPECT_EQ(fromMarked->GpuPixels()[0].r, static_cast<std::uint8_t>(decoded[0].r ^ 0x55));
  // Puts the good bytes back, so the cases below each start from the unmarked content.
  WriteAll(pixels, kept);

  std::string otherSource = kept;
  otherSource[20] ^= 1;  // the size of the file they came from
  // In order: pixel data five bytes short, a file that ends inside the header, a wrong leading
  // tag, and a header naming another source size.
  const std::string damaged[] = {kept.substr(0, kept.size() - 5), kept.substr(0, 10), "MVPY" + kept.substr(4),
                                 otherSource};
  for (const std::string& bytes : damaged) {
    WriteAll(pixels, bytes);
    const auto again = fromPixels();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->GpuPixels(), decoded);
    // An exact match with the first file shows that the rewrite gives the same bytes again, and
    // that the next case does not inherit the damage.
    EXPECT_EQ(ReadAll(pixels), kept) << "written anew from the decode";
  }
  EXPECT_TRUE(server.Requests().empty()) << "all from the cache";

  // An image file the pixels were not made from is decoded; damaged, it
  // goes with its pixels.
  WriteAll(Data("img6.texture"), "not an image");
  // The replacement text differs in length from the picture, so the size recorded with the pixels
  // no longer fits. They are passed over, the decode fails, and both files go.
  auto refused = Download(AssetKind::Texture, "img6");
  ASSERT_EQ(refused->failures.size(), 1u);
  EXPECT_FALSE(fs::exists(Data("img6.texture")));
  EXPECT_FALSE(fs::exists(pixels));
}

// --- audio ---

TEST_F(CmsDownloadTest, AudioIsDecodedAsTheFormatItsMimeTypeNames) {
  struct Case {
    const char* type;
    bool decodes;
  };
  // 800 frames at 8000 per second last 0.1 s, and two channels make 1600 samples in the decoded
  // data.
  const std::string wav = Wav(2, 8000, 800);
  ASSERT_FALSE(wav.empty());
  // The bytes are the same WAV in each row and only the type differs, so a decoder that looked at
  // the content or the ".wav" name would wrongly accept the last two.
  const Case cases[] = {{"audio/wav", true}, {"audio/mpeg", false}, {"", false}};
  int n = 0;
  for (const Case& c : cases) {
    const std::string id = "aud" + std::to_string(n++);
    AddFile(id, id + ".wav", c.type, wav);
    auto out = Download(AssetKind::AudioClip, id);
    if (!c.decodes) {
      ASSERT_EQ(out->failures.size(), 1u) << c.type;
      // A wrong type and a missing type end in the same generic error; the message does not say
      // that decoding was the cause.
      EXPECT_EQ(out->failures[0], std::make_pair(Status::GenericError, std::string("Could not download audio clip")));
      continue;
    }
    ExpectDeliveredOnce(*out);
    auto clip = std::dynamic_pointer_cast<DecodedAudioClip>(out->Result().audioClip);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->name, id);
    EXPECT_EQ(clip->channels, 2);
    EXPECT_EQ(clip->frequency, 8000);
    EXPECT_EQ(clip->samples, 800);
    EXPECT_DOUBLE_EQ(clip->lengthSeconds, 0.1);
    // The data size counts single samples over both channels, whereas the samples field above
    // counts frames.
    EXPECT_EQ(clip->data.size(), 1600u);
    EXPECT_EQ(ReadAll(Data(id + ".audio.metadata")),
              R"({"channels":2,"samples":800,"frequency":8000,"originalFilename":")" + id + R"("})");
  }
}

TEST_F(CmsDownloadTest, ACachedWavIsDecodedAsWavWithoutAnyRequest) {
  AddFile("wav1", "wav1.wav", "audio/wav", Wav(1, 22050, 441));
  ExpectDeliveredOnce(*Download(AssetKind::AudioClip, "wav1"));
  server.ClearRequests();
  // No request is made, so the MIME type cannot be asked for again and the format has to come from
  // what is already held locally.
  auto cached = Download(AssetKind::AudioClip, "wav1");
  ExpectDeliveredOnce(*cached);
  EXPECT_TRUE(server.Requests().empty());
  auto clip = std::dynamic_pointer_cast<DecodedAudioClip>(cached->Result().audioClip);
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->samples, 441);
  EXPECT_EQ(clip->frequency, 22050);
  EXPECT_EQ(Presence("wav1"), AssetPresence::OnDevice);
}

// --- videos and what names a server may choose ---

TEST_F(CmsDownloadTest, AVideoPathIsAFileUriAfterADownloadAndAPlainPathFromTheCache) {
  // The content is no real video. That is enough because the handler stores the file and returns
  // its path without decoding it.
  AddFile("vid1", "vid1.mp4", "video/mp4", "video bytes", "2026-01-01T00:00:00.000Z", /*transparent=*/true);
  EXPECT_EQ(Presence("vid1"), AssetPresence::NotOnDevice);
  auto fresh = Download(AssetKind::VideoClip, "vid1");
  ExpectDeliveredOnce(*fresh);
  const fs::path local = Data("vid1.mp4");
  EXPECT_EQ(fresh->Result().videoPath, "file://" + fs::absolute(local).string());
  EXPECT_TRUE(fresh->Result().isTransparentVideo);
  EXPECT_EQ(ReadAll(local), "video bytes");
  EXPECT_EQ(Presence("vid1"), AssetPresence::OnDevice);

  auto cached = Download(AssetKind::VideoClip, "vid1");
  ExpectDeliveredOnce(*cached);
  EXPECT_EQ(cached->Result().videoPath, local.string());
  EXPECT_EQ(server.Count("GET", "/assets/vid1"), 1u);
}

TEST_F(CmsDownloadTest, AStorageNameFromTheServerNeverPlacesAFileOutsideTheDataFolderOrOverOurFiles) {
  struct Case {
    const char* disk;
    const char* local;  // what the video is stored as; "<id>" stands for the id
  };
  // Names with separators, a leading dot or a control character are replaced by the id plus the
  // extension. A name that matches one of our own files loses the extension too, and ".." has none
  // to keep. An ordinary name is used unchanged, including the case of its extension.
  const Case cases[] = {
      {"../../x.mp4", "<id>.mp4"},         {"..\\..\\y.mp4", "<id>.mp4"},
      {"/tmp/abs.mp4", "<id>.mp4"},        {"..", "<id>"},
      {".hidden.mp4", "<id>.mp4"},         {"varevedodosDatabase.json", "<id>"},
      {"other_thumbnail.texture", "<id>"}, {"plain-name.MP4", "plain-name.MP4"},
      {"line\nbreak.mp4", "<id>.mp4"},    {"bell\x07.mp4", "<id>.mp4"},
  };
  // Resolving links and dots on both sides makes the parent comparison below about real locations
  // rather than spelling.
  const fs::path root = fs::weakly_canonical(world.DataFolder());
  int n = 0;
  for (const Case& c : cases) {
    const std::string id = "hostile" + std::to_string(n++);
    // The payload contains the id, so a row that overwrote the file of another row would be
    // noticed.
    AddFile(id, c.disk, "video/mp4", "payload " + id);
    auto out = Download(AssetKind::VideoClip, id);
    ExpectDeliveredOnce(*out);
    std::string local = c.local;
    if (auto at = local.find("<id>"); at != std::string::npos) local.replace(at, 4, id);
    EXPECT_EQ(ReadAll(Data(local)), "payload " + id) << c.disk;
    ASSERT_TRUE(out->Result().videoPath);
    const fs::path got = fs::weakly_canonical(out->Result().videoPath->substr(std::string("file://").size()));
    EXPECT_EQ(got.parent_path(), root) << c.disk;
  }
  // From the data folder, "../../x.mp4" would land two levels up, which is the place checked here.
  EXPECT_FALSE(fs::exists(root.parent_path().parent_path() / "x.mp4"));
  EXPECT_FALSE(fs::exists("/tmp/abs.mp4"));
  EXPECT_FALSE(fs::exists(Data("varevedodosDatabase.json")));
}

TEST_F(CmsDownloadTest, ATruncatedTransferLeavesNoCacheFile) {
  AddFile("vid2", "vid2.mp4", "video/mp4", std::string(4000, 'v'));
  AddImage("img5", 8, 8, Png(8, 8));
  // One truncated answer is set for each of the two assets. The video stands for files stored as
  // they come and the image for those that are decoded as well.
  server.SetFault("GET", "/assets/vid2", CmsFault::Truncate, 0, 1);
  server.SetFault("GET", "/assets/img5", CmsFault::Truncate, 0, 1);
  for (const auto& [kind, id] : {std::pair{AssetKind::VideoClip, "vid2"}, std::pair{AssetKind::Texture, "img5"}}) {
    auto out = Download(kind, id);
    ASSERT_EQ(out->failures.size(), 1u) << id;
    EXPECT_EQ(out->failures[0].first, Status::GenericError);
  }
  // Lets the clean-up after the failures finish before the folder is inspected.
  world.StepFrames(2);
  EXPECT_FALSE(fs::exists(Data("vid2.mp4")));
  EXPECT_FALSE(fs::exists(Data("img5.texture")));
  EXPECT_FALSE(fs::exists(Data("img5.texture.metadata")));
  // A partly written file would have to carry one of the temporary markers, so an empty list shows
  // that it was removed and not just left unrenamed.
  EXPECT_EQ(LeftoverTemporaryFiles(), std::vector<std::string>{});
  EXPECT_EQ(Presence("vid2"), AssetPresence::NotOnDevice);
  // The failure leaves nothing that blocks a retry, which brings the full 4000 bytes.
  ExpectDeliveredOnce(*Download(AssetKind::VideoClip, "vid2"));
  EXPECT_EQ(ReadAll(Data("vid2.mp4")).size(), 4000u);
}

// --- glTF models ---

TEST_F(CmsDownloadTest, TwoJoinedGltfRequestsGetOneCompletionEachWithTheBuiltModel) {
  AddFile("model1", "model1.gltf", "model/gltf+json", kGltf);
  server.SetFault("GET", "/assets/model1", CmsFault::Stall, 0, 1);
  auto a = Start(AssetKind::GltfModel, "model1");
  auto b = Start(AssetKind::GltfModel, "model1");
  // Waiting for both registrations before the release makes sure the second request joins the
  // running transfer instead of reading the finished file.
  ASSERT_TRUE(Pump([&] { return handler->GetNumOfCallbacks("model1") == 2 && server.StalledCount() == 1; }));
  server.ReleaseStalled();
  ASSERT_TRUE(Pump([&] { return a->Count() + b->Count() == 2; }));
  // Building a model takes frames of its own, so a double completion could come late; these steps
  // bring it out before the counts.
  world.StepFrames(5);
  ExpectDeliveredOnce(*a);
  ExpectDeliveredOnce(*b);
  EXPECT_EQ(server.Count("GET", "/assets/model1"), 1u);
  EXPECT_EQ(a->results[0], b->results[0]);
  Engine::Node* model = a->Result().loadedObject.Get();
  ASSERT_NE(model, nullptr);
  EXPECT_TRUE(a->Result().isGltfModel);
  EXPECT_EQ(model->Name(), "Model") << "the wrapper is named after the model's root";
  ASSERT_EQ(model->ChildCount(), 1u);
  EXPECT_EQ(model->Child(0)->Name(), "Model");
  // The triangle spans two units, so fitting it into one gives a scale of 1 / 2 = 0.5. It sits on
  // the child, which leaves the wrapper free for the user's own placement.
  EXPECT_FLOAT_EQ(model->Child(0)->LocalScale().x, 0.5f) << "scaled to one unit, and the pose kept under the wrapper";

  server.ClearRequests();
  auto cached = Download(AssetKind::GltfModel, "model1");
  ExpectDeliveredOnce(*cached);
  EXPECT_EQ(server.Count("GET", "/assets/model1"), 0u);
  ASSERT_TRUE(cached->Result().loadedObject);
  // Joined requests share one model, but a later request parses the cached file and gets its own,
  // so changing one does not affect the other.
  EXPECT_NE(cached->Result().loadedObject.Get(), model) << "a new model from the cached file";
}

TEST_F(CmsDownloadTest, CreateModelFromBytesStepsOncePerFrameAndReportsFailure) {
  // The function is static and works from bytes alone, so this test starts no transfer. It relies
  // on the world being current and stepped.
  std::vector<float> progress;
  std::optional<bool> ok;
  Engine::Node* node = nullptr;
  WebUploadDownloadHandler::CreateModelFromBytes(
      std::vector<std::uint8_t>(kGltf, kGltf + std::char_traits<char>::length(kGltf)),
      [&](bool success, Engine::Node* n) {
        ok = success;
        node = n;
      },
      [&](float p) { progress.push_back(p); });
  EXPECT_FALSE(ok.has_value()) << "never inside the call";
  // The loop is bounded in frames, not in real time, because no socket is involved. A build that
  // did not finish in 100 steps would leave ok empty and fail the next check.
  for (int i = 0; i < 100 && !ok; ++i) world.Step(1.0 / 60);
  ASSERT_EQ(ok, std::optional<bool>(true));
  ASSERT_NE(node, nullptr);
  ASSERT_FALSE(progress.empty());
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  // Progress runs up to 100 here, while download progress ends at 1.
  EXPECT_FLOAT_EQ(progress.back(), 100.0f);

  std::optional<bool> bad;
  // Starts as a non-null value that is not dereferenced, so the final null proves that the
  // callback really passed one.
  Engine::Node* badNode = reinterpret_cast<Engine::Node*>(1);
  WebUploadDownloadHandler::CreateModelFromBytes({'n', 'o', 'p', 'e'}, [&](bool success, Engine::Node* n) {
    bad = success;
    badNode = n;
  });
  for (int i = 0; i < 100 && !bad; ++i) world.Step(1.0 / 60);
  EXPECT_EQ(bad, std::optional<bool>(false));
  EXPECT_EQ(badNode, nullptr);
}

// --- content bundles ---

TEST_F(CmsDownloadTest, ABundleRequestedTwiceGivesTheSameTemplateWithoutReadingTheFileAgain) {
  AddBundleItem(Bundle({"Chair", "Table"}));
  EXPECT_EQ(Presence("item1"), AssetPresence::NotOnDevice);
  auto first = Download(AssetKind::SceneObject, "item1");
  ExpectDeliveredOnce(*first);
  EXPECT_EQ(first->Result().address, "bundleA") << "the address becomes the platform's bundle file";
  Engine::Node* chair = first->Result().loadedObject.Get();
  ASSERT_NE(chair, nullptr);
  EXPECT_EQ(chair->Name(), "Chair");
  // Each delivered template counts as one use; the second request below raises the same node to 2.
  EXPECT_EQ(handler->RefCount(chair), 1);
  // The sidecar holds the server's modified time as it was sent, and a later source compares it
  // with the current one to decide whether the file may still be used.
  EXPECT_EQ(ReadAll(Data("bundleA.bundle.metadata")), "2026-02-03T04:05:06.000Z");
  EXPECT_EQ(Presence("item1"), AssetPresence::OnDevice);

  fs::remove(Data("bundleA.bundle"));  // a read would fail now, and a download would show
  auto second = Download(AssetKind::SceneObject, "item1");
  ExpectDeliveredOnce(*second);
  EXPECT_EQ(second->Result().loadedObject.Get(), chair);
  EXPECT_EQ(handler->RefCount(chair), 2);
  // Both files are checked: one download of the Android bundle, and none of the iOS one that
  // belongs to the same item.
  EXPECT_EQ(server.Count("GET", "/assets/bundleA"), 1u);
  EXPECT_EQ(server.Count("GET", "/assets/bundleI"), 0u);
}

TEST_F(CmsDownloadTest, ACachedBundleIsUsedOnlyWhileItsSidecarTimeEqualsTheServersTime) {
  struct Case {
    const char* name;
    std::optional<std::string> sidecar;  // none: no sidecar file
    std::string serverTime;
    bool downloads;
  };
  // Times are compared as moments, so with and without ".000" are equal. Two unreadable times also
  // count as equal and keep the cached file, whereas a missing sidecar forces a download.
  const Case cases[] = {
      {"same text", "2026-02-03T04:05:06.000Z", "2026-02-03T04:05:06.000Z", false},
      {"same moment, other form", "2026-02-03T04:05:06Z", "2026-02-03T04:05:06.000Z", false},
      {"two unreadable times", "garbage", "", false},
      {"older sidecar", "2025-12-31T00:00:00.000Z", "2026-02-03T04:05:06.000Z", true},
      {"no sidecar", std::nullopt, "2026-02-03T04:05:06.000Z", true},
  };
  for (const Case& c : cases) {
    CmsTestServer cms;  // a fresh server and source per case: nothing loaded yet
    cms.AddBundle(CmsTestBundle{"item1", "Furniture", "Bundles/Furniture", "", "bundleA", ""});
    cms.AddFile(CmsTestFile{"bundleA", "bundleA.bundle", "bundleA.bundle", "application/octet-stream", "", c.serverTime,
                            0, 0, false, Bundle({"New"})});
    auto source = MakeHandler(cms.BaseAddress());
    // The data folder is shared by the cases, so the file and its sidecar are set up anew each
    // time. The template names "Old" and "New" then tell which copy was loaded.
    WriteAll(Data("bundleA.bundle"), Bundle({"Old"}));
    fs::remove(Data("bundleA.bundle.metadata"));
    if (c.sidecar) WriteAll(Data("bundleA.bundle.metadata"), *c.sidecar);
    auto out = Start(AssetKind::SceneObject, "item1", source.get());
    ASSERT_TRUE(Pump([&] { return out->Count() > 0; })) << c.name;
    ExpectDeliveredOnce(*out);
    ASSERT_TRUE(out->Result().loadedObject) << c.name;
    EXPECT_EQ(out->Result().loadedObject->Name(), c.downloads ? "New" : "Old") << c.name;
    EXPECT_EQ(cms.Count("GET", "/assets/bundleA"), c.downloads ? 1u : 0u) << c.name;
    if (c.downloads) EXPECT_EQ(ReadAll(Data("bundleA.bundle.metadata")), c.serverTime) << c.name;
    // The source goes and two frames pass while this case's server is still running, so the next
    // case starts without requests left over from this one.
    source.reset();
    world.StepFrames(2);
  }
}

TEST_F(CmsDownloadTest, AFailedBundleTransferLeavesNoSidecarThatWouldVouchForTheOldFile) {
  AddBundleItem(Bundle({"New"}), "2026-02-03T04:05:06.000Z");
  WriteAll(Data("bundleA.bundle"), Bundle({"Old"}));
  WriteAll(Data("bundleA.bundle.metadata"), "2025-01-01T00:00:00.000Z");
  // The older sidecar makes the handler download, and the transfer then breaks off midway.
  server.SetFault("GET", "/assets/bundleA", CmsFault::Truncate, 0, 1);
  auto failed = Download(AssetKind::SceneObject, "item1");
  ASSERT_EQ(failed->failures.size(), 1u);
  EXPECT_EQ(failed->failures[0].first, Status::GenericError);
  world.StepFrames(2);
  EXPECT_EQ(ReadAll(Data("bundleA.bundle")), Bundle({"Old"})) << "the old file is left as it was";
  // With the sidecar gone the old file counts as outdated, so the retry downloads again. Leaving
  // either time beside the old bytes would risk accepting them as current.
  EXPECT_FALSE(fs::exists(Data("bundleA.bundle.metadata")));

  auto retried = Download(AssetKind::SceneObject, "item1");
  ExpectDeliveredOnce(*retried);
  EXPECT_EQ(retried->Result().loadedObject->Name(), "New");
  EXPECT_EQ(server.Count("GET", "/assets/bundleA"), 2u);
}

TEST_F(CmsDownloadTest, TheBundleFileFollowsThePlatformSetting) {
  AddBundleItem(Bundle({"AndroidOnly"}));
  // A second handler on the same server and world, differing only in its platform, so the choice
  // of file can come only from that setting.
  auto ios = MakeHandler(server.BaseAddress(), BundlePlatform::Ios);
  auto out = Start(AssetKind::SceneObject, "item1", ios.get());
  ASSERT_TRUE(Pump([&] { return out->Count() > 0; }));
  ExpectDeliveredOnce(*out);
  EXPECT_EQ(out->Result().address, "bundleI");
  EXPECT_EQ(out->Result().loadedObject->Name(), "IosOnly");
}

TEST_F(CmsDownloadTest, AFreshBundleWithoutTemplatesFailsAsTheCachedOneDoes) {
  // The bundle is well formed but empty, so the transfer succeeds and the file is stored before
  // the request fails for want of a template.
  AddBundleItem(Bundle({}));
  auto fresh = Download(AssetKind::SceneObject, "item1");
  ASSERT_EQ(fresh->failures.size(), 1u);
  EXPECT_TRUE(fresh->results.empty());
  EXPECT_EQ(server.Count("GET", "/assets/bundleA"), 1u);
  ASSERT_TRUE(fs::exists(Data("bundleA.bundle")));
  auto cached = Download(AssetKind::SceneObject, "item1");
  ASSERT_EQ(cached->failures.size(), 1u);
  EXPECT_EQ(server.Count("GET", "/assets/bundleA"), 1u) << "the second came from the cache";
  // The fresh and the cached path have to report the same status and text, so a caller cannot tell
  // them apart.
  EXPECT_EQ(fresh->failures[0], cached->failures[0]);
  EXPECT_EQ(fresh->failures[0],
            std::make_pair(Status::GenericError, std::string("Could not load game objects from asset bundle")));
  // A bundle that had nothing to hand out must not stay loaded, as no holder exists who could
  // release it.
  EXPECT_EQ(handler->LoadedBundleCount(), 0u);
}

TEST_F(CmsDownloadTest, AReleaseFromTheCompletionOfAnUnjoinedTransferUnloadsTheBundle) {
  AddBundleItem(Bundle({"Chair"}));
  Engine::WeakPtr<Engine::Node> chair;
  int refAfterRelease = -1;
  std::optional<bool> done;
  handler->DownloadAsset(
      AssetKind::SceneObject, "item1",
      [&](std::shared_ptr<AssetDownloadResult> r) {
        chair = r->loadedObject;
        // The request's own entry is still registered while its completion runs. Releasing must
        // cope with that and clear it, as the count of 0 further down shows.
        EXPECT_EQ(handler->GetNumOfCallbacks(r->address), 1);
        // Releases are made under the address in the result, which by now names the bundle file
        // and not "item1".
        handler->ReleaseAssetBundleObject(r->address, chair.Get());
        refAfterRelease = handler->RefCount(chair.Get());
        EXPECT_EQ(handler->GetNumOfCallbacks(r->address), 0);
        done = true;
      },
      [&](Status, const UploadDownloadError& e) {
        ADD_FAILURE() << e.message;
        done = false;
      },
      {});
  ASSERT_TRUE(Pump([&] { return done.has_value(); }));
  EXPECT_EQ(refAfterRelease, 0);
  // Destroyed nodes may take a frame to go, so the weak pointer is checked only after stepping.
  world.StepFrames(2);
  EXPECT_FALSE(chair) << "the bundle was unloaded with its templates";

  // A release at any later time unloads it just the same.
  auto again = Download(AssetKind::SceneObject, "item1");
  ExpectDeliveredOnce(*again);
  Engine::WeakPtr<Engine::Node> fresh = again->Result().loadedObject;
  ASSERT_TRUE(fresh);
  EXPECT_EQ(server.Count("GET", "/assets/bundleA"), 1u) << "loaded again from the fresh cached file";
  EXPECT_EQ(handler->LoadedBundleCount(), 1u);
  world.StepFrames(3);
  handler->ReleaseAssetBundleObject("bundleA", fresh.Get());
  EXPECT_EQ(handler->RefCount(fresh.Get()), 0);
  EXPECT_EQ(handler->LoadedBundleCount(), 0u);
  world.StepFrames(2);
  EXPECT_FALSE(fresh);
  // The weak pointer is empty by now, so this passes a null node together with the address of an
  // unloaded bundle.
  handler->ReleaseAssetBundleObject("bundleA", fresh.Get());  // once more: nothing to do
}

TEST_F(CmsDownloadTest, EveryRequestThatReceivesATemplateHoldsOneUseUntilItReleases) {
  AddBundleItem(Bundle({"Chair"}));
  server.SetFault("GET", "/assets/bundleA", CmsFault::Stall, 0, 1);
  auto a = Start(AssetKind::SceneObject, "item1");
  auto b = Start(AssetKind::SceneObject, "item1");
  // Bundle transfers are registered under the file's id, so the count is asked for "bundleA"
  // although both requests named "item1".
  ASSERT_TRUE(Pump([&] { return handler->GetNumOfCallbacks("bundleA") == 2 && server.StalledCount() == 1; }));
  server.ReleaseStalled();
  ASSERT_TRUE(Pump([&] { return a->Count() + b->Count() == 2; }));
  ExpectDeliveredOnce(*a);
  ExpectDeliveredOnce(*b);
  auto c = Download(AssetKind::SceneObject, "item1");  // from the loaded bundle
  ExpectDeliveredOnce(*c);
  Engine::WeakPtr<Engine::Node> chair = a->Result().loadedObject;
  ASSERT_TRUE(chair);
  EXPECT_EQ(c->Result().loadedObject.Get(), chair.Get());
  // Joining saves a transfer but not a use: each of the three receivers has to release for itself.
  EXPECT_EQ(handler->RefCount(chair.Get()), 3) << "two joined requests and a later one";

  for (int released = 1; released <= 3; ++released) {
    // Stepping before each check gives an early unload time to destroy the node, so a use that was
    // not counted would show here.
    world.StepFrames(2);
    ASSERT_TRUE(chair) << "still used after " << released - 1 << " releases";
    handler->ReleaseAssetBundleObject("bundleA", chair.Get());
    // Loaded after the first and second release, gone after the third.
    EXPECT_EQ(handler->LoadedBundleCount(), released < 3 ? 1u : 0u);
  }
  world.StepFrames(2);
  EXPECT_FALSE(chair);
}

TEST_F(CmsDownloadTest, BundlesReleasedAfterUseDoNotPileUpOverATour) {
  for (int station = 0; station < 4; ++station) {
    const std::string item = "item" + std::to_string(station);
    const std::string file = "bundle" + std::to_string(station);
    server.AddBundle(CmsTestBundle{item, "Station", "Bundles/S", file + "I", file, ""});
    AddFile(file, file + ".bundle", "application/octet-stream", Bundle({"Piece" + std::to_string(station)}));
    auto out = Download(AssetKind::SceneObject, item);
    ExpectDeliveredOnce(*out);
    // One loaded bundle per station: if an earlier release had been lost, this count would grow by
    // one with each round.
    EXPECT_EQ(handler->LoadedBundleCount(), 1u) << "station " << station;
    world.StepFrames(5);  // the station is seen, then left
    // Released with the address from the result, as the item's own id is not the key.
    handler->ReleaseAssetBundleObject(out->Result().address, out->Result().loadedObject.Get());
    EXPECT_EQ(handler->LoadedBundleCount(), 0u) << "station " << station;
  }
}

TEST_F(CmsDownloadTest, TheLowMemoryCleanUpUnloadsOnlyBundlesNothingUsesAnyMore) {
  struct Item {
    const char* item;
    const char* file;
  };
  const Item items[] = {{"kept", "keptFile"}, {"dropped", "droppedFile"}, {"destroyed", "destroyedFile"}};
  for (const Item& i : items) {
    server.AddBundle(CmsTestBundle{i.item, i.item, "Bundles/x", std::string(i.file) + "I", i.file, ""});
    AddFile(i.file, std::string(i.file) + ".bundle", "application/octet-stream", Bundle({i.item}));
  }
  auto kept = Download(AssetKind::SceneObject, "kept");  // its holder keeps the result
  ExpectDeliveredOnce(*kept);
  // A holder that takes the template, uses it and lets go without a release
  // (as a warm-up that only fills the cache does).
  Engine::WeakPtr<Engine::Node> dropped;
  bool droppedDone = false;
  handler->DownloadAsset(
      AssetKind::SceneObject, "dropped",
      [&](std::shared_ptr<AssetDownloadResult> r) {
        // Only a weak pointer is kept, so the result object itself is let go once the callback
        // returns, and nothing in the test uses the bundle any more.
        dropped = r->loadedObject;
        droppedDone = true;
      },
      {}, {});
  ASSERT_TRUE(Pump([&] { return droppedDone; }));
  auto destroyed = Download(AssetKind::SceneObject, "destroyed");
  ExpectDeliveredOnce(*destroyed);
  // Here the result is still held but its template is gone, which also has to count as unused.
  world.DestroyImmediate(destroyed->Result().loadedObject.Get());  // its template went elsewhere
  world.StepFrames(2);
  // Going out of use does not unload a bundle by itself; all three stay until the clean-up is
  // asked for.
  ASSERT_EQ(handler->LoadedBundleCount(), 3u);

  // The dropped and the destroyed bundle go, and the one whose result is still held stays.
  EXPECT_EQ(handler->UnloadUnusedBundles(), 2u);
  EXPECT_EQ(handler->LoadedBundleCount(), 1u);
  world.StepFrames(2);
  EXPECT_FALSE(dropped);
  ASSERT_TRUE(kept->Result().loadedObject);
  EXPECT_EQ(handler->UnloadUnusedBundles(), 0u) << "a second clean-up finds nothing";

  // A dropped bundle is fetched from its cached file when asked for again.
  auto again = Download(AssetKind::SceneObject, "dropped");
  ExpectDeliveredOnce(*again);
  EXPECT_TRUE(again->Result().loadedObject);
  EXPECT_EQ(server.Count("GET", "/assets/droppedFile"), 1u);

  // Clearing the recorded results gives up the test's last hold on this bundle without an explicit
  // release.
  kept->results.clear();  // the last holder lets go
  EXPECT_EQ(handler->UnloadUnusedBundles(), 1u);
  EXPECT_EQ(handler->LoadedBundleCount(), 1u) << "the one asked for again is held";
}

// --- thumbnails ---

TEST_F(CmsDownloadTest, AThumbnailIsFetchedScaledCachedAsRawPixelsAndRebuiltFromTheCache) {
  AddImage("pic1", 96, 48, Png(96, 48));  // the server scales larger ones; the client only asks
  auto first = StartThumbnail(AssetKind::Texture, "pic1");
  ASSERT_TRUE(Pump([&] { return first->Count() > 0; }));
  ExpectDeliveredOnce(*first);
  // A thumbnail asks for a box of 512 x 512 with fit "inside" whatever the row says, unlike a full
  // image, whose size is worked out by the client.
  EXPECT_EQ(AssetQuery("pic1", "width"), "512");
  EXPECT_EQ(AssetQuery("pic1", "height"), "512");
  EXPECT_EQ(AssetQuery("pic1", "fit"), "inside");
  EXPECT_EQ(AssetQuery("pic1", "format"), "png");
  EXPECT_EQ(AssetQuery("pic1", "quality"), "90");
  const auto& texture = first->Result().texture;
  ASSERT_TRUE(texture);
  EXPECT_LE(texture->Width(), 512);
  EXPECT_LE(texture->Height(), 512);
  EXPECT_EQ(texture->name, "pic1");
  EXPECT_FLOAT_EQ(first->progress.back(), 1.0f);
  const std::string raw = ReadAll(Data("pic1_thumbnail.texture"));
  // Raw pixels without a header, four bytes each, so the sidecar is the only source of the width
  // and height needed to rebuild the texture.
  EXPECT_EQ(raw.size(), static_cast<std::size_t>(texture->Width() * texture->Height() * 4));
  EXPECT_EQ(ReadAll(Data("pic1_thumbnail.texture.metadata")), "{\"width\":" + std::to_string(texture->Width()) +
                                                                  ",\"height\":" + std::to_string(texture->Height()) +
                                                                  R"(,"format":0,"originalFilename":"pic1"})");

  server.ClearRequests();
  auto cached = StartThumbnail(AssetKind::Sprite, "pic1");
  ASSERT_TRUE(Pump([&] { return cached->Count() > 0; }));
  ExpectDeliveredOnce(*cached);
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_TRUE(cached->progress.empty());
  const auto& rebuilt = cached->Result().texture;
  ASSERT_TRUE(rebuilt);
  // The rebuilt texture has a single level, as the raw file holds nothing but the base picture.
  EXPECT_EQ(rebuilt->MipmapCount(), 1);
  EXPECT_EQ(rebuilt->name, "pic1");
  EXPECT_EQ(rebuilt->GpuPixels(), texture->GpuPixels());

}

TEST_F(CmsDownloadTest, ADamagedThumbnailCacheIsFetchedAgainAndReplaced) {
  AddImage("pic1", 96, 48, Png(96, 48));
  auto warm = StartThumbnail(AssetKind::Texture, "pic1");
  ASSERT_TRUE(Pump([&] { return warm->Count() > 0; }));
  // The good files are kept as the reference: each case damages one of the two, and the repair
  // must bring back exactly these bytes.
  const std::string goodRaw = ReadAll(Data("pic1_thumbnail.texture"));
  const std::string goodMeta = ReadAll(Data("pic1_thumbnail.texture.metadata"));
  // Each row leaves one file intact, so the check that catches it has to look at the sidecar's
  // syntax, format or sizes, or at the length of the raw data.
  const struct {
    const char* name;
    std::string raw;
    std::string meta;
  } cases[] = {
      {"unreadable sidecar", goodRaw, "{broken"},
      {"a format that is no raw RGBA", goodRaw, R"({"width":96,"height":48,"format":7,"originalFilename":"pic1"})"},
      {"raw data of the wrong size", goodRaw.substr(0, goodRaw.size() / 2), goodMeta},
      {"a sidecar without sizes", goodRaw, R"({"format":0})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAll(Data("pic1_thumbnail.texture"), c.raw);
    WriteAll(Data("pic1_thumbnail.texture.metadata"), c.meta);
    server.ClearRequests();
    auto healed = StartThumbnail(AssetKind::Texture, "pic1");
    ASSERT_TRUE(Pump([&] { return healed->Count() > 0; }));
    ExpectDeliveredOnce(*healed);
    ASSERT_TRUE(healed->Result().texture) << "a damaged cache counts as none: the server's picture is shown";
    EXPECT_EQ(healed->Result().texture->Width(), 96);
    // The damage must lead to a new request; the right picture alone would not prove that the
    // cached files were rejected.
    EXPECT_FALSE(server.Requests().empty());
    EXPECT_EQ(ReadAll(Data("pic1_thumbnail.texture")), goodRaw) << "the files are replaced";
    EXPECT_EQ(ReadAll(Data("pic1_thumbnail.texture.metadata")), goodMeta);
  }
}

TEST_F(CmsDownloadTest, AThumbnailWhileAFullDownloadOfTheSameIdRunsGoesToTheServer) {
  AddImage("pic2", 64, 64, Png(64, 64));
  // Fills the thumbnail cache first, so that the request further down would have been a cache hit
  // if no full download were running.
  auto warm = StartThumbnail(AssetKind::Texture, "pic2");
  ASSERT_TRUE(Pump([&] { return warm->Count() > 0; }));
  ASSERT_TRUE(fs::exists(Data("pic2_thumbnail.texture.metadata")));

  // Set after the warm-up, which fetches from the same path and would otherwise have been the
  // request that stalls.
  server.SetFault("GET", "/assets/pic2", CmsFault::Stall, 0, 1);
  auto full = Start(AssetKind::Texture, "pic2");
  ASSERT_TRUE(Pump([&] { return handler->GetNumOfCallbacks("pic2") == 1 && server.StalledCount() == 1; }));
  // The stalled full request is already in the log, so clearing it makes the count of 1 below
  // stand for the thumbnail alone.
  server.ClearRequests();
  auto thumb = StartThumbnail(AssetKind::Texture, "pic2");
  ASSERT_TRUE(Pump([&] { return thumb->Count() > 0; }));
  ExpectDeliveredOnce(*thumb);
  EXPECT_EQ(server.Count("GET", "/assets/pic2"), 1u);
  EXPECT_EQ(AssetQuery("pic2", "format"), "png");
  server.ReleaseStalled();
  ASSERT_TRUE(Pump([&] { return full->Count() > 0; }));
  // The full download still completes normally, so the thumbnail for the same id neither joined
  // nor disturbed it.
  ExpectDeliveredOnce(*full);
}

TEST_F(CmsDownloadTest, AThumbnailFailureFromTheServerIsNotFoundWithTheAnswerQuoted) {
  auto out = StartThumbnail(AssetKind::Texture, "missing");
  ASSERT_TRUE(Pump([&] { return out->Count() > 0; }));
  ASSERT_EQ(out->failures.size(), 1u);
  EXPECT_EQ(out->failures[0].first, Status::NotFound);
  // Looks for the start of the server's JSON error body after a comma, so the message carries the
  // answer and not just a status.
  EXPECT_NE(out->failures[0].second.find(", {\"errors\""), std::string::npos) << out->failures[0].second;
  EXPECT_EQ(handler->GetNumOfCallbacks("missing_thumbnail"), 0);
}

TEST_F(CmsDownloadTest, AThumbnailOfAKindThatIsNoTextureFailsOnceWithoutARequest) {
  AddImage("pic3", 16, 16, Png(16, 16));
  for (AssetKind kind : {AssetKind::AudioClip, AssetKind::VideoClip, AssetKind::SceneObject, AssetKind::GltfModel}) {
    SCOPED_TRACE(AssetKindName(kind));
    auto out = StartThumbnail(kind, "pic3");
    EXPECT_EQ(out->Count(), 0u) << "not inside the call";
    ASSERT_TRUE(Pump([&] { return out->Count() > 0; }));
    // More frames after the first failure would bring out a second callback or a late request.
    world.StepFrames(5);
    EXPECT_TRUE(out->results.empty());
    ASSERT_EQ(out->failures.size(), 1u);
    EXPECT_EQ(out->failures[0], std::make_pair(Status::ParameterError, std::string("Parameter is not a valid type")));
    EXPECT_TRUE(out->progress.empty());
  }
  EXPECT_EQ(server.Count("GET", "/assets/pic3"), 0u);
}

// --- parameters, info failures and presence ---

TEST_F(CmsDownloadTest, BadParametersFailInALaterFrameWithoutAnyRequest) {
  struct Case {
    AssetKind kind;
    const char* id;
    bool thumbnail;
    const char* message;
  };
  // The last row breaks two rules at once and expects the uuid text, so the id is checked before
  // the kind. The row with kind 99 has a usable id, so only its type can be at fault.
  const Case cases[] = {
      {AssetKind::Texture, "", false, "Parameter is not a uuid"},
      {AssetKind::VideoClip, "Tours/a.mp4", false, "Parameter is not a uuid"},
      {AssetKind::SceneObject, "a/b", false, "Parameter is not a uuid"},
      {static_cast<AssetKind>(99), "abc", false, "Parameter is not a valid type"},
      {AssetKind::Texture, "a/b", true, "Parameter is not a uuid"},
      {AssetKind::AudioClip, "a/b", true, "Parameter is not a uuid"},
  };
  for (const Case& c : cases) {
    auto out = c.thumbnail ? StartThumbnail(c.kind, c.id) : Start(c.kind, c.id);
    // Failures are held back to a later frame even when they are known at once, so a caller may
    // finish its own set-up after the call without being re-entered.
    EXPECT_EQ(out->Count(), 0u) << "not inside the call: " << c.id;
    ASSERT_TRUE(Pump([&] { return out->Count() > 0; })) << c.id;
    ASSERT_EQ(out->failures.size(), 1u) << c.id;
    EXPECT_EQ(out->failures[0], std::make_pair(Status::ParameterError, std::string(c.message))) << c.id;
  }
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(CmsDownloadTest, AnAssetTheServerDoesNotKnowFailsWithTheKindsOwnText) {
  // This item has an iOS file but no Android one. The fixture's handler is set to Android, so the
  // item is found and yet there is no bundle id to fetch.
  server.AddBundle(CmsTestBundle{"noFile", "Half", "Bundles/Half", "iosOnly", "", ""});
  struct Case {
    AssetKind kind;
    const char* id;
    Status status;
    const char* message;
  };
  // The kinds differ in status as well as in text: audio and unknown bundles report NotFound, the
  // others GenericError. Code that branches on the status has to allow for that.
  const Case cases[] = {
      {AssetKind::Texture, "unknown", Status::GenericError, "Could not get info for vista, not downloading."},
      {AssetKind::AudioClip, "unknown", Status::NotFound, "Could not get asset info"},
      {AssetKind::VideoClip, "unknown", Status::GenericError,
       "Could not get info for video asset, not downloading video"},
      {AssetKind::GltfModel, "unknown", Status::GenericError, "Could not get info for gltf model, not downloading."},
      {AssetKind::SceneObject, "unknown", Status::NotFound, "Could not download asset bundle"},
      {AssetKind::SceneObject, "noFile", Status::GenericError, "Could not get asset bundle uuid"},
  };
  for (const Case& c : cases) {
    auto out = Download(c.kind, c.id);
    ASSERT_EQ(out->failures.size(), 1u) << c.message;
    EXPECT_EQ(out->failures[0], std::make_pair(c.status, std::string(c.message)));
  }
  // The lookup fails first, so the content of an unknown id is not asked for.
  EXPECT_EQ(server.Count("GET", "/assets/unknown"), 0u);
}

TEST_F(CmsDownloadTest, PresenceIsNotHeldForPathsAndFollowsTheCacheFilesOfEachKind) {
  // An empty id and one with a slash are not ids of this source, so the answer is NotHeld rather
  // than NotOnDevice, which is kept for ids that could be downloaded.
  EXPECT_EQ(Presence(""), AssetPresence::NotHeld);
  EXPECT_EQ(Presence("Tours/a.png"), AssetPresence::NotHeld);
  AddImage("img6", 8, 8, Png(8, 8));
  AddFile("model2", "model2.glb", "model/gltf-binary", "glb bytes");
  EXPECT_EQ(Presence("img6"), AssetPresence::NotOnDevice);
  ExpectDeliveredOnce(*Download(AssetKind::Texture, "img6"));
  EXPECT_EQ(Presence("img6"), AssetPresence::OnDevice);
  // The image itself stays on disk, so the changed answer comes from the missing sidecar alone.
  fs::remove(Data("img6.texture.metadata"));
  EXPECT_EQ(Presence("img6"), AssetPresence::NotOnDevice) << "both files are needed";

  auto model = Download(AssetKind::GltfModel, "model2");  // stored, though it does not build
  ASSERT_EQ(model->failures.size(), 1u);
  EXPECT_EQ(model->failures[0], std::make_pair(Status::GenericError, std::string("Could not load gltf model")));
  // Presence looks at the stored files and not at whether they can be used, so a model that failed
  // to build still counts as on the device.
  EXPECT_EQ(Presence("model2"), AssetPresence::OnDevice);
}

}  // namespace
}  // namespace Mirvel::Data
