// The CMS source's read side against the loopback CMS: the requests it sends,
// how it turns file rows and bundle items into list rows, the cached list per
// user, the look-ups, one object's info with its offline file, and that the
// access token never leaves in a log line or to an address that may not
// carry it. Frames run on virtual time; replies arrive over real sockets and
// every wait is on its condition, with a bound far above what a loaded
// machine needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "data/WebUploadDownloadHandler.h"
#include "data/cms/CmsTestServer.h"
#include "engine/World.h"
#include "frame/Logger.h"
#include "support/FakeHttpClient.h"
#include "platform/net/LoopbackServer.h"
#include "platform/net/NetServices.h"

namespace Mirvel::Data {
namespace {

namespace fs = std::filesystem;
using Engine::World;
using General::Logger;
using Status = UploadDownloadHandlerStatus;
using InfoType = WebUploadDownloadHandler::AssetInfoType;
using Testing::CmsFault;
using Testing::CmsTestBundle;
using Testing::CmsTestFile;
using Testing::CmsTestFolder;
using Testing::CmsTestRequest;
using Testing::CmsTestServer;

// Held as a std::string so that expressions such as "Bearer " + kToken join text, and so that it
// can be passed straight to find() when log lines and request targets are searched.
const std::string kToken = CmsTestServer::kToken;
// Real seconds a wait on real sockets may take before the test gives up.
constexpr double kWaitBound = 60.0;
// The failure callback must carry exactly this text, while the log line need only contain it.
constexpr const char* kFileListError = "Error: can't parse list of files from CMS";

// Login state under the test's control. Being logged in follows from a non-empty email, so a test
// that assigns email directly changes the user silently, while SignIn also raises the event. The
// cache tests need the silent way, because a sign-in event starts a reload once InitHandler has
// run.
class FakeLogin : public ILoginState {
 public:
  std::string email;
  Engine::Event<> login;
  Engine::WeakAnchor anchor;

  bool IsLoggedIn() const override { return !email.empty(); }
  std::string LoggedInEmail() const override { return email; }
  Engine::Event<>& OnUserLogin() override { return login; }
  Engine::WeakPtr<ILoginState> Weak() { return Engine::WeakPtr<ILoginState>(this, anchor.Flag()); }
  // The email is set before the event is raised, so a listener that asks who is logged in already
  // sees the new user.
  void SignIn(std::string who) {
    email = std::move(who);
    login.Raise();
  }
};

// One counter serves both callbacks, so calls == 1 means that exactly one of success and failure
// ran, and ran once. Which of the two it was shows in list or failure.
struct ListOutcome {
  int calls = 0;
  std::shared_ptr<AssetListDownloadResult> list;
  std::optional<Status> failure;
  std::string message;
};

struct InfoOutcome {
  int calls = 0;
  WebUploadDownloadHandler::AssetInfo info;
};

// Checks the version digit 4 and the variant digit 8, 9, a or b as well as the grouping, so a
// random hex string of the right length is not enough. Upper-case digits are refused. The pattern
// is static because building a regex is costly compared with matching.
bool IsUuidV4(const std::string& text) {
  static const std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  return std::regex_match(text, form);
}

std::string Query(const CmsTestRequest& r, const std::string& key) {
  auto it = r.query.find(key);
  return it == r.query.end() ? std::string("<none>") : it->second;
}

std::string Header(const CmsTestRequest& r, const std::string& key) {
  auto it = r.headers.find(key);
  return it == r.headers.end() ? std::string("<none>") : it->second;
}

// Binary mode keeps the bytes as given, which matters because tests compare files with answers
// byte for byte. The stream is a temporary that closes at the end of the statement, so the text is
// on disk before the next call reads it.
void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A file that can't be opened gives nullopt and an empty file gives an empty string, so a missing
// file can't pass for an empty one.
std::optional<std::string> ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Members are destroyed in reverse order: handler, login, world, server. The handler therefore
// goes before the login state and the world it works with. Tests may replace the handler or reset
// it early, and resetting an empty pointer in TearDown does nothing.
class CmsReadSideTest : public ::testing::Test {
 protected:
  CmsTestServer server;  // declared first: stopped last, after the world let go of its requests
  World world;
  FakeLogin login;
  std::unique_ptr<WebUploadDownloadHandler> handler;

  void SetUp() override {
    ASSERT_TRUE(server.IsRunning());
    Logger::SetBuildFlags({true, true});  // console and debug-log lines are kept
    handler = MakeHandler(server.BaseAddress());
  }
  void TearDown() override { handler.reset(); }

  // Only the base address varies. The token is set for every handler, including those with an
  // address that must not receive it, so the refusal tests really have a token to withhold. The
  // data folder hangs on the world and not on the address, so a handler made later in the same
  // test finds the same info files.
  CmsSettings Settings(const std::string& base) const {
    CmsSettings s;
    s.cmsBaseAddress = base;
    s.accessToken = kToken;
    s.projectName = "Proj";
    s.assetBundleFolderId = "bundle-folder";
    s.cmsVideoUploaderAddress = server.VideoUploaderAddress();
    s.dataFolder = world.DataFolder() / "data";
    return s;
  }
  // The login state is attached but InitHandler is not called, so no reload begins until a test
  // asks for one and request counts start from zero. Passing a client replaces real sockets, as
  // the address test does with its fake.
  std::unique_ptr<WebUploadDownloadHandler> MakeHandler(const std::string& base,
                                                        std::shared_ptr<Platform::Net::IHttpClient> client = {}) {
    auto h = std::make_unique<WebUploadDownloadHandler>(Settings(base), std::move(client));
    h->SetLoginState(login.Weak());
    return h;
  }
  fs::path DataFolder() const { return handler->Settings().dataFolder; }

