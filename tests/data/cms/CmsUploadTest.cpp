// The CMS source's write side: uploads into the user's folder of the project
// (with the folders found or made on the way), the retry rule, progress, and
// deletion. Against the loopback CMS over real sockets through our libcurl
// client; the network takes no virtual time (frames of zero length run while
// an exchange is in flight), so retry spacing is measured on the world clock.
// Progress rounding uses the scripted fake client.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "data/CmsObjects.h"
#include "data/ILoginState.h"
#include "data/MimeTypes.h"
#include "data/WebUploadDownloadHandler.h"
#include "data/cms/CmsTestServer.h"
#include "engine/World.h"
#include "frame/Logger.h"
#include "support/FakeHttpClient.h"
#include "platform/net/NetServices.h"

namespace Mirvel::Data::Testing {
namespace {

namespace fs = std::filesystem;
using Engine::World;
using Mirvel::Testing::CmsFault;
using Mirvel::Testing::CmsTestFile;
using Mirvel::Testing::CmsTestFolder;
using Mirvel::Testing::CmsTestPart;
using Mirvel::Testing::CmsTestRequest;
using Mirvel::Testing::CmsTestServer;
using Platform::Net::HttpCompletion;
using Platform::Net::HttpMethod;
using Platform::Net::HttpRequest;
using Platform::Net::HttpRequestHandle;
using Platform::Net::HttpResponse;
using Platform::Net::IHttpClient;
using Status = UploadDownloadHandlerStatus;

// Drives WebUploadDownloadHandler through uploads, folder look-ups and deletions, and checks both
// what its callbacks report and what reaches the server. The main fixture gives the handler a
// login and a RecordingClient wrapped around the real client; Record ties the callbacks to an
// Outcome, and the frame helpers run the world until that Outcome has ended. Frame lets real
// exchanges finish before it moves the world clock, so the measured gaps do not depend on the
// machine's speed. The handler finds assets to delete in its cached list, so deletion tests load
// that list first. The progress tests swap the server for a client whose reports and answers are
// scripted.
constexpr const char* kProject = "Testproject";
constexpr const char* kEmail = "anna@example.org";

// The signed-in state is derived from email, so the two cannot disagree, and a test signs the user
// in or out by changing that one string. No test here raises the login event.
class FakeLogin : public ILoginState {
 public:
  bool IsLoggedIn() const override { return !email.empty(); }
  std::string LoggedInEmail() const override { return email; }
  Engine::Event<>& OnUserLogin() override { return onUserLogin; }
  Engine::WeakAnchor& Anchor() { return anchor; }

  std::string email;  // empty: nobody signed in
  Engine::Event<> onUserLogin;
  Engine::WeakAnchor anchor;
};

// Passes requests on to the real client and notes when each was sent (world
// time), what it asked for and how it ended, and how many are in flight.
class RecordingClient : public IHttpClient {
 public:
  struct Sent {
    double time = 0;
    HttpMethod method = HttpMethod::Get;
    std::string url;
    // Empty while the request is in flight; set when its completion runs, for failed exchanges
    // too.
    std::optional<HttpResponse> response;
  };
  // Kept in a shared object of its own because each completion holds on to it: an answer that
  // arrives after the client is gone still has a valid log to write to.
  struct Log {
    std::vector<Sent> sent;
    int inFlight = 0;
  };

  RecordingClient(std::shared_ptr<IHttpClient> inner, World& world) : inner_(std::move(inner)), world_(world) {}

  HttpRequestHandle Send(HttpRequest request, HttpCompletion done) override {
    // Logged before the request is passed on, because the call below moves it away and the
    // completion needs an entry to fill.
    log_->sent.push_back({world_.GetClock().Time(), request.method, request.url, std::nullopt});
    ++log_->inFlight;
    // An index, not a reference: a later Send may make the vector reallocate while this request is
    // still in flight.
    const std::size_t index = log_->sent.size() - 1;
    return inner_->Send(std::move(request),
                        [log = log_, index, done = std::move(done)](HttpResponse response) mutable {
                          --log->inFlight;
                          // Copied here because the next line moves the response away. The log is
                          // up to date before done runs, so whatever done starts already sees this
                          // request as ended.
                          log->sent[index].response = response;
                          done(std::move(response));
                        });
  }

  const std::vector<Sent>& SentRequests() const { return log_->sent; }
  int InFlight() const { return log_->inFlight; }
  // Matches the whole URL, query included, and gives world-clock times in the order of sending;
  // empty when nothing matches.
  std::vector<double> TimesOf(HttpMethod method, const std::string& url) const {
    std::vector<double> out;
    for (const Sent& s : log_->sent)
      if (s.method == method && s.url == url) out.push_back(s.time);
    return out;
  }

 private:
  std::shared_ptr<IHttpClient> inner_;
  World& world_;
  std::shared_ptr<Log> log_ = std::make_shared<Log>();
};

// What one operation reported.
struct Outcome {
  // A count, not a flag, so that a second report of the same operation shows up as 2.
  int completed = 0;
  int failed = 0;
  // Starts as Success, so a test that expects an error status cannot pass on the default value.
  Status status = Status::Success;
  std::string message;
  std::vector<float> progress;
  std::vector<double> progressTimes;
  int progressAfterEnd = 0;
  bool Ended() const { return completed + failed > 0; }
};

// The members stand in the order in which the handler takes its callbacks, and Record fills them
// by position, so a reordering here has to be made there too.
struct Callbacks {
  OnHandlerDone onCompleted;
  OnHandlerFailed onFailed;
  OnHandlerProgress onProgress;
};

// The callbacks keep references to out and world, so both must live until the handler can no
// longer call back. The Callbacks object itself may go earlier.
Callbacks Record(Outcome& out, World& world) {
  return {[&out] { ++out.completed; },
          [&out](Status status, const UploadDownloadError& error) {
            ++out.failed;
            out.status = status;
            out.message = error.message;
          },
          [&out, &world](float value) {
            // Looks at the end counts first, so a report that comes after the end is noticed even
            // within the same frame.
            if (out.Ended()) ++out.progressAfterEnd;
            out.progress.push_back(value);
            out.progressTimes.push_back(world.GetClock().Time());
          }};
}

// A request header by name in any letter case; nullopt when it was not sent.
std::optional<std::string> Header(const CmsTestRequest& r, const std::string& name) {
  auto lower = [](std::string t) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF, which a plain char above 127 may become.
    for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t;
  };
  for (const auto& [k, v] : r.headers)
    if (lower(k) == lower(name)) return v;
  return std::nullopt;
}

// One string such as "title,type,folder,file" lets a single comparison check names, number and
// order of the parts.
std::string PartNames(const std::vector<CmsTestPart>& parts) {
  std::string names;
  for (const CmsTestPart& p : parts) names += (names.empty() ? "" : ",") + p.name;
  return names;
}

class CmsUploadTest : public ::testing::Test {
 protected:
  // Optional so that a test can start a new server with emplace() or take it away with reset(). A
  // new server has its own address, so MakeHandler must be called again after emplace().
  std::optional<CmsTestServer> server{std::in_place};  // declared first: stopped after the world let go of it
  World world;
  FakeLogin login;
  std::shared_ptr<RecordingClient> client;
  std::unique_ptr<WebUploadDownloadHandler> handler;
  // Address of the server started in SetUp. It is not updated when a test replaces the server, so
  // the tests that do so ask the new server itself.
  std::string baseAddress;

