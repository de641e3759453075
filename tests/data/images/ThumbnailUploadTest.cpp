// Thumbnails the image service makes for CMS assets: a video's frame is
// uploaded beside the signed-in user's own video (into its folder, under
// the name a later look-up for the video's thumbnail file asks for), and
// not while nobody is signed in. Against the loopback CMS
// over real sockets through our libcurl client.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ImageTestSupport.h"
#include "data/WebUploadDownloadHandler.h"
#include "data/cms/CmsTestServer.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Data {
namespace {

namespace fs = std::filesystem;
using Mirvel::Testing::CmsTestServer;
constexpr const char* kProject = "Testproject";
constexpr const char* kEmail = "anna@example.org";

class Login : public ILoginState {
 public:
  std::string email;
  bool IsLoggedIn() const override { return !email.empty(); }
  std::string LoggedInEmail() const override { return email; }
  Engine::Event<>& OnUserLogin() override { return onLogin; }
  Engine::WeakAnchor& Anchor() { return anchor; }
  Engine::Event<> onLogin;
  Engine::WeakAnchor anchor;
};

struct CmsDevice {
  CmsTestServer server;  // first: stopped after the world let go of it
  Engine::World world;
  Engine::World::Scope scope{world};
  Login login;
  std::shared_ptr<WebUploadDownloadHandler> web;
  ImageManager* images = nullptr;

  explicit CmsDevice(const std::string& email) {
    General::Logger::SetBuildFlags({.developmentEditor = true, .debugBuild = true});
    login.email = email;
    server.AddFolder({"proj", kProject, ""});
    server.AddFolder({"user", kEmail, "proj"});
    server.AddFolder({"videos", "_Videos", "user"});
    const auto mp4 = Platform::Storage::ReadWholeFile(testing::ResourcesDir() / "content/video/station001-intro.mp4");
    server.AddFile({"vid1", "vid1.mp4", "clip.mp4", "video/mp4", "videos", "2026-01-01T00:00:00.000Z", 96, 54, false,
                    mp4.value_or("")});
    CmsSettings settings;
    settings.cmsBaseAddress = server.BaseAddress();
    settings.accessToken = CmsTestServer::kToken;
    settings.projectName = kProject;
    settings.assetBundleFolderId = "bundles";
    settings.cmsVideoUploaderAddress = server.VideoUploaderAddress();
    settings.dataFolder = world.DataFolder();
    web = std::make_shared<WebUploadDownloadHandler>(settings);
    web->SetLoginState(Engine::WeakPtr<ILoginState>(&login, login.Anchor().Flag()));
    UploadDownloadManager::AddHandler(web);
    web->InitHandler();
    images = world.CreateNode("ImageManager")->AddComponent<ImageManager>();
    images->loginState = Engine::WeakPtr<ILoginState>(&login, login.Anchor().Flag());
    images->projectName = kProject;
  }
  // Frames while real transfers run (the upload's progress is sampled on
  // the world clock, so time passes); bounded by real time only to end a
  // broken test, never deciding an outcome.
  bool Until(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition() && std::chrono::steady_clock::now() < deadline) {
      world.Workers().WaitIdle();
      world.Step(1.0 / 60.0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
  }
  // The folder part of the file upload.
  std::string UploadFolder() const {
    for (const auto& r : server.Requests())
      if (r.method == "POST")
        for (const auto& part : r.parts)
          if (part.name == "folder") return part.value;
    return {};
  }
  std::vector<std::string> UploadedNames() const {
    std::vector<std::string> names;
    for (const auto& r : server.Requests())
      if (r.method == "POST")
        for (const auto& part : r.parts)
          if (!part.filename.empty()) names.push_back(part.filename);
    return names;
  }
};

TEST(ThumbnailUploads, AFrameOfTheUsersOwnVideoIsUploadedBesideIt) {
  // "na@example.org" is inside "anna@example.org": still another user's folder.
  for (const std::string& email : {std::string(kEmail), std::string(), std::string("na@example.org")}) {
    SCOPED_TRACE(email.empty() ? "nobody signed in" : email == kEmail ? "the owner signed in" : "another user");
    const bool owner = email == kEmail;
    CmsDevice d(email);
    ASSERT_TRUE(d.server.IsRunning());
    ASSERT_TRUE(d.Until([&] { return d.web->AssetListDownloadResult() != nullptr; }));
    testing::Picture p;
    d.images->GetThumbnailForVideo("vid1", false, p.Done());
    ASSERT_TRUE(d.Until([&] { return p.answered; }));
    ASSERT_TRUE(p.texture);
    if (!owner) {
      for (int i = 0; i < 30; ++i) {  // would any upload start?
        d.world.Workers().WaitIdle();
        d.world.Step(0.0);
      }
      EXPECT_TRUE(d.UploadedNames().empty());
      EXPECT_FALSE(fs::exists(d.world.DataFolder() / "clip_thumbnail.png"));
      continue;
    }
    ASSERT_TRUE(d.Until([&] { return !d.UploadedNames().empty(); }));
    EXPECT_EQ(d.UploadedNames(), (std::vector<std::string>{"clip_thumbnail.png"}));
    EXPECT_EQ(d.UploadFolder(), "videos") << "beside the video";
    EXPECT_TRUE(d.Until([&] { return !fs::exists(d.world.DataFolder() / "clip_thumbnail.png"); }))
        << "the temporary file goes once uploaded";

  }
}

}  // namespace
}  // namespace Mirvel::Data