  // Asks for the list and waits for either callback. The outcome lives in a shared_ptr that the
  // callbacks hold by value, so an answer that comes after the wait has given up still writes to
  // live memory. The caller receives a copy taken after the extra frames.
  ListOutcome List(bool pump = true) {
    auto out = std::make_shared<ListOutcome>();
    handler->ListAllAssets(
        [out](std::shared_ptr<AssetListDownloadResult> list) {
          ++out->calls;
          out->list = std::move(list);
        },
        [out](Status status, const UploadDownloadError& error) {
          ++out->calls;
          out->failure = status;
          out->message = error.message;
        },
        {});
    EXPECT_EQ(out->calls, 0) << "answers come in a later frame, never inside the call";
    if (pump) EXPECT_TRUE(world.PumpUntil([&] { return out->calls > 0; }, kWaitBound));
    // Two more frames give a wrongly repeated callback the chance to run, which would then show as
    // calls == 2.
    world.StepFrames(2);
    return *out;
  }
  // Reloads; returns how often the completion ran.
  int Reload() {
    int completions = 0;
    handler->ReloadFileList([&] { ++completions; });
    EXPECT_TRUE(world.PumpUntil([&] { return completions > 0; }, kWaitBound));
    world.StepFrames(2);
    return completions;
  }
  // Works like List for a single object: the answer may not come inside the call, and the extra
  // frames would reveal a second one. Status and data are left to the test, since a failed look-up
  // also answers through this one callback.
  InfoOutcome Info(const std::string& uuid, InfoType type = InfoType::Asset) {
    auto out = std::make_shared<InfoOutcome>();
    handler->GetAssetInfo(uuid, type, [out](const WebUploadDownloadHandler::AssetInfo& info) {
      ++out->calls;
      out->info = info;
    });
    EXPECT_EQ(out->calls, 0) << "answers come in a later frame, never inside the call";
    EXPECT_TRUE(world.PumpUntil([&] { return out->calls > 0; }, kWaitBound));
    world.StepFrames(2);
    return *out;
  }
  // Gathers both places where text may end up, the world's log and the Logger's Logic lines, so
  // the token search covers the two together.
  std::vector<std::string> ConsoleTexts() {
    std::vector<std::string> out;
    for (const auto& line : world.GetLog().Lines()) out.push_back(line.text);
    for (const auto& line : Logger::Lines(Logger::LogType::Logic)) out.push_back(line);
    return out;
  }
  bool Logged(const std::string& text) { return world.GetLog().Contains(text); }

  // A small tree: Proj/Videos, another project's top folder, and folders
  // whose parents the server does not list.
  void AddTree() {
    // Fields are id, name and parent id. "lost-proj" shares the project's name but names a parent
    // that is not listed, and "lost-sub" does the same under another name. Together they show that
    // a walk ends at the last folder known and that this folder's name then decides whether a file
    // belongs to the project.
    server.AddFolder({"proj", "Proj", ""});
    server.AddFolder({"videos", "Videos", "proj"});
    server.AddFolder({"other", "Other", ""});
    server.AddFolder({"lost-proj", "Proj", "missing"});
    server.AddFolder({"lost-sub", "Sub", "missing"});
  }
};

// The defaults describe an image outside any folder, so a test spells out just what it is about.
// Nothing checks that ids are distinct, which the duplicate test relies on.
CmsTestFile File(std::string id, std::string download, std::string disk, std::string folder = "",
                 std::string type = "image/png") {
  CmsTestFile f;
  f.id = std::move(id);
  f.filename_download = std::move(download);
  f.filename_disk = std::move(disk);
  f.folder = std::move(folder);
  f.type = std::move(type);
  f.modified_on = "2026-02-01T10:00:00.000Z";
  return f;
}

// ---------------------------------------------------------------- requests

TEST_F(CmsReadSideTest, AReloadSendsTheThreeListRequestsInTheirTokenForms) {
  AddTree();
  ASSERT_EQ(Reload(), 1);
  // The second reload shows that a finished list does not save the next reload its requests, and
  // that the random values differ between reloads and not just within one.
  ASSERT_EQ(Reload(), 1);
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 6u);
  std::set<std::string> randoms;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const CmsTestRequest& r = requests[i];
    static const char* const kPaths[] = {"/folders/", "/files/", "/items/assetbundles"};
    EXPECT_EQ(r.method, "GET");
    // Two reloads give indices 0 to 5, and i % 3 maps them to the three paths. Index 4, for
    // example, is the second reload's file list. This holds because the three requests of a reload
    // go out strictly one after another.
    EXPECT_EQ(r.path, kPaths[i % 3]) << "folders, then files, then bundles";
    EXPECT_EQ(Query(r, "limit"), "-1") << r.path;
    EXPECT_EQ(Query(r, "meta"), "filter_count") << r.path << ": the total, to see whether a page is all";
    EXPECT_EQ(Query(r, "offset"), "<none>") << r.path << ": everything fits in one answer";
    EXPECT_TRUE(IsUuidV4(Query(r, "hhh"))) << r.path << ": " << Query(r, "hhh");
    randoms.insert(Query(r, "hhh"));
    const bool bundles = r.path == "/items/assetbundles";
    EXPECT_EQ(Query(r, "access_token"), bundles ? "<none>" : kToken) << r.path;
    EXPECT_EQ(Header(r, "Authorization"), bundles ? "Bearer " + kToken : "<none>") << r.path;
    // Both sides are booleans: the token must be missing from the raw target for the bundle list
    // and present for the other two. Searching the whole target also catches a token sent under
    // some other parameter name.
    EXPECT_EQ(r.target.find(kToken) == std::string::npos, bundles)
        << r.path << ": the bundle list keeps the token out of its address";
  }
  EXPECT_EQ(randoms.size(), requests.size()) << "a fresh random value for every request";
  EXPECT_EQ(server.TokenFailures(), 0);
}

TEST_F(CmsReadSideTest, InfoRequestsAskTheCollectionOfTheirTypeWithTheIdEscaped) {
  struct Case {
    InfoType type;
    std::string uuid;
    std::string path;      // as the server decodes it
    std::string inTarget;  // as it travels
  };
  // The id "a/b c" must stay one path segment, so the slash travels as %2F and the space as %20,
  // and the server's decoded path shows them again. The value 7, made by a cast, is asked under
  // /assets/.
  const Case cases[] = {
      {InfoType::Asset, "f1", "/files/f1", "/files/f1?"},
      {InfoType::Folder, "d1", "/folders/d1", "/folders/d1?"},
      {InfoType::AssetBundleItem, "b1", "/items/assetbundles/b1", "/items/assetbundles/b1?"},
      {static_cast<InfoType>(7), "a1", "/assets/a1", "/assets/a1?"},
      {InfoType::Asset, "a/b c", "/files/a/b c", "/files/a%2Fb%20c?"},
  };
  for (const Case& c : cases) {
    server.ClearRequests();
    // The outcome is ignored because no files, folders or bundles were added to the server. What
    // counts here is the single request that goes out.
    Info(c.uuid, c.type);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u) << c.path;
    EXPECT_EQ(requests[0].path, c.path);
    // rfind with position 0 is a prefix test. The "?" at the end of the expected text makes sure
    // the path stops right after the id.
    EXPECT_EQ(requests[0].target.rfind(c.inTarget, 0), 0u) << requests[0].target;
    EXPECT_EQ(requests[0].query.size(), 1u) << c.path << ": only the token";
    EXPECT_EQ(Query(requests[0], "access_token"), kToken);
    EXPECT_EQ(Header(requests[0], "Authorization"), "<none>");
  }
}