  void SetUp() override {
    ASSERT_TRUE(server->IsRunning());
    world.MakeCurrent();
    General::Logger::SetBuildFlags({.developmentEditor = true, .debugBuild = true});
    baseAddress = server->BaseAddress();
    client = std::make_shared<RecordingClient>(Platform::Net::NetServices::Of(world).Http(), world);
    MakeHandler(server->BaseAddress(), server->VideoUploaderAddress());
    // Set after the handler was given the login: the handler refers to the object, so later
    // changes of email reach it too.
    login.email = kEmail;
  }

  // Runs after every test of this fixture and of those derived from it: whatever the test did, no
  // log line may contain the access token.
  void TearDown() override {
    for (const Engine::LogLine& line : world.GetLog().Lines())
      EXPECT_EQ(line.text.find(CmsTestServer::kToken), std::string::npos) << line.text;
  }

  // Replaces the current handler but keeps the client, whose log therefore runs on across
  // handlers. Tests that build several handlers compare with the log size taken beforehand.
  void MakeHandler(const std::string& base, const std::string& videoUploader) {
    CmsSettings settings;
    settings.cmsBaseAddress = base;
    settings.accessToken = CmsTestServer::kToken;
    settings.projectName = kProject;
    settings.assetBundleFolderId = "bundles";
    settings.cmsVideoUploaderAddress = videoUploader;
    settings.dataFolder = world.DataFolder();
    handler = std::make_unique<WebUploadDownloadHandler>(settings, client);
    handler->SetLoginState(Engine::MakeWeak(&login));
  }

  std::string MakeFile(const std::string& name, const std::string& bytes = "some file bytes") {
    const fs::path dir = world.DataFolder() / "picked";
    fs::create_directories(dir);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is handed out. A file of the same name is overwritten.
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return (dir / name).string();
  }

  // The project's top folder and the user's folder, plus target folders in it.
  void AddTree(const std::vector<std::string>& targets, bool withUser = true) {
    // The ids are fixed so that tests can name them: "proj", "user" and "t" plus the folder name,
    // so "_Audio" gets "t_Audio". Without the user folder the targets are left out as well, since
    // they would have no parent.
    server->AddFolder({"proj", kProject, ""});
    if (!withUser) return;
    server->AddFolder({"user", kEmail, "proj"});
    for (const std::string& t : targets) server->AddFolder({"t" + t, t, "user"});
  }

  // Lets real I/O finish without virtual time passing, then runs one frame.
  void Frame() {
    // Real time only bounds a hung exchange; it never decides an outcome.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      // Workers are waited for first, as they may still be about to send something; only then does
      // the in-flight count say whether the frame can go on.
      world.Workers().WaitIdle();
      if (client->InFlight() == 0) break;
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "an exchange did not end";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      // A step of zero length lets finished exchanges deliver their answers without moving the
      // world clock, so no retry delay can run down while real I/O is pending.
      world.Step(0.0);
    }
    world.Step(1.0 / 60.0);
  }
  // The limit counts world time, not real time. The condition is tested before each frame and once
  // more at the end, so one that already holds costs no frame and one met in the last frame still
  // counts.
  bool RunUntil(const std::function<bool()>& done, double maxSeconds = 20.0) {
    const double end = world.GetClock().Time() + maxSeconds;
    while (!done() && world.GetClock().Time() < end) Frame();
    return done();
  }
  // Runs whole frames, so it may go past the asked time by up to about a sixtieth of a second.
  void RunFor(double seconds) {
    const double end = world.GetClock().Time() + seconds;
    while (world.GetClock().Time() < end) Frame();
  }

  Outcome Upload(const std::string& path, std::optional<std::string> folder = std::nullopt) {
    Outcome out;
    Callbacks cb = Record(out, world);
    handler->UploadAsset(path, folder, cb.onCompleted, cb.onFailed, cb.onProgress);
    // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and so cannot be
    // used in a function that returns an Outcome.
    EXPECT_TRUE(RunUntil([&] { return out.Ended(); }));
    RunFor(1.5);  // nothing more may arrive
    return out;
  }

  // Leaves the query out, so "GET /folders/" stands for a list request whatever its paging, while
  // the trailing slash keeps it apart from the creating "POST /folders".
  std::vector<std::string> Sequence() const {
    std::vector<std::string> out;
    for (const CmsTestRequest& r : server->Requests()) out.push_back(r.method + " " + r.path);
    return out;
  }
  // Records a failure unless exactly one request matches. With none the caller gets an empty
  // request, with several the first, and the test goes on.
  CmsTestRequest Only(const std::string& method, const std::string& path) const {
    std::vector<CmsTestRequest> found;
    for (const CmsTestRequest& r : server->Requests())
      if (r.method == method && r.path == path) found.push_back(r);
    EXPECT_EQ(found.size(), 1u) << method << " " << path;
    return found.empty() ? CmsTestRequest{} : found.front();
  }
  bool ConsoleHas(const std::string& text) { return world.GetLog().Contains(text); }

  // Fills the handler's cached asset list. An error also sets done, so a failed list ends the wait
  // at once instead of using up the full 20 seconds.
  void LoadList() {
    bool done = false;
    handler->ListAllAssets([&](std::shared_ptr<AssetListDownloadResult>) { done = true; },
                           [&](Status, const UploadDownloadError& e) {
                             ADD_FAILURE() << "list failed: " << e.message;
                             done = true;
                           },
                           {});
    ASSERT_TRUE(RunUntil([&] { return done; }));
  }
};

// ---------------------------------------------------------------------------
// Target folders and MIME types