// ---------------------------------------------------------------- list rows

TEST_F(CmsReadSideTest, TheListFollowsTheRowRules) {
  // Each row added here stands for one rule, and the ones missing from the expected list matter as
  // much as those in it. "f-other" is dropped because its top folder is Other, and "f-lostsub"
  // because its walk ends at Sub. "f-unknown" stays, since a folder that isn't listed gives no
  // root to judge by.
  AddTree();
  CmsTestFile clip = File("f-clip", "clip.mp4", "f-clip.MP4", "videos", "video/mp4");
  clip.transparent = true;
  server.AddFile(File("f-top", "top.png", "f-top.png"));
  server.AddFile(clip);
  server.AddFile(File("f-other", "other.png", "f-other.png", "other"));
  server.AddFile(File("f-unknown", "far.png", "f-unknown.png", "nowhere"));
  server.AddFile(File("f-lostproj", "kept.png", "f-lostproj.png", "lost-proj"));
  server.AddFile(File("f-lostsub", "dropped.png", "f-lostsub.png", "lost-sub"));
  server.AddFile(File("f-slash", "a/b.mp4", "f-slash.mp4", "proj", "video/mp4"));
  // All four are left out of the list by their extension, although they lie in the project's
  // folder. The mixed case of PREFAB, iOS and Android shows that the comparison ignores case.
  for (const char* name : {"a.bundle", "b.PREFAB", "c.iOS", "d.Android"})
    server.AddFile(File(std::string("f-") + name, name, std::string("f-") + name, "proj", "application/octet-stream"));
  server.AddFile(File("f-glb", "model.glb", "f-glb.GLB", "proj", "model/gltf-binary"));
  server.AddFile(File("f-gltf", "scene.gltf", "f-gltf.Gltf", "proj", "model/gltf+json"));
  server.AddFile(File("f-noext", "plain", "f-noext", "proj", ""));
  server.AddFile(File("f-top", "again.png", "f-again.png"));  // same id: dropped
  // A bundle becomes a row only if it has both an iOS and an Android file. The two halves that
  // follow each lack one and so must not appear.
  server.AddBundle({"b-both", "Statue", "Assets/Statue.prefab", "ios-file", "android-file", "guide@example.org"});
  server.AddBundle({"b-android", "Half", "Assets/Half.prefab", "", "android-file", "guide@example.org"});
  server.AddBundle({"b-ios", "Other half", "Assets/OtherHalf.prefab", "ios-file", "", ""});

  ASSERT_EQ(Reload(), 1);
  ASSERT_TRUE(handler->AssetListDownloadResult());
  ASSERT_TRUE(handler->AssetListDownloadResult()->assets);
  const std::vector<AssetListEntry>& rows = *handler->AssetListDownloadResult()->assets;

  const std::string base = server.BaseAddress();
  // Builds an expected file row. The id is copied into address and not moved, because the remote
  // path needs it again a few lines on. The extension is given in lower case even where the disk
  // name has GLB or Gltf, and the model flag follows from it.
  auto Row = [&](std::string id, std::string name, std::string ext, std::string path, std::optional<std::string> type,
                 std::optional<std::string> folder) {
    AssetListEntry e;
    e.address = id;
    e.name = std::move(name);
    e.extension = std::move(ext);
    e.path = std::move(path);
    e.fileType = std::move(type);
    e.folder = std::move(folder);
    e.remoteFilePath = base + "assets/" + id;
    e.isFromWebCMS = true;
    e.isGltfModel = e.extension == "glb" || e.extension == "gltf";
    return e;
  };
  // File rows keep the order in which the server lists them, with bundles after them. A slash in a
  // name becomes an underscore, so "a/b.mp4" can't add a level to its path. An empty type turns
  // into no type. An unlisted folder id stays in the row but adds nothing to the path, so
  // "f-unknown" is just "far.png".
  std::vector<AssetListEntry> expected = {
      Row("f-top", "top.png", "png", "top.png", "image/png", std::nullopt),
      Row("f-clip", "clip.mp4", "mp4", "Proj/Videos/clip.mp4", "video/mp4", "videos"),
      Row("f-unknown", "far.png", "png", "far.png", "image/png", "nowhere"),
      Row("f-lostproj", "kept.png", "png", "Proj/kept.png", "image/png", "lost-proj"),
      Row("f-slash", "a_b.mp4", "mp4", "Proj/a_b.mp4", "video/mp4", "proj"),
      Row("f-glb", "model.glb", "glb", "Proj/model.glb", "model/gltf-binary", "proj"),
      Row("f-gltf", "scene.gltf", "gltf", "Proj/scene.gltf", "model/gltf+json", "proj"),
      Row("f-noext", "plain", "", "Proj/plain", std::nullopt, "proj"),
  };
  expected[1].isTransparentVideo = true;
  // A bundle row takes its folder from the settings and its path from the prefab path, not from
  // the folder tree. Its extension, file type and remote path "/" are the same for every bundle.
  AssetListEntry bundle;
  bundle.address = "b-both";
  bundle.name = "Statue";
  bundle.extension = "bundle";
  bundle.path = "Assets/Statue.prefab";
  bundle.fileType = "Assetbundle";
  bundle.folder = "bundle-folder";
  bundle.remoteFilePath = "/";
  bundle.isFromWebCMS = true;
  bundle.createdBy = "guide@example.org";
  expected.push_back(bundle);

  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The address is compared on its own first, because a shifted or missing row then shows by its
    // id before the comparison of whole rows fails.
    EXPECT_EQ(rows[i].address, expected[i].address) << i;
    EXPECT_TRUE(rows[i] == expected[i]) << "row " << i << " (" << expected[i].address << "): name " << rows[i].name
                                        << ", extension " << rows[i].extension << ", path " << rows[i].path;
  }
}

// Two files that differ in the flag are needed: the clear one shows that a number standing for
// false is not read as true just because a value is there.
TEST_F(CmsReadSideTest, ATransparentFlagAnsweredAsANumberIsRead) {
  server.SetBooleansAsNumbers(true);
  CmsTestFile clear = File("clear", "clear.mp4", "clear.mp4", "", "video/mp4");
  CmsTestFile alpha = File("alpha", "alpha.mp4", "alpha.mp4", "", "video/mp4");
  alpha.transparent = true;
  server.AddFile(clear);
  server.AddFile(alpha);
  ASSERT_EQ(Reload(), 1);
  EXPECT_EQ(server.Requests()[1].path, "/files/");
  EXPECT_FALSE(handler->FindAssetListEntryForUuid("clear").isTransparentVideo);
  EXPECT_TRUE(handler->FindAssetListEntryForUuid("alpha").isTransparentVideo);
}

TEST_F(CmsReadSideTest, ABundleListThatFailsLeavesTheFileRowsAlone) {
  server.AddFile(File("f1", "one.png", "f1.png"));
  // This bundle has both platform files, so it would give a second row if its list arrived. A size
  // of 1 below therefore shows that the failed bundle list was left out.
  server.AddBundle({"b1", "Statue", "Assets/S.prefab", "i", "a", ""});
  for (CmsFault fault : {CmsFault::Status, CmsFault::MalformedJson, CmsFault::Truncate}) {
    server.SetFault("GET", "/items/assetbundles", fault);
    int events = 0;
    // Subscribed anew for each fault and removed before the counter goes out of scope, so each
    // round counts its own event from zero.
    auto token = handler->OnAssetListDownloaded().Subscribe([&] { ++events; });
    ASSERT_EQ(Reload(), 1);
    token.Remove();
    ASSERT_TRUE(handler->AssetListDownloadResult());
    ASSERT_EQ(handler->AssetListDownloadResult()->assets->size(), 1u) << static_cast<int>(fault);
    EXPECT_EQ(handler->AssetListDownloadResult()->assets->front().address, "f1");
    EXPECT_EQ(events, 1) << "a list with the file rows is still a new list";
  }
}

// With a cap of 3, the 8 folders arrive as 3, 3 and 2 in three requests, the 11 files as 3, 3, 3
// and 2 in four, and the 5 bundles as 3 and 2 in two. File 10 lies in sub3, since 10 % 7 is 3, and
// sub3 is the fifth folder listed, so it comes on the second folder page.
TEST_F(CmsReadSideTest, AServerThatCapsItsListsIsReadPageByPage) {
  server.AddFolder({"proj", "Proj", ""});
  for (int i = 0; i < 7; ++i) server.AddFolder({"sub" + std::to_string(i), "Sub" + std::to_string(i), "proj"});
  for (int i = 0; i < 11; ++i)
    server.AddFile(File("f" + std::to_string(i), "file" + std::to_string(i) + ".png", "f.png",
                        "sub" + std::to_string(i % 7)));
  for (int i = 0; i < 5; ++i)
    server.AddBundle({"b" + std::to_string(i), "Bundle", "Assets/B.prefab", "i", "a", ""});
  server.SetListCap(3);
  ASSERT_EQ(Reload(), 1);

  EXPECT_EQ(handler->FoldersCache().size(), 8u);
  ASSERT_TRUE(handler->AssetListDownloadResult());
  const std::vector<AssetListEntry>& rows = *handler->AssetListDownloadResult()->assets;
  ASSERT_EQ(rows.size(), 16u) << "11 files and 5 bundles";
  EXPECT_EQ(rows[10].address, "f10");
  EXPECT_EQ(rows[10].path, "Proj/Sub3/file10.png") << "the folder of a late page is known";
  EXPECT_EQ(rows[15].address, "b4");
  EXPECT_EQ(server.Count("GET", "/folders/"), 3u);
  EXPECT_EQ(server.Count("GET", "/files/"), 4u);
  EXPECT_EQ(server.Count("GET", "/items/assetbundles"), 2u);
  std::vector<std::string> offsets;
  for (const CmsTestRequest& r : server.Requests())
    if (r.path == "/files/") offsets.push_back(Query(r, "offset"));
  // The first page is asked without an offset. After that the offset is the number of rows
  // received so far, so paging adapts to a cap the client was never told.
  EXPECT_EQ(offsets, (std::vector<std::string>{"<none>", "3", "6", "9"}));
}