TEST(CmsUploadTargetFolderTest, TargetFolderAndFormFollowTheExtensionInAnyCase) {
  struct Case {
    const char* path;
    std::optional<std::string> folder;
  };
  // Only the last path component counts: "dir.jpg/file" has no extension, and "dir/.mp4" is a name
  // that starts with a dot, not a video. Not every known media type has a folder either: .wav gets
  // none although it has a MIME type.
  const Case cases[] = {
      {"a/Photo.jpg", "_Vista Images"}, {"x.JPEG", "_Vista Images"}, {"p.Png", "_Vista Images"},
      {"v.MP4", "_Videos"},             {"v.mov", "_Videos"},        {"v.m4v", "_Videos"},
      {"v.vp8", "_Videos"},             {"v.WebM", "_Videos"},       {"s.mp3", "_Audio"},
      {"s.OGG", "_Audio"},              {"s.m4a", "_Audio"},         {"s.aac", "_Audio"},
      {"s.wav", std::nullopt},          {"notes.txt", std::nullopt}, {"model.glb", std::nullopt},
      {"noextension", std::nullopt},    {"dir.jpg/file", std::nullopt}, {"dir/.mp4", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::optional<std::string> folder = WebUploadDownloadHandler::GetTargetFolderForFile(c.path);
    EXPECT_EQ(folder, c.folder);
    // The upload picks its form from the MIME type: every video extension
    // must go to the video uploader, and nothing else may.
    if (folder) {
      const bool videoForm = MimeTypeForPath(c.path).find("video") != std::string_view::npos;
      EXPECT_EQ(videoForm, *folder == "_Videos") << MimeTypeForPath(c.path);
    }
  }
}

TEST(CmsUploadTargetFolderTest, MimeTypesByExtension) {
  struct Case {
    const char* path;
    const char* type;
  };
  // Anything without a usable extension falls back to application/octet-stream: an unknown one, a
  // name that is only a dot and a word, a trailing dot, or a dot in a directory name. Backslashes
  // separate directories as slashes do.
  const Case cases[] = {
      {"Photo.JPG", "image/jpeg"},     {"a.jpeg", "image/jpeg"},          {"C:\\pics\\a.png", "image/png"},
      {"clip.mp4", "video/mp4"},       {"clip.MOV", "video/quicktime"},   {"clip.webm", "video/webm"},
      {"song.mp3", "audio/mpeg"},      {"song.ogg", "audio/ogg"},         {"song.m4a", "audio/mp4"},
      {"song.wav", "audio/wav"},       {"m.glb", "model/gltf-binary"},    {"m.gltf", "model/gltf+json"},
      {"d.json", "application/json"},  {"t.txt", "text/plain"},           {"x.unknownext", "application/octet-stream"},
      {".profile", "application/octet-stream"}, {"noext", "application/octet-stream"},
      {"dir.png/file", "application/octet-stream"}, {"trailingdot.", "application/octet-stream"},
  };
  for (const Case& c : cases) EXPECT_EQ(MimeTypeForPath(c.path), c.type) << c.path;
  // Here the extension is passed with its dot, again in any letter case; the empty string gets the
  // fallback.
  EXPECT_EQ(MimeTypeForExtension(".GLB"), "model/gltf-binary");
  EXPECT_EQ(MimeTypeForExtension(""), "application/octet-stream");
}

// ---------------------------------------------------------------------------
// Checks before anything is sent

TEST_F(CmsUploadTest, FailedChecksAnswerLaterWithTheirStatusAndSendNothing) {
  struct Case {
    const char* name;
    bool loggedIn;
    std::string path;  // "" stays empty; a name is made as a file unless it starts with "missing"
    Status status;
    const char* message;
  };
  const std::string dir = (world.DataFolder() / "picked").string();
  // Each row breaks one condition and keeps the others: "Photo.jpg" is really created for the row
  // without a user, and "folder.jpg/" has an image extension, so only its being a directory can
  // stop it.
  const Case cases[] = {
      {"no user", false, "Photo.jpg", Status::GenericError, "No User is logged in"},
      {"empty path", true, "", Status::GenericError, "File path is invalid"},
      {"missing file", true, "missing.jpg", Status::GenericError, "File path is invalid"},
      {"a folder", true, "folder.jpg/", Status::GenericError, "File path is invalid"},
      {"text file", true, "notes.txt", Status::UnsupportedFileType,
       "Could not determine target folder. Either none was specified or the file type is not supported."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    login.email = c.loggedIn ? kEmail : "";
    std::string path;
    if (!c.path.empty()) {
      path = dir + "/" + c.path;
      // A trailing slash asks for a directory; any other name becomes a real file unless it starts
      // with "missing".
      if (c.path.back() == '/')
        fs::create_directories(path);
      else if (c.path.rfind("missing", 0) != 0)
        path = MakeFile(c.path);
    }
    Outcome out;
    Callbacks cb = Record(out, world);
    handler->UploadAsset(path, std::nullopt, cb.onCompleted, cb.onFailed, cb.onProgress);
    // The callback must not run inside UploadAsset itself, so a caller can finish its own set-up
    // before any outcome arrives.
    EXPECT_FALSE(out.Ended()) << "answers in a later frame";
    ASSERT_TRUE(RunUntil([&] { return out.Ended(); }, 2.0));
    // Longer than the one-second retry delay, so a check that was wrongly retried would show up as
    // a second failure or as a request.
    RunFor(2.5);
    EXPECT_EQ(out.failed, 1);
    EXPECT_EQ(out.completed, 0);
    EXPECT_EQ(out.status, c.status);
    EXPECT_EQ(out.message, c.message);
    // Even a refused upload reports 0 once, and nothing after that.
    EXPECT_EQ(out.progress, std::vector<float>{0.0f});
  }
  // Both sides are checked: the client's log would also show a request that was sent but never
  // reached the server.
  EXPECT_TRUE(client->SentRequests().empty());
  EXPECT_TRUE(server->Requests().empty());
}

// ---------------------------------------------------------------------------
// Folders and the two request forms

TEST_F(CmsUploadTest, FirstUploadInAFreshProjectMakesTheThreeFoldersInOrderThenSendsTheFileForm) {
  const std::string path = MakeFile("Photo.jpeg", "JPEG bytes here");
  const Outcome out = Upload(path);
  EXPECT_EQ(out.completed, 1);
  EXPECT_EQ(out.failed, 0);

  // Each missing level costs a list request and a creation, for the project, the user and the
  // target folder in turn. Each needs the id of the one before as its parent, so they cannot be
  // made in another order.
  EXPECT_EQ(Sequence(), (std::vector<std::string>{"GET /folders/", "POST /folders", "GET /folders/", "POST /folders",
                                                  "GET /folders/", "POST /folders", "POST /files"}));
  const std::vector<CmsTestFolder> folders = server->Folders();
  ASSERT_EQ(folders.size(), 3u);
  EXPECT_EQ(folders[0].name, kProject);
  EXPECT_EQ(folders[0].parent, "");
  EXPECT_EQ(folders[1].name, kEmail);
  EXPECT_EQ(folders[1].parent, folders[0].id);
  EXPECT_EQ(folders[2].name, "_Vista Images");
  EXPECT_EQ(folders[2].parent, folders[1].id);

  std::vector<std::string> bodies;
  for (const CmsTestRequest& r : server->Requests()) {
    if (r.method == "POST" && r.path == "/folders") {
      bodies.push_back(r.body);
      // rfind with position 0 tests for a prefix, so a charset after the media type would be
      // accepted.
      EXPECT_EQ(Header(r, "Content-Type").value_or("").rfind("application/json", 0), 0u);
    }
    if (r.path == "/folders/") {
      EXPECT_EQ(r.target, "/folders/?limit=-1&meta=filter_count");
      EXPECT_EQ(Header(r, "Authorization").value_or(""), std::string("Bearer ") + CmsTestServer::kToken);
    }
  }
  // The top folder links to no parent: null (servers refuse "").
  EXPECT_EQ(bodies, (std::vector<std::string>{R"({"name":"Testproject","parent":null})",
                                              R"({"name":"anna@example.org","parent":")" + folders[0].id + "\"}",
                                              R"({"name":"_Vista Images","parent":")" + folders[1].id + "\"}"}));

  const CmsTestRequest upload = Only("POST", "/files");
  EXPECT_EQ(Header(upload, "Authorization").value_or(""), std::string("Bearer ") + CmsTestServer::kToken);
  // The token travels in the header only; an empty query shows that it is not repeated in the URL.
  EXPECT_TRUE(upload.query.empty());
  ASSERT_EQ(PartNames(upload.parts), "title,type,folder,file");
  // The title is the file name without its extension, while the file part keeps the full name
  // "Photo.jpeg".
  EXPECT_EQ(upload.parts[0].value, "Photo");
  EXPECT_EQ(upload.parts[1].value, "image/jpeg");
  EXPECT_EQ(upload.parts[2].value, folders[2].id);
  EXPECT_EQ(upload.parts[3].filename, "Photo.jpeg");
  EXPECT_EQ(upload.parts[3].contentType, "image/jpeg");
  EXPECT_EQ(upload.parts[3].value, "JPEG bytes here");
  EXPECT_EQ(server->TokenFailures(), 0);
  ASSERT_EQ(server->Files().size(), 1u);
  EXPECT_EQ(server->Files()[0].folder, folders[2].id);
  ASSERT_FALSE(out.progress.empty());
  EXPECT_EQ(out.progress.front(), 0.0f);
  EXPECT_EQ(out.progress.back(), 1.0f) << "a small file sent between two reports still ends at 1";
}