TEST_F(CmsReadSideTest, AListServerThatCannotBeTrustedIsReadBoundedly) {
  struct Case {
    const char* name;
    std::optional<nlohmann::ordered_json> count;
    bool ignoreOffset;
    std::size_t rows;
    std::size_t requests;
  };
  // Five files with a cap of 2. A count of 9 leads to pages of 2, 2, 1 and 0 rows, and the empty
  // page ends the reading. A server that ignores the offset repeats its first two rows, which ends
  // it after the second request without keeping them twice. The huge count is not followed beyond
  // the first page.
  const Case cases[] = {
      {"a count far too high", nlohmann::ordered_json(1000000000000LL), false, 2, 1},
      {"a count a little too high", nlohmann::ordered_json(9), false, 5, 4},  // the fourth page is empty
      {"the offset ignored", std::nullopt, true, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A server of its own for each case starts the request count at zero, and the new handler has
    // no kept list that could answer in place of a fetch.
    CmsTestServer cms;
    ASSERT_TRUE(cms.IsRunning());
    for (int i = 0; i < 5; ++i) cms.AddFile(File("f" + std::to_string(i), "file.png", "f.png"));
    cms.SetListCap(2);
    cms.SetReportedCount(c.count);
    cms.SetIgnoreOffset(c.ignoreOffset);
    handler = MakeHandler(cms.BaseAddress());
    const ListOutcome out = List();
    ASSERT_TRUE(out.list);
    EXPECT_EQ(out.list->assets->size(), c.rows);
    EXPECT_EQ(cms.Count("GET", "/files/"), c.requests);
    // The handler goes before this round's server does, since the server is local to the loop
    // body.
    handler.reset();
  }
}

TEST_F(CmsReadSideTest, APageThatFailsFailsTheWholeList) {
  for (int i = 0; i < 5; ++i) server.AddFile(File("f" + std::to_string(i), "file.png", "f.png"));
  server.SetListCap(2);
  struct Case {
    CmsFault fault;  // none: every page goes through
    Status status;
    std::size_t rows;
  };
  const Case cases[] = {
      {CmsFault::None, Status::Success, 5},
      {CmsFault::Status, Status::NotFound, 0},
      {CmsFault::Truncate, Status::NotFound, 0},
      {CmsFault::MalformedJson, Status::DataProcessingError, 0},
  };
  // The server's stall count keeps growing over the cases, so it is compared with a running total
  // and not with 1.
  int stalls = 0;
  for (const Case& c : cases) {
    server.ClearRequests();
    // The first page waits until the fault is in place for the second.
    server.SetFault("GET", "/files/", CmsFault::Stall, 0, 1);
    std::optional<WebUploadDownloadHandler::DirectoryRequest> answer;
    handler->GetDirectoryInfo("files", "", [&](const WebUploadDownloadHandler::DirectoryRequest& r) { answer = r; });
    ++stalls;
    ASSERT_TRUE(world.PumpUntil([&] { return server.StalledCount() == stalls; }, kWaitBound));
    // Without a fault the 5 files take three requests of 2, 2 and 1 rows. With one, the second
    // request is the last and the two rows already received are discarded.
    server.SetFault("GET", "/files/", c.fault, 503, 1);
    server.ReleaseStalled();
    ASSERT_TRUE(world.PumpUntil([&] { return answer.has_value(); }, kWaitBound));
    EXPECT_EQ(answer->result, c.status) << static_cast<int>(c.fault);
    EXPECT_EQ(answer->data.size(), c.rows) << "never a partial list";
    EXPECT_EQ(server.Count("GET", "/files/"), c.fault == CmsFault::None ? 3u : 2u);
    // Clears the fault so that no case passes its own on to the next.
    server.SetFault("GET", "/files/", CmsFault::None);
  }
}

// ---------------------------------------------------------------- folder tree

TEST_F(CmsReadSideTest, TheFolderTreeWalksStopAtMissingParentsAndAtLoops) {
  AddTree();
  server.AddFolder({"loop-a", "A", "loop-b"});
  server.AddFolder({"loop-b", "B", "loop-a"});
  bool came = false;
  // The flag takes the result and not merely the fact of an answer, so a failed folder request
  // ends in a time-out here instead of in puzzling results further down.
  handler->GetAllFolders([&](bool ok) { came = ok; });
  ASSERT_TRUE(world.PumpUntil([&] { return came; }, kWaitBound));

  // Wraps a folder id in a file object, because the root look-up starts from a file. The walk goes
  // up from parent to parent and gives back the last folder it knows, or an empty object if the
  // first one is already unknown.
  auto RootOf = [&](const std::string& folder) {
    CMSFileObject f;
    f.folder = folder;
    return handler->GetRootFolderForFile(f);
  };
  EXPECT_EQ(RootOf("videos"), (CmsFolderObject{"proj", "Proj", ""}));
  EXPECT_EQ(RootOf("lost-sub"), (CmsFolderObject{"lost-sub", "Sub", "missing"}));
  EXPECT_EQ(RootOf("nowhere"), CmsFolderObject{});
  EXPECT_EQ(RootOf(""), CmsFolderObject{});
  // The path ends in a slash so that a file name can be appended directly. An unknown folder or
  // none gives an empty string, which leaves the bare file name.
  EXPECT_EQ(handler->GetPathForFolder(std::string("videos")), "Proj/Videos/");
  EXPECT_EQ(handler->GetPathForFolder(std::string("nowhere")), "");
  EXPECT_EQ(handler->GetPathForFolder(std::nullopt), "");
  // A loop on the server must end the walk, not the app.
  EXPECT_FALSE(RootOf("loop-a").id.empty());
  // The walk starts at A, puts its parent B in front, and then finds that B's parent is A again
  // and stops. Each folder of the loop is thus named once.
  EXPECT_EQ(handler->GetPathForFolder(std::string("loop-a")), "B/A/");
}

// ---------------------------------------------------------------- cached list

TEST_F(CmsReadSideTest, TheListIsKeptPerUser) {
  server.AddFile(File("f1", "one.png", "f1.png"));
  login.email = "anna@example.org";
  const ListOutcome first = List();
  ASSERT_TRUE(first.list);
  const ListOutcome again = List();
  // This compares pointers, so it proves that the same list object came back and not just one with
  // equal rows.
  EXPECT_EQ(again.list, first.list) << "the same user gets the kept list";
  EXPECT_EQ(server.Count("GET", "/files/"), 1u);

  login.email = "ben@example.org";
  const ListOutcome other = List();
  ASSERT_TRUE(other.list);
  EXPECT_NE(other.list, first.list);
  EXPECT_EQ(server.Count("GET", "/files/"), 2u) << "another user's list is fetched";

  // Signing out does not discard the list or change whose it is: it still serves here, and Ben
  // gets it again below without a fetch.
  login.email.clear();
  EXPECT_EQ(List().list, other.list) << "without a user the kept list serves";
  EXPECT_EQ(server.Count("GET", "/files/"), 2u);

  login.email = "ben@example.org";
  const ListOutcome afterLogout = List();
  EXPECT_EQ(afterLogout.list, other.list);
  EXPECT_EQ(server.Count("GET", "/files/"), 2u);
}

TEST_F(CmsReadSideTest, AListMadeWithoutAUserIsFetchedAgainOnceSomeoneSignsIn) {
  server.AddFile(File("f1", "one.png", "f1.png"));
  ASSERT_TRUE(List().list);
  // The first list belongs to no user, so Anna's request doesn't match it. This is the reverse of
  // the case above, where having no user accepts a list made for someone.
  login.email = "anna@example.org";
  ASSERT_TRUE(List().list);
  EXPECT_EQ(server.Count("GET", "/files/"), 2u);
}

TEST_F(CmsReadSideTest, InitHandlerReloadsNowAndAtEverySignIn) {
  int events = 0;
  auto token = handler->OnAssetListDownloaded().Subscribe([&] { ++events; });
  // The first event comes from InitHandler itself and the next two from the sign-ins. Each is
  // awaited before the next sign-in, so the reloads don't overlap and the counts of 3 are exact.
  handler->InitHandler();
  ASSERT_TRUE(world.PumpUntil([&] { return events == 1; }, kWaitBound));
  login.SignIn("anna@example.org");
  ASSERT_TRUE(world.PumpUntil([&] { return events == 2; }, kWaitBound));
  login.SignIn("anna@example.org");
  ASSERT_TRUE(world.PumpUntil([&] { return events == 3; }, kWaitBound));
  EXPECT_EQ(server.Count("GET", "/folders/"), 3u);
  EXPECT_EQ(server.Count("GET", "/files/"), 3u) << "a reload always fetches, even for the same user";
  token.Remove();

  handler.reset();  // a sign-in after the source is gone does nothing
  login.SignIn("ben@example.org");
  world.StepFrames(3);
  // The folder list is the first request of a reload, so an unchanged folder count is enough to
  // show that none was started.
  EXPECT_EQ(server.Count("GET", "/folders/"), 3u);
}

// ---------------------------------------------------------------- failures

TEST_F(CmsReadSideTest, AFileListThatFailsGivesTheStatusOfItsKind) {
  struct Case {
    CmsFault fault;
    Status status;
  };
  // The status separates two kinds of failure. An error status or a transfer that breaks off gives
  // NotFound, while an answer that arrives but can't be read, including an empty one, gives
  // DataProcessingError. Message and log line are the same for all four.
  const Case cases[] = {
      {CmsFault::Status, Status::NotFound},
      {CmsFault::Truncate, Status::NotFound},
      {CmsFault::MalformedJson, Status::DataProcessingError},
      {CmsFault::Empty, Status::DataProcessingError},
  };
  for (const Case& c : cases) {
    server.SetFault("GET", "/files/", c.fault, 502, 1);
    const auto linesBefore = Logger::Lines(Logger::LogType::Logic).size();
    const ListOutcome out = List();
    EXPECT_EQ(out.calls, 1);
    ASSERT_TRUE(out.failure) << static_cast<int>(c.fault);
    EXPECT_EQ(*out.failure, c.status) << static_cast<int>(c.fault);
    EXPECT_EQ(out.message, kFileListError);
    const auto lines = Logger::Lines(Logger::LogType::Logic);
    ASSERT_EQ(lines.size(), linesBefore + 1);
    EXPECT_NE(lines.back().find(kFileListError), std::string::npos);
    // With no list kept after a failure, the next round's List has to go to the server again and
    // so meets its own fault.
    EXPECT_FALSE(handler->AssetListDownloadResult());
  }
}

TEST_F(CmsReadSideTest, AFailedReloadStillCompletesButSetsNoListAndRaisesNothing) {
  server.AddFile(File("f1", "one.png", "f1.png"));
  int events = 0;
  auto token = handler->OnAssetListDownloaded().Subscribe([&] { ++events; });
  ASSERT_EQ(Reload(), 1);
  ASSERT_TRUE(handler->AssetListDownloadResult());

  // The fault applies to one request, so the next reload gets past the folders and fails at the
  // file list instead. The single event counted at the end is the one from the first, successful
  // reload.
  server.SetFault("GET", "/folders/", CmsFault::Status, 500, 1);
  EXPECT_EQ(Reload(), 1);
  EXPECT_FALSE(handler->AssetListDownloadResult()) << "cleared when the reload started";
  EXPECT_EQ(server.Count("GET", "/files/"), 1u) << "no file list after the folder list failed";

  server.SetFault("GET", "/files/", CmsFault::MalformedJson, 500, 1);
  EXPECT_EQ(Reload(), 1);
  EXPECT_FALSE(handler->AssetListDownloadResult());
  EXPECT_EQ(events, 1);
  token.Remove();
}

TEST_F(CmsReadSideTest, OverlappingReloadsLeaveTheListOfTheLaterFinisher) {
  server.AddFile(File("f1", "one.png", "f1.png"));
  // Only the first file list is held back, so the second reload can overtake it. The number of
  // files tells the lists apart: the second reload sees two, and the first, answered last, sees
  // three and replaces the list.
  server.SetFault("GET", "/files/", CmsFault::Stall, 500, 1);
  int firstDone = 0, secondDone = 0, events = 0;
  auto token = handler->OnAssetListDownloaded().Subscribe([&] { ++events; });
  handler->ReloadFileList([&] { ++firstDone; });
  ASSERT_TRUE(world.PumpUntil([&] { return server.StalledCount() == 1; }, kWaitBound));

  server.AddFile(File("f2", "two.png", "f2.png"));
  handler->ReloadFileList([&] { ++secondDone; });
  ASSERT_TRUE(world.PumpUntil([&] { return secondDone == 1; }, kWaitBound));
  ASSERT_EQ(handler->AssetListDownloadResult()->assets->size(), 2u);

  server.AddFile(File("f3", "three.png", "f3.png"));
  server.ReleaseStalled();  // the first reload's file list is answered now, with f3
  ASSERT_TRUE(world.PumpUntil([&] { return firstDone == 1; }, kWaitBound));
  ASSERT_TRUE(handler->AssetListDownloadResult());
  EXPECT_EQ(handler->AssetListDownloadResult()->assets->size(), 3u);
  EXPECT_EQ(events, 2);
  token.Remove();
}

// ---------------------------------------------------------------- look-ups

TEST_F(CmsReadSideTest, FindUuidForAssetAnswersByNameExtensionAndParent) {
  std::optional<std::string> none;
  EXPECT_EQ(handler->FindUuidForAsset("x.png", "png", ""), none);
  EXPECT_TRUE(Logged("Error: Can't find UUID, asset list not yet downloaded"));

  server.AddFolder({"proj", "Proj", ""});
  server.AddFolder({"p2", "Second", "proj"});
  server.AddFile(File("u1", "solo.png", "u1.png", "proj"));
  server.AddFile(File("t1", "twin.png", "t1.png", "proj"));
  server.AddFile(File("t2", "twin.png", "t2.png", "p2"));
  ASSERT_EQ(Reload(), 1);

  struct Case {
    std::string name, extension, parent;
    std::optional<std::string> uuid;
    std::string logLine;  // empty: none expected
  };
  // The parent is matched by folder id and is used only to choose between several hits, which is
  // why "solo.png" is found with an empty one. The name already includes its extension and the
  // message adds the extension again, hence "solo.png.jpg". A parent that matches none of the
  // twins gives no result and no log line.
  const Case cases[] = {
      {"solo.png", "png", "", "u1", ""},
      {"solo.png", "jpg", "", none, "Error: Asset solo.png.jpg not found"},
      {"twin.png", "png", "p2", "t2", ""},
      {"twin.png", "png", "proj", "t1", ""},
      {"twin.png", "png", "elsewhere", none, ""},
      {"twin.png", "png", "", none, "Error: Can't find unique asset with twin.png (no parent name given)"},
      {"missing.png", "png", "proj", none, "Error: Asset missing.png.png not found"},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so that a case expecting silence isn't failed by the line of an
    // earlier one.
    world.GetLog().Clear();
    EXPECT_EQ(handler->FindUuidForAsset(c.name, c.extension, c.parent), c.uuid) << c.name << " " << c.parent;
    if (c.logLine.empty())
      EXPECT_TRUE(world.GetLog().Lines().empty()) << c.name;
    else
      EXPECT_TRUE(Logged(c.logLine)) << c.logLine;
  }
}

TEST_F(CmsReadSideTest, FindAssetListEntryForUuidTakesTheFirstOfSeveralAndSaysSo) {
  EXPECT_EQ(handler->FindAssetListEntryForUuid("x"), AssetListEntry{});
  server.AddFile(File("same", "file.png", "same.png"));
  server.AddBundle({"same", "Bundle", "Assets/B.prefab", "i", "a", ""});  // bundles skip the duplicate test
  ASSERT_EQ(Reload(), 1);
  world.GetLog().Clear();
  // File rows come before bundle rows, so the first of the two matches is the file.
  EXPECT_EQ(handler->FindAssetListEntryForUuid("same").name, "file.png");
  EXPECT_TRUE(Logged("Found multiple assets with the same uuid!"));
  EXPECT_EQ(handler->FindAssetListEntryForUuid("other"), AssetListEntry{});
}

TEST(CmsAddressTest, AValidAddressIsNonEmptyWithoutASlash) {
  EXPECT_FALSE(WebUploadDownloadHandler::IsAddressValid(""));
  EXPECT_FALSE(WebUploadDownloadHandler::IsAddressValid("Images/photo"));
  EXPECT_TRUE(WebUploadDownloadHandler::IsAddressValid("3f2c1a9e-4b7d-4c1e-9a2b-7d6e5f4a3b2c"));
}

// ---------------------------------------------------------------- asset info

TEST_F(CmsReadSideTest, AnInfoAnswerIsHandedOnAndKeptInItsFile) {
  server.AddFile(File("f1", "one.png", "f1.png"));
  const InfoOutcome out = Info("f1");
  EXPECT_EQ(out.calls, 1);
  EXPECT_EQ(out.info.result, Status::Success);
  // The info data is the raw JSON text of the answer, so it has to be parsed before a field can be
  // checked. The ASSERT guards the dereference on the next line.
  ASSERT_TRUE(ParseCMSFileObjectData(out.info.data));
  EXPECT_EQ(ParseCMSFileObjectData(out.info.data)->filename_download, "one.png");
  EXPECT_EQ(ReadText(DataFolder() / "f1.txt"), out.info.data) << "the answer as received";

  // Online, every request goes to the server and refreshes the file.
  WriteText(DataFolder() / "f1.txt", "{\"data\":{\"id\":\"stale\"}}");
  EXPECT_EQ(Info("f1").info.data, out.info.data);
  EXPECT_EQ(ReadText(DataFolder() / "f1.txt"), out.info.data);
  EXPECT_EQ(server.Count("GET", "/files/f1"), 2u);
  for (const auto& entry : fs::directory_iterator(DataFolder()))
    EXPECT_EQ(entry.path().extension(), ".txt") << "no temporary file is left: " << entry.path();
}

TEST_F(CmsReadSideTest, OfflineTheInfoFileStandsIn) {
  // A loopback port on which nothing listens makes the connection fail at once, which stands for
  // being offline without depending on the machine's network.
  const int closed = Testing::ClosedLoopbackPort();
  ASSERT_GT(closed, 0);
  handler = MakeHandler("http://127.0.0.1:" + std::to_string(closed) + "/");

  struct Case {
    const char* name;
    std::optional<std::string> file;  // none: no info file
    Status status;
    std::string data;
    bool fileAfter;
  };
  const Case cases[] = {
      {"a cached answer", std::string(R"({"data":{"id":"c1"}})"), Status::Success, R"({"data":{"id":"c1"}})", true},
      {"an empty file", std::string(), Status::NotFound, "", false},
      {"no file", std::nullopt, Status::NotFound, "", false},
  };
  for (const Case& c : cases) {
    const fs::path path = DataFolder() / "c1.txt";
    // Removing a file that isn't there is no error for std::filesystem, so the first round can run
    // this line too.
    fs::remove(path);
    if (c.file) WriteText(path, *c.file);
    world.GetLog().Clear();
    const InfoOutcome out = Info("c1");
    EXPECT_EQ(out.calls, 1) << c.name;
    EXPECT_EQ(out.info.result, c.status) << c.name;
    EXPECT_EQ(out.info.data, c.data) << c.name;
    EXPECT_EQ(fs::exists(path), c.fileAfter) << c.name;
    EXPECT_EQ(Logged("Error: asset info file is empty. Deleting."), c.file && c.file->empty()) << c.name;
  }
}

TEST_F(CmsReadSideTest, AServerThatRefusesOrAnswersBadlyFallsBackOrFails) {
  server.AddFile(File("f1", "one.png", "f1.png"));
  WriteText(DataFolder() / "f1.txt", "cached");
  struct Case {
    CmsFault fault;
    Status status;
    std::string data;
  };
  // Falling back depends on whether the server gave a usable response at all. An error status or a
  // broken transfer leads to the file, but an empty answer counts as an answer and becomes an
  // error, even though a file is at hand.
  const Case cases[] = {
      {CmsFault::Status, Status::Success, "cached"},    // refused: the file stands in
      {CmsFault::Truncate, Status::Success, "cached"},  // broken transfer: likewise
      {CmsFault::Empty, Status::GenericError, ""},      // answered, but nothing
  };
  for (const Case& c : cases) {
    server.SetFault("GET", "/files/f1", c.fault, 404, 1);
    const InfoOutcome out = Info("f1");
    EXPECT_EQ(out.info.result, c.status) << static_cast<int>(c.fault);
    EXPECT_EQ(out.info.data, c.data) << static_cast<int>(c.fault);
    EXPECT_EQ(ReadText(DataFolder() / "f1.txt"), "cached") << "a failed or empty answer never replaces the file";
  }
}

TEST_F(CmsReadSideTest, AnEmptyUuidIsAParameterErrorWithoutARequest) {
  const InfoOutcome out = Info("");
  EXPECT_EQ(out.info.result, Status::ParameterError);
  EXPECT_TRUE(Logged("Error: uuid for GetAssetInfo() is null or empty"));
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(CmsReadSideTest, AnIdThatIsNoPlainFileNameNeverReachesTheDisk) {
  // Served by the server (no "/" in it), yet no name to write in the data folder.
  server.AddFile(File("..\\evil", "e.png", "e.png"));
  EXPECT_EQ(Info("..\\evil").info.result, Status::Success);
  // Passes whether the data folder was never created or exists but is empty, since either way
  // nothing was written.
  EXPECT_FALSE(fs::exists(DataFolder()) && !fs::is_empty(DataFolder())) << "nothing written";

  // Offline, a file planted where "../evil" would lead is not read.
  WriteText(DataFolder().parent_path() / "evil.txt", "planted");
  // The server holds no object under these ids, so each look-up is left with the file as its last
  // resort. From the data folder, both "../evil" and "a/../../evil" would lead to the planted
  // evil.txt one level up, so its text would show in the data if the id were used as a path.
  for (const char* id : {"../evil", "..", "a/../../evil"}) {
    const InfoOutcome out = Info(id);
    EXPECT_EQ(out.info.result, Status::NotFound) << id;
    EXPECT_EQ(out.info.data, "") << id;
  }
  EXPECT_EQ(ReadText(DataFolder().parent_path() / "evil.txt"), "planted");
}

TEST_F(CmsReadSideTest, PendingAnswersAreDroppedWhenTheSourceGoes) {
  server.AddFile(File("f1", "one.png", "f1.png"));
  server.SetFault("GET", "/files/", CmsFault::Stall, 500, 1);
  server.SetFault("GET", "/files/f1", CmsFault::Stall, 500, 1);
  int calls = 0;
  handler->ListAllAssets([&](auto) { ++calls; }, [&](auto, auto&) { ++calls; }, {});
  handler->GetAssetInfo("f1", InfoType::Asset, [&](const auto&) { ++calls; });
  // Waits until the server really holds both requests, so that the handler is destroyed with
  // answers outstanding and not before anything was sent.
  ASSERT_TRUE(world.PumpUntil([&] { return server.StalledCount() == 2; }, kWaitBound));
  handler->GetAssetInfo("", InfoType::Asset, [&](const auto&) { ++calls; });  // answered next frame, if at all
  handler.reset();
  server.ReleaseStalled();
  // The condition is never true, so this simply runs frames for the given time and lets the
  // released replies arrive. The result is ignored because running out of time is the intended
  // end.
  world.PumpUntil([&] { return false; }, 0.3);
  EXPECT_EQ(calls, 0);
}

// ---------------------------------------------------------------- the token

TEST_F(CmsReadSideTest, TheTokenNeverReachesALogLine) {
  AddTree();
  server.AddFile(File("f1", "one.png", "f1.png"));
  // From here each step takes another way to fail: a refused bundle list, a broken folder
  // transfer, a refused file list, a refused info request, a closed port and an outside host. The
  // log is not cleared in between, so the check at the end covers the lines of them all.
  server.SetFault("GET", "/items/assetbundles", CmsFault::Status, 401, 1);
  ASSERT_EQ(Reload(), 1);
  server.SetFault("GET", "/folders/", CmsFault::Truncate, 500, 1);
  ASSERT_EQ(Reload(), 1);
  server.SetFault("GET", "/files/", CmsFault::Status, 403, 1);
  ASSERT_EQ(Reload(), 1);
  Info("f1");
  server.SetFault("GET", "/files/f1", CmsFault::Status, 500, 1);
  Info("f1");
  handler = MakeHandler("http://127.0.0.1:" + std::to_string(Testing::ClosedLoopbackPort()) + "/");
  Info("f1");
  List();
  handler = MakeHandler("http://cms.example.invalid/");
  List();

  const auto lines = ConsoleTexts();
  ASSERT_FALSE(lines.empty());
  // At least one redacted address must be present. Otherwise the search below would also pass if
  // addresses were not logged at all, and would say nothing about redaction.
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("access_token=***") != std::string::npos; }))
      << "failures name the address, redacted";
  for (const std::string& line : lines) EXPECT_EQ(line.find(kToken), std::string::npos) << line;
}

TEST_F(CmsReadSideTest, AnAddressThatMayNotCarryTheTokenGetsNothingSent) {
  // One fake client serves all the handlers here, so its count of zero covers every address tried
  // so far, and the first https request is number 0.
  auto fake = std::make_shared<Platform::Net::FakeHttpClient>(world.MainQueue());
  // Plain http to an outside host, a scheme other than http on a loopback address, and a host name
  // that merely begins with 127.0.0.1. The last one would pass if the host were compared by prefix
  // instead of as a whole.
  for (const char* base : {"http://cms.example.org/", "ftp://127.0.0.1/", "http://127.0.0.1.example.org/"}) {
    handler = MakeHandler(base, fake);
    world.GetLog().Clear();
    const ListOutcome list = List();
    ASSERT_TRUE(list.failure) << base;
    EXPECT_EQ(*list.failure, Status::NotFound) << base;
    EXPECT_EQ(Info("f1").info.result, Status::NotFound) << base;
    EXPECT_EQ(Reload(), 1) << base << ": the chain still gets its completion";
    EXPECT_EQ(fake->SentCount(), 0u) << base;
    EXPECT_TRUE(Logged("CMS request not sent")) << base;
    for (const auto& line : ConsoleTexts()) EXPECT_EQ(line.find(kToken), std::string::npos) << line;
  }
  handler = MakeHandler("https://cms.example.org/", fake);
  handler->ReloadFileList({});
  // Checked without running a frame, so the folder request must leave inside the call itself. Only
  // answers wait for a later frame.
  EXPECT_EQ(fake->SentCount(), 1u) << "https may carry it";
  EXPECT_EQ(fake->Request(0).url.rfind("https://cms.example.org/folders/?access_token=", 0), 0u);
}

}  // namespace
}  // namespace Mirvel::Data