TEST_F(CmsUploadTest, FoldersOnALaterPageOfACappedListAreFoundNotMadeAgain) {
  for (int i = 0; i < 7; ++i) server->AddFolder({"other" + std::to_string(i), "Other" + std::to_string(i), ""});
  AddTree({"_Vista Images"});
  // Seven other folders and the three of the tree make ten, served as pages of 3, 3, 3 and 1. The
  // project and user folders lie on the third page and the target alone on the fourth, so stopping
  // early would create duplicates.
  server->SetListCap(3);
  const Outcome out = Upload(MakeFile("Photo.jpg"));
  EXPECT_EQ(out.completed, 1);
  EXPECT_EQ(server->Count("POST", "/folders"), 0u);
  EXPECT_EQ(server->Count("GET", "/folders/"), 4u) << "ten folders, three a page";
  ASSERT_EQ(server->Files().size(), 1u);
  EXPECT_EQ(server->Files()[0].folder, "t_Vista Images");
}

TEST_F(CmsUploadTest, AVideoInCapitalsGoesToTheVideoUploaderWithTheTokenAsAFormPart) {
  AddTree({});  // the project and user folders exist; "_Videos" does not yet
  const std::string path = MakeFile("Clip.MP4", "video bytes");
  const Outcome out = Upload(path);
  EXPECT_EQ(out.completed, 1);

  EXPECT_EQ(Sequence(), (std::vector<std::string>{"GET /folders/", "POST /folders", "POST /vcon/uploader"}));
  EXPECT_EQ(Only("POST", "/folders").body, R"({"name":"_Videos","parent":"user"})");
  // The server keeps folders in the order of creation, so the last one is the "_Videos" folder
  // just made.
  const std::string videosId = server->Folders().back().id;
  const CmsTestRequest upload = Only("POST", "/vcon/uploader");
  // This form has no Authorization header: the token is its first part. It also lacks the title
  // and type parts that the file form carries.
  EXPECT_FALSE(Header(upload, "Authorization").has_value());
  EXPECT_TRUE(upload.query.empty());
  ASSERT_EQ(PartNames(upload.parts), "token,folder,file");
  EXPECT_EQ(upload.parts[0].value, CmsTestServer::kToken);
  EXPECT_EQ(upload.parts[1].value, videosId);
  EXPECT_EQ(upload.parts[2].filename, "Clip.MP4");
  EXPECT_EQ(upload.parts[2].contentType, "video/mp4");
  EXPECT_EQ(upload.parts[2].value, "video bytes");
  EXPECT_EQ(server->TokenFailures(), 0);
}

TEST_F(CmsUploadTest, AProjectFolderThatIsNotAtTheTopDoesNotCount) {
  server->AddFolder({"other", "Other", ""});
  // A complete project, user and target chain with the right names, but hanging below "other".
  // Matching by name alone would find it and create nothing.
  server->AddFolder({"nested", kProject, "other"});
  server->AddFolder({"nestedUser", kEmail, "nested"});
  server->AddFolder({"nestedTarget", "_Audio", "nestedUser"});
  const Outcome out = Upload(MakeFile("song.mp3"));
  EXPECT_EQ(out.completed, 1);

  EXPECT_EQ(server->Count("POST", "/folders"), 3u);
  const std::vector<CmsTestFolder> folders = server->Folders();
  // Four folders from the set-up and three new ones, so the new chain sits at indices 4, 5 and 6.
  ASSERT_EQ(folders.size(), 7u);
  EXPECT_EQ(folders[4].name, kProject);
  EXPECT_EQ(folders[4].parent, "") << "a new top folder";
  ASSERT_EQ(server->Files().size(), 1u);
  EXPECT_EQ(server->Files()[0].folder, folders[6].id);
  EXPECT_EQ(Only("POST", "/files").parts[1].value, "audio/mpeg");
}

TEST_F(CmsUploadTest, AGivenFolderNameIsUsedWhateverTheFileType) {
  AddTree({"Docs"});
  // Without a folder name a .txt file is refused as unsupported; naming one skips the choice by
  // extension, and the MIME type then only fills the type part.
  const Outcome out = Upload(MakeFile("notes.txt", "hello"), "Docs");
  EXPECT_EQ(out.completed, 1);
  const CmsTestRequest upload = Only("POST", "/files");
  EXPECT_EQ(upload.parts[1].value, "text/plain");
  EXPECT_EQ(upload.parts[2].value, "tDocs");
  EXPECT_EQ(server->Count("POST", "/folders"), 0u);
}

TEST_F(CmsUploadTest, GetDirectoryFindsOrMakesOnlyWhatItIsAskedFor) {
  struct Case {
    const char* name;
    bool withUser;
    std::string folder;
    bool create;
    bool found;
    std::string foundId;  // "" when a fresh id is expected
    std::size_t creations;
    std::size_t lists;
  };
  // The create flag governs the asked folder only. In the last row it is false, yet the user
  // folder is made, which costs one creation and a second list request before the answer "not
  // found".
  const Case cases[] = {
      {"existing target", true, "_Audio", false, true, "t_Audio", 0, 1},
      {"the user folder itself", true, kEmail, false, true, "user", 0, 1},
      {"missing, no creation asked", true, "Missing", false, false, "", 0, 1},
      {"missing, creation asked", true, "Missing", true, true, "", 1, 1},
      {"no user folder: made anyway", false, "Missing", false, false, "", 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server for each row, so the request counts start from zero and no folder made by an
    // earlier row can be found.
    server.emplace();
    ASSERT_TRUE(server->IsRunning());
    MakeHandler(server->BaseAddress(), server->VideoUploaderAddress());
    AddTree({"_Audio"}, c.withUser);
    // The outer optional says whether an answer came at all, which keeps "not answered yet" apart
    // from "answered: not found".
    std::optional<std::pair<bool, std::optional<CmsFolderObject>>> answer;
    handler->GetDirectory(c.folder, c.create,
                          [&](bool ok, std::optional<CmsFolderObject> folder) { answer.emplace(ok, folder); });
    ASSERT_TRUE(RunUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer->first, c.found);
    EXPECT_EQ(answer->second.has_value(), c.found);
    if (c.found && !c.foundId.empty()) EXPECT_EQ(answer->second->id, c.foundId);
    if (c.found) EXPECT_EQ(answer->second->name, c.folder);
    EXPECT_EQ(server->Count("POST", "/folders"), c.creations);
    EXPECT_EQ(server->Count("GET", "/folders/"), c.lists);
  }
}

TEST_F(CmsUploadTest, AFailedFolderCreationIsLoggedAndFailsTheLookUp) {
  server->SetFault("POST", "/folders", CmsFault::Status, 500);
  std::optional<bool> found;
  handler->GetDirectory("_Audio", true, [&](bool ok, std::optional<CmsFolderObject>) { found = ok; });
  ASSERT_TRUE(RunUntil([&] { return found.has_value(); }));
  EXPECT_FALSE(*found);
  EXPECT_TRUE(ConsoleHas("Error creating folder: the server answered with status 500"));
  // One request only: a look-up on its own is not retried, although an upload would try again
  // after the same status 500.
  EXPECT_EQ(server->Count("POST", "/folders"), 1u);
}

// ---------------------------------------------------------------------------
// Retries

TEST_F(CmsUploadTest, AServerThatRefusesEveryUploadGetsFourTriesOneSecondApart) {
  AddTree({"_Vista Images"});
  server->SetFault("POST", "/files", CmsFault::Status, 500);
  const Outcome out = Upload(MakeFile("Photo.jpg"));
  // Well over one retry delay, so a fifth try would still show up in the counts below.
  RunFor(3.0);
  EXPECT_EQ(out.failed, 1);
  EXPECT_EQ(out.completed, 0);
  EXPECT_EQ(out.status, Status::GenericError);
  EXPECT_EQ(out.message, "Could not upload file");
  EXPECT_EQ(server->Count("GET", "/folders/"), 1u) << "the folder is looked up once";

  // The base address already ends in a slash, so "files" is appended directly. The comparison
  // needs the exact URL the handler built.
  const std::vector<double> times = client->TimesOf(HttpMethod::Post, baseAddress + "files");
  // Four tries are the first one and three retries, so there are three gaps to check.
  ASSERT_EQ(times.size(), 4u);
  for (std::size_t i = 1; i < times.size(); ++i) {
    const double gap = times[i] - times[i - 1];
    EXPECT_GE(gap, 1.0) << i;
    EXPECT_LE(gap, 1.3) << i;  // the 1 s delay, the attempt's 0.1 s reports and frame rounding
  }
}

TEST_F(CmsUploadTest, TriesAreCountedAcrossTheFolderStepAndTheUploadStep) {
  struct Case {
    const char* name;
    int folderListFailures;  // < 0: always
    int uploadFailures;      // < 0: always
    bool completes;
    std::size_t lists;
    std::size_t uploads;
  };
  // Both steps draw on the same four tries. In the second row try 1 fails on the list, try 2 lists
  // and fails on the upload, tries 3 and 4 fail on the upload: two lists and three uploads. A
  // folder once found is kept for the later tries.
  const Case cases[] = {
      {"folder list fails once", 1, 0, true, 2, 1},
      {"folder list once, then every upload", 1, -1, false, 2, 3},
      {"folder list always", -1, 0, false, 4, 0},
      {"two uploads fail", 0, 2, true, 1, 3},
      {"three uploads fail", 0, 3, true, 1, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.emplace();
    ASSERT_TRUE(server->IsRunning());
    MakeHandler(server->BaseAddress(), server->VideoUploaderAddress());
    AddTree({"_Vista Images"});
    // Zero means that no fault is set at all; a negative count is passed on and keeps the fault in
    // place for every request.
    if (c.folderListFailures != 0) server->SetFault("GET", "/folders/", CmsFault::Status, 503, c.folderListFailures);
    if (c.uploadFailures != 0) server->SetFault("POST", "/files", CmsFault::Status, 500, c.uploadFailures);
    const Outcome out = Upload(MakeFile("Photo.jpg"));
    EXPECT_EQ(out.completed, c.completes ? 1 : 0);
    EXPECT_EQ(out.failed, c.completes ? 0 : 1);
    if (!c.completes) EXPECT_EQ(out.message, "Could not upload file");
    EXPECT_EQ(server->Count("GET", "/folders/"), c.lists);
    EXPECT_EQ(server->Count("POST", "/files"), c.uploads);
  }
}

TEST_F(CmsUploadTest, OnlyFailuresAnotherTryMayCureAreRetried) {
  struct Case {
    const char* name;
    std::string method, path;  // where the fault is
    CmsFault fault;
    int status;
    std::size_t tries;  // requests of that method and path
  };
  // The split is by status: 400, 401, 403 and 404 end the upload after one try, while 408, 429,
  // the 5xx answers and a broken connection use all four. It holds in the same way for the folder
  // list, which is requested before the file.
  const Case cases[] = {
      {"upload refused: bad request", "POST", "/files", CmsFault::Status, 400, 1},
      {"upload refused: not signed in", "POST", "/files", CmsFault::Status, 401, 1},
      {"upload refused: forbidden", "POST", "/files", CmsFault::Status, 403, 1},
      {"upload refused: not found", "POST", "/files", CmsFault::Status, 404, 1},
      {"folder list refused", "GET", "/folders/", CmsFault::Status, 403, 1},
      {"folder creation refused", "POST", "/folders", CmsFault::Status, 400, 1},
      {"server error", "POST", "/files", CmsFault::Status, 502, 4},
      {"server busy", "POST", "/files", CmsFault::Status, 503, 4},
      {"request time-out", "POST", "/files", CmsFault::Status, 408, 4},
      {"too many requests", "POST", "/files", CmsFault::Status, 429, 4},
      {"broken connection", "POST", "/files", CmsFault::Truncate, 0, 4},
      {"folder list server error", "GET", "/folders/", CmsFault::Status, 500, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.emplace();
    ASSERT_TRUE(server->IsRunning());
    MakeHandler(server->BaseAddress(), server->VideoUploaderAddress());
    AddTree({});  // "_Vista Images" is still to be made
    server->SetFault(c.method, c.path, c.fault, c.status);
    const Outcome out = Upload(MakeFile("Photo.jpg"));
    EXPECT_EQ(out.completed, 0);
    EXPECT_EQ(out.failed, 1);
    EXPECT_EQ(out.status, Status::GenericError);
    // The caller gets the same status and text after one try as after four, so only the request
    // count shows whether a failure was retried.
    EXPECT_EQ(out.message, "Could not upload file");
    EXPECT_EQ(server->Count(c.method, c.path), c.tries);
  }
}

TEST_F(CmsUploadTest, AServerThatCannotBeReachedIsTriedFourTimes) {
  // Must be read before the reset below, since an empty optional has no server to ask.
  const std::string address = server->BaseAddress();
  server.reset();  // nobody listens on its port any more
  const std::size_t before = client->SentRequests().size();
  const Outcome out = Upload(MakeFile("Photo.jpg"));
  EXPECT_EQ(out.failed, 1);
  EXPECT_EQ(out.message, "Could not upload file");
  EXPECT_EQ(client->TimesOf(HttpMethod::Get, address + "folders/?limit=-1&meta=filter_count").size(), 4u);
  // Both counts are 4, so nothing but the folder list was attempted: without its answer the upload
  // never gets to creating folders or sending the file.
  EXPECT_EQ(client->SentRequests().size() - before, 4u);
}

TEST_F(CmsUploadTest, TwoUploadsAtOnceEachGetTheirOwnOutcome) {
  AddTree({"_Vista Images", "_Videos"});
  // The fault is tied to one path. Videos are posted to /vcon/uploader instead, so they are
  // untouched by it.
  server->SetFault("POST", "/files", CmsFault::Status, 500);  // images fail, videos go through
  Outcome image;
  Outcome video;
  Callbacks a = Record(image, world);
  Callbacks b = Record(video, world);
  handler->UploadAsset(MakeFile("Photo.jpg"), std::nullopt, a.onCompleted, a.onFailed, a.onProgress);
  handler->UploadAsset(MakeFile("Clip.mp4"), std::nullopt, b.onCompleted, b.onFailed, b.onProgress);
  ASSERT_TRUE(RunUntil([&] { return image.Ended() && video.Ended(); }));
  RunFor(2.0);
  EXPECT_EQ(video.completed, 1);
  EXPECT_EQ(video.failed, 0);
  EXPECT_EQ(image.completed, 0);
  EXPECT_EQ(image.failed, 1);
  EXPECT_EQ(image.message, "Could not upload file");
  // The image uses up its own four tries while the video needs one, so neither the counting nor
  // the callbacks are shared between uploads.
  EXPECT_EQ(server->Count("POST", "/files"), 4u);
  EXPECT_EQ(server->Count("POST", "/vcon/uploader"), 1u);
  EXPECT_EQ(image.progressAfterEnd + video.progressAfterEnd, 0);
}

TEST_F(CmsUploadTest, TheTokenGoesOnlyToAddressesAllowedToCarryIt) {
  struct Case {
    const char* name;
    std::string base;
    std::string videoUploader;
    std::string file;
    std::size_t lists;  // folder-list requests that reach the server
  };
  // An empty address stands for the test server's own. In the first row even the folder list would
  // go to the outside address, so nothing is sent; in the second the list reaches the test server
  // once and only the video form is held back.
  const Case cases[] = {
      {"plain http base address", "http://cms.example.org/", "", "Photo.jpg", 0},
      {"plain http video uploader", "", "http://cms.example.org/vcon/uploader", "Clip.mp4", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.emplace();
    ASSERT_TRUE(server->IsRunning());
    MakeHandler(c.base.empty() ? server->BaseAddress() : c.base,
                c.videoUploader.empty() ? server->VideoUploaderAddress() : c.videoUploader);
    AddTree({"_Vista Images", "_Videos"});
    // The client's log still holds the requests of earlier rows, so the check starts at this
    // position.
    const std::size_t sentBefore = client->SentRequests().size();
    const Outcome out = Upload(MakeFile(c.file));
    EXPECT_EQ(out.failed, 1);
    EXPECT_EQ(out.message, "Could not upload file");
    for (std::size_t i = sentBefore; i < client->SentRequests().size(); ++i)
      EXPECT_EQ(client->SentRequests()[i].url.rfind("http://cms.example.org", 0), std::string::npos)
          << client->SentRequests()[i].url;
    EXPECT_EQ(server->Count("GET", "/folders/"), c.lists);
    EXPECT_EQ(server->Count("POST", "/vcon/uploader"), 0u);
  }
}

// ---------------------------------------------------------------------------
// Deletion

class CmsDeleteTest : public CmsUploadTest {
 protected:
  void SetUp() override {
    // The base set-up comes first: it starts the server check, the handler and the login that the
    // rest relies on.
    CmsUploadTest::SetUp();
    // Only the owner may delete: f1 lies in the signed-in user's folder.
    AddTree({"_Vista Images"});
    AddFile("f1", "t_Vista Images");
  }
  // The folders first, as a reload does, so rows carry their folder paths.
  void LoadList() {
    bool folders = false;
    handler->GetAllFolders([&](bool ok) {
      EXPECT_TRUE(ok);
      folders = true;
    });
    ASSERT_TRUE(RunUntil([&] { return folders; }));
    // The qualifier is needed because this method hides the base one of the same name; without it
    // the call would recurse without end.
    CmsUploadTest::LoadList();
  }
  // Takes the folder's id, not its name, for example "t_Vista Images". The download name is the
  // same for each file, so only the id tells them apart.
  void AddFile(const std::string& id, const std::string& folder) {
    CmsTestFile file;
    file.id = id;
    file.filename_disk = id + ".png";
    file.filename_download = "Map.png";
    file.type = "image/png";
    file.folder = folder;
    file.content = "png bytes";
    server->AddFile(file);
  }
  Outcome Delete(const std::string& id) {
    Outcome out;
    Callbacks cb = Record(out, world);
    handler->DeleteAsset(id, cb.onCompleted, cb.onFailed, cb.onProgress);
    // As with uploads, the outcome must not arrive inside the call.
    EXPECT_FALSE(out.Ended());
    EXPECT_TRUE(RunUntil([&] { return out.Ended(); }, 5.0));
    return out;
  }
};

TEST_F(CmsDeleteTest, AnIdNotInTheCachedListSendsNothing) {
  // f1 does exist on the server at this point, but no list has been loaded, so the handler's
  // cached list decides what can be found and the server is not asked.
  const Outcome withoutList = Delete("f1");
  EXPECT_EQ(withoutList.message, "Cannot find asset to delete !");
  LoadList();
  const std::size_t sent = client->SentRequests().size();
  const Outcome unknown = Delete("not-listed");
  EXPECT_EQ(unknown.failed, 1);
  EXPECT_EQ(unknown.status, Status::GenericError);
  EXPECT_EQ(unknown.message, "Cannot find asset to delete !");
  EXPECT_EQ(client->SentRequests().size(), sent);
  EXPECT_EQ(server->Count("DELETE", "/files/not-listed"), 0u);
}

TEST_F(CmsDeleteTest, DeletingSendsTheDeleteToTheFilesAddressWithTheBearerHeader) {
  LoadList();
  const Outcome out = Delete("f1");
  EXPECT_EQ(out.completed, 1);
  EXPECT_EQ(out.failed, 0);
  ASSERT_FALSE(out.progress.empty());
  EXPECT_EQ(out.progress.back(), 1.0f);
  // Picks out the DELETE by its method, because a GET to the same path may come before it for the
  // file's info.
  const CmsTestRequest request = Only("DELETE", "/files/f1");
  EXPECT_EQ(Header(request, "Authorization").value_or(""), std::string("Bearer ") + CmsTestServer::kToken);
  EXPECT_TRUE(request.query.empty());
  EXPECT_TRUE(server->Files().empty());
  EXPECT_TRUE(ConsoleHas("Deleting " + baseAddress + "files/f1"));
  EXPECT_TRUE(ConsoleHas("File deleted successfully"));
  EXPECT_EQ(server->TokenFailures(), 0);
}

TEST_F(CmsDeleteTest, AnotherUsersAssetIsRefusedBeforeAnythingIsSent) {
  // "joanna@example.org" contains the signed-in "anna@example.org": still another user.
  for (const char* other : {"bob@example.org", "joanna@example.org", "anna@example.org.evil"}) {
    // Gives each of the other users a folder tree of the same shape as the signed-in user's, so
    // only the name of the user folder can tell the owners apart.
    server->AddFolder({std::string("u-") + other, other, "proj"});
    server->AddFolder({std::string("v-") + other, "_Vista Images", std::string("u-") + other});
  }
  AddFile("b1", "v-bob@example.org");
  AddFile("j1", "v-joanna@example.org");
  AddFile("e1", "v-anna@example.org.evil");
  // This file lies in no folder, so no owner can be read from its path. That counts as not owned,
  // and the deletion is refused.
  CmsTestFile loose;
  loose.id = "n1";
  loose.filename_disk = "n1.png";
  loose.filename_download = "Loose.png";
  loose.type = "image/png";
  server->AddFile(loose);
  // Loaded only now that all files and folders exist; rows added later would not be in the cached
  // list, and Delete would fail with the "Cannot find" text instead.
  LoadList();
  for (const char* id : {"b1", "j1", "e1", "n1"}) {
    SCOPED_TRACE(id);
    const std::size_t sent = client->SentRequests().size();
    const Outcome out = Delete(id);
    EXPECT_EQ(out.failed, 1);
    EXPECT_EQ(out.message, WebUploadDownloadHandler::kNotOwnerMessage);
    EXPECT_EQ(client->SentRequests().size(), sent);
    EXPECT_EQ(server->Count("DELETE", std::string("/files/") + id), 0u);
  }
  // A creator with the right may delete another user's asset.
  handler->mayDeleteOthersAssets = [] { return true; };
  EXPECT_EQ(Delete("b1").completed, 1);
  EXPECT_EQ(server->Count("DELETE", "/files/b1"), 1u);
}

TEST_F(CmsDeleteTest, AFileWhoseInfoCannotBeHadIsNotDeleted) {
  LoadList();
  // Set after the list was loaded, so f1 is found and it is the request for its info that fails.
  // The deletion stops there, with the status name in its message.
  server->SetFault("GET", "/files/f1", CmsFault::Status, 404);
  const Outcome out = Delete("f1");
  EXPECT_EQ(out.failed, 1);
  EXPECT_EQ(out.message, "Unable to delete asset NotFound");
  EXPECT_EQ(server->Count("DELETE", "/files/f1"), 0u);
}

TEST_F(CmsDeleteTest, OfflineWithACachedInfoFileTheDeleteFailsWithTheRequestsErrorText) {
  LoadList();
  std::optional<WebUploadDownloadHandler::AssetInfo> info;
  handler->GetAssetInfo("f1", WebUploadDownloadHandler::AssetInfoType::Asset,
                        [&](const WebUploadDownloadHandler::AssetInfo& i) { info = i; });
  ASSERT_TRUE(RunUntil([&] { return info.has_value(); }));
  // Without that stored info the deletion below would already stop at the info step, and no DELETE
  // would be sent to compare the message with.
  ASSERT_EQ(info->result, Status::Success);  // the info file is written now
  server.reset();

  const Outcome out = Delete("f1");
  EXPECT_EQ(out.completed, 0);
  ASSERT_EQ(out.failed, 1);
  EXPECT_EQ(out.status, Status::GenericError);
  // Nothing was sent after the failed deletion, so the last log entry is the DELETE itself, with
  // the response the handler was given.
  const RecordingClient::Sent& last = client->SentRequests().back();
  ASSERT_EQ(last.method, HttpMethod::Delete);
  ASSERT_TRUE(last.response.has_value());
  EXPECT_FALSE(last.response->Succeeded());
  EXPECT_FALSE(out.message.empty());
  EXPECT_EQ(out.message, last.response->errorText);
  EXPECT_TRUE(ConsoleHas("Error deleting file: " + out.message + ", "));
  // A failed deletion still ends its progress at 1, unlike a failed upload, which never reports
  // it.
  EXPECT_EQ(out.progress.back(), 1.0f);
}

// ---------------------------------------------------------------------------
// Progress of one attempt, on the scripted client

class CmsUploadProgressTest : public ::testing::Test {
 protected:
  // Declared first because the fake client works on this world's main queue; members are destroyed
  // in reverse order, so the handler and the client go before it.
  World world;
  std::shared_ptr<Platform::Net::FakeHttpClient> fake;
  std::unique_ptr<WebUploadDownloadHandler> handler;
  std::string path;

  void SetUp() override {
    world.MakeCurrent();
    fake = std::make_shared<Platform::Net::FakeHttpClient>(world.MainQueue());
    CmsSettings settings;
    settings.cmsBaseAddress = "https://cms.example.org/";
    settings.accessToken = CmsTestServer::kToken;
    settings.projectName = kProject;
    settings.cmsVideoUploaderAddress = "https://cms.example.org/vcon/uploader";
    settings.dataFolder = world.DataFolder();
    // No login is set: these tests call the single attempt directly with a folder id, so neither
    // the user nor the folder look-up comes into play.
    handler = std::make_unique<WebUploadDownloadHandler>(settings, fake);
    path = (world.DataFolder() / "Photo.png").string();
    std::ofstream(path, std::ios::binary) << "png";
  }

  // Starts one attempt, without the retry rule around it. The check for exactly one request makes
  // index 0 the right one for Report and Answer, so this can be used only once per test.
  void Attempt(Outcome& out) {
    Callbacks cb = Record(out, world);
    handler->UploadFileToRemoteUserDirectory(path, "folder-id", cb.onCompleted, cb.onFailed, cb.onProgress);
    world.Step(1.0 / 60.0);
    ASSERT_EQ(fake->SentCount(), 1u);
  }
  void Report(double fraction) {
    EXPECT_TRUE(fake->ReportProgress(0, fraction));
    // Longer than the 0.1 s between two reports, so each fraction is shown at least once before
    // the next one replaces it.
    world.RunFor(0.15);
  }
};

TEST_F(CmsUploadProgressTest, ProgressIsShownInHundredthsEveryTenthOfASecondUntilTheAnswer) {
  Outcome out;
  Attempt(out);
  Report(0.125);  // halves go to the even neighbour: 12, 38, 62
  Report(0.375);
  Report(0.625);
  // 99.9 rounds up to 100, so 1 is already shown before the server has answered; the answer alone
  // ends the attempt.
  Report(0.999);
  EXPECT_TRUE(fake->Answer(0, HttpResponse::Answer(200, R"({"data":{"id":"new"}})")));
  world.RunFor(0.5);
  EXPECT_EQ(out.completed, 1);
  EXPECT_EQ(out.progressAfterEnd, 0);

  ASSERT_FALSE(out.progress.empty());
  EXPECT_EQ(out.progress.front(), 0.0f);
  // The same value is reported again while nothing changes, so runs of equal values are folded
  // into one before the comparison.
  std::vector<int> distinct;
  for (float v : out.progress) {
    const float hundredths = v * 100.0f;
    EXPECT_NEAR(hundredths, std::round(hundredths), 1e-3) << v;
    const int p = static_cast<int>(std::lround(hundredths));
    if (distinct.empty() || distinct.back() != p) distinct.push_back(p);
  }
  EXPECT_EQ(distinct, (std::vector<int>{0, 12, 38, 62, 100}));
  for (std::size_t i = 1; i < out.progressTimes.size(); ++i) {
    const double gap = out.progressTimes[i] - out.progressTimes[i - 1];
    EXPECT_GE(gap, 0.1 - 1e-9);
    // A report can only fall on a frame, so it may come up to two frames late: 0.1 + 2/60 is about
    // 0.133 s. The 1e-9 above only absorbs rounding in the summed clock.
    EXPECT_LE(gap, 0.1 + 2.0 / 60.0);
  }
}

TEST_F(CmsUploadProgressTest, AnAttemptThatEndsBetweenTwoReportsStillReportsOneBeforeItCompletes) {
  Outcome out;
  Attempt(out);
  // Only one frame has passed, far less than 0.1 s, so no regular report could have shown the end.
  // The 1 has to be reported on its own, before completion.
  EXPECT_TRUE(fake->Answer(0, HttpResponse::Answer(200, R"({"data":{"id":"new"}})")));
  world.RunFor(0.5);
  EXPECT_EQ(out.completed, 1);
  EXPECT_EQ(out.progress, (std::vector<float>{0.0f, 1.0f}));
  EXPECT_EQ(out.progressAfterEnd, 0);

  Outcome refused;
  Callbacks cb = Record(refused, world);
  // Calls the handler directly because Attempt insists on a single request; this is the second, so
  // it is answered at index 1.
  handler->UploadFileToRemoteUserDirectory(path, "folder-id", cb.onCompleted, cb.onFailed, cb.onProgress);
  world.Step(1.0 / 60.0);
  EXPECT_TRUE(fake->Answer(1, HttpResponse::Answer(403)));
  world.RunFor(0.5);
  EXPECT_EQ(refused.failed, 1);
  EXPECT_EQ(refused.progress, std::vector<float>{0.0f}) << "no 1 for a failed attempt";
}

TEST_F(CmsUploadProgressTest, AnAttemptFailsOnTheServersAnswerEvenWhenEveryByteWasSent) {
  Outcome out;
  Attempt(out);
  Report(0.999);
  EXPECT_TRUE(fake->Answer(0, HttpResponse::Answer(500, R"({"errors":[{"message":"Injected"}]})")));
  world.RunFor(0.5);
  EXPECT_EQ(out.completed, 0);
  EXPECT_EQ(out.failed, 1);
  // This is the text of one failed attempt. Callers of UploadAsset see "Could not upload file"
  // instead, once the retries are over.
  EXPECT_EQ(out.message, "Upload failed");
  const HttpRequest& sent = fake->Request(0);
  EXPECT_EQ(sent.url, "https://cms.example.org/files");
  // With redirects off, an answer cannot send the upload on to an address other than the
  // configured one.
  EXPECT_FALSE(sent.followRedirects);
}

}  // namespace
}  // namespace Mirvel::Data::Testing
