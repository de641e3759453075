// Deleting CMS media from the content screen: only the asset's owner, or a
// creator with the right, starts a deletion; a done deletion rebuilds the
// asset page at once (against our test CMS, which answers as the real
// server does); the progress bar never shows a value outside 0..1.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "data/AssetListEntry.h"
#include "data/AssetOwnership.h"
#include "data/DatabaseManager.h"
#include "data/SceneObjectRecord.h"
#include "data/SceneRecord.h"
#include "data/UploadDownloadManager.h"
#include "data/WebUploadDownloadHandler.h"
#include "editor/ObjectOrganizer.h"
#include "engine/Image.h"
#include "platform/net/IHttpClient.h"
#include "platform/net/NetServices.h"
#include "EditorTestRig.h"
#include "data/cms/CmsTestServer.h"

namespace Mirvel::Editor::Testing {
namespace {

// Builds the smallest CMS row the tests need. Each row gets the address "f1", so a scene object
// whose imagePath is "f1" counts as using it, whatever its path. Without createdBy, the path is
// the only evidence of ownership.
Data::AssetListEntry Asset(const std::string& path, std::optional<std::string> createdBy = std::nullopt) {
  Data::AssetListEntry asset;
  asset.address = "f1";
  asset.path = path;
  asset.isFromWebCMS = true;
  asset.createdBy = std::move(createdBy);
  return asset;
}

TEST(AssetOwnership, TheOwnerIsTheWholeEmailFolderOrTheUploader) {
  struct Case {
    const char* path;
    std::optional<std::string> createdBy;
    const char* email;
    bool owned;
  } cases[] = {
      {"Tour/guide@example.org/_Vista Images/a.png", {}, "guide@example.org", true},
      {"Tour/Guide@Example.org/_Vista Images/a.png", {}, "guide@example.org", true},
      {"Tour/creator@example.org/_Vista Images/a.png", {}, "guide@example.org", false},
      // An address that merely contains the user's is another user's.
      {"Tour/myguide@example.org/_Vista Images/a.png", {}, "guide@example.org", false},
      {"Tour/guide@example.org.evil/_Vista Images/a.png", {}, "guide@example.org", false},
      {"Tour/Common/_Vista Images/guide@example.org.png", {}, "guide@example.org", false},
      {"_Object Prefabs/bundle", std::string("guide@example.org"), "guide@example.org", true},
      {"_Object Prefabs/bundle", std::string("xguide@example.org"), "guide@example.org", false},
      {"Tour/guide@example.org/_Videos/a.mp4", {}, "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Data::IsAssetOwnedBy(Asset(c.path, c.createdBy), c.email), c.owned) << c.path << " for " << c.email;
  EXPECT_EQ(Data::RootUserFolder("Tour/guide@example.org/_Videos/a.mp4"), "guide@example.org");
  // The user's folder is looked for below the project's. An email in first place stands where the
  // project name belongs, so the result is empty rather than the email.
  EXPECT_EQ(Data::RootUserFolder("guide@example.org/a.mp4"), "");
}

// An editor whose CMS handler points at a bare loopback port instead of a test server. It suits
// tests of whether a deletion starts; those that need it to succeed use ServedDeletionDevice.
struct DeletionDevice : EditorDevice {
  std::shared_ptr<Data::WebUploadDownloadHandler> cms;
  Engine::Image* fill = nullptr;
  DeletionDevice() {
    Data::CmsSettings settings;
    settings.cmsBaseAddress = "http://127.0.0.1:9/";
    settings.projectName = "Tour";
    settings.dataFolder = world.DataFolder();
    cms = std::make_shared<Data::WebUploadDownloadHandler>(settings);
    Data::UploadDownloadManager::AddHandler(cms);
    fill = world.CreateNode("Bar")->AddComponent<Engine::Image>();
    // The screen holds the image weakly, while fill keeps a plain pointer so that a test can read
    // back what the screen wrote.
    screen->loadingBarProgressImage = fill->Weak<Engine::Image>();
  }
};

TEST(AssetDeletion, AGuideCannotDeleteACreatorsAssetOnTheDevice) {
  DeletionDevice device;
  device.login->email = "guide@example.org";
  // The same row is refused first and accepted at the end with the login unchanged, so the granted
  // right alone makes the difference.
  const Data::AssetListEntry creators = Asset("Tour/creator@example.org/_Vista Images/a.png");
  device.screen->DeleteObject(creators);
  EXPECT_FALSE(device.screen->_isDeletingFile);
  ASSERT_EQ(device.popup->asked.size(), 1u);
  EXPECT_EQ(device.popup->asked[0].title, "CMS.Deletion.Failure.Title");
  // The owner starts the deletion (the source then answers on its own).
  device.screen->DeleteObject(Asset("Tour/guide@example.org/_Vista Images/a.png"));
  // The flag is set inside DeleteObject itself, so it can be read before a frame runs. The frames
  // below let the attempt end and clear it before the next deletion is tried.
  EXPECT_TRUE(device.screen->_isDeletingFile);
  device.world.RunFor(0.2, kFrame);
  EXPECT_FALSE(device.screen->_isDeletingFile);
  // A creator with the right may delete it too.
  device.screen->mayDeleteOthersAssets = [] { return true; };
  device.screen->DeleteObject(creators);
  EXPECT_TRUE(device.screen->_isDeletingFile);
}

// Two gates stand in a row: the question must be answered with Yes, and the ownership check then
// still applies. Yes on another user's asset therefore ends in the failure message.
TEST(AssetDeletion, TheDeleteQuestionDeletesOnlyOnYesAndStillChecksTheOwner) {
  DeletionDevice device;
  device.login->email = "guide@example.org";
  ObjectItemData own;
  own.entry = Asset("Tour/guide@example.org/_Videos/a.mp4");
  device.screen->ConfirmObjectDeletion(own);
  ASSERT_EQ(device.popup->asked.size(), 1u);
  EXPECT_EQ(device.popup->asked[0].title, "Popup.ConfirmObjectDeletion.Title");
  EXPECT_EQ(device.popup->Labels(), (std::vector<std::string>{"Yes", "No"}));
  device.popup->Answer("No");
  EXPECT_FALSE(device.screen->_isDeletingFile);
  device.screen->ConfirmObjectDeletion(own);
  device.popup->Answer("Yes");
  EXPECT_TRUE(device.screen->_isDeletingFile);
  // Lets the first deletion finish. Otherwise its flag would still be set, and the check that the
  // refused deletion did not start would fail.
  device.world.RunFor(0.2, kFrame);
  ObjectItemData others;
  others.entry = Asset("Tour/creator@example.org/_Videos/a.mp4");
  device.screen->ConfirmObjectDeletion(others);
  device.popup->Answer("Yes");
  EXPECT_FALSE(device.screen->_isDeletingFile);
  // The popup keeps what it was asked in order, so the last entry is the refusal that followed the
  // Yes, however many came before.
  EXPECT_EQ(device.popup->asked.back().title, "CMS.Deletion.Failure.Title");
}

TEST(AssetDeletion, AnAssetScenesStillShowIsDeletedOnlyAfterAWarningNamingThem) {
  DeletionDevice device;
  device.login->email = "guide@example.org";
  // Puts an object with the given image into the scene at a zero-based index, so index 1 is the
  // scene the message calls 002. Use is matched by the asset's address, not by its path.
  const auto show = [&](std::size_t scene, const char* id, const char* path) {
    auto object = std::make_shared<Data::SceneObjectRecord>();
    object->objectID = id;
    object->imagePath = path;
    device.db->scenes()[scene]->objects.Add(object);
  };
  // The counterexample: scene 001 shows another file, so the warning must not name it.
  show(0, "elsewhere", "f9");
  show(1, "pier", "f1");
  show(2, "pier-again", "f1");
  // Scene 003 now shows the file twice, while the warning is still expected to list 002 and 003
  // side by side.
  show(2, "pier-thrice", "f1");
  const Data::AssetListEntry own = Asset("Tour/guide@example.org/_Vista Images/a.png");
  device.screen->DeleteObject(own);
  EXPECT_FALSE(device.screen->_isDeletingFile) << "nothing goes before the creator knows";
  ASSERT_EQ(device.popup->asked.size(), 1u);
  EXPECT_EQ(device.popup->asked[0].title, "Popup.AssetStillUsed.Title");
  EXPECT_NE(device.popup->asked[0].message.find("002, 003"), std::string::npos) << device.popup->asked[0].message;
  EXPECT_EQ(device.popup->asked[0].message.find("001"), std::string::npos);
  device.popup->Answer("Button.Cancel");
  EXPECT_FALSE(device.screen->_isDeletingFile);
  // Cancelling leaves no consent behind, so a new attempt asks again before it starts.
  device.screen->DeleteObject(own);
  device.popup->Answer("Button.Proceed");
  EXPECT_TRUE(device.screen->_isDeletingFile);
  // Two calls of DeleteObject give two warnings: one cancelled, one accepted. Proceed goes on to
  // delete without asking again. The count is read before a frame runs, so no result message is in
  // it yet.
  EXPECT_EQ(device.popup->asked.size(), 2u) << "one warning per deletion";
}

// The world's HTTP client, counting the exchanges still open.
class CountingClient : public Platform::Net::IHttpClient {
 public:
  explicit CountingClient(std::shared_ptr<Platform::Net::IHttpClient> inner) : inner_(std::move(inner)) {}
  Platform::Net::HttpRequestHandle Send(Platform::Net::HttpRequest request,
                                        Platform::Net::HttpCompletion done) override {
    // Counted before the request is handed on, so a completion that ran inside Send could not take
    // the count below zero.
    ++*open_;
    // The completion holds the shared counter instead of this, so a response that comes after the
    // client is gone still has a valid count to lower.
    return inner_->Send(std::move(request), [open = open_, done = std::move(done)](Platform::Net::HttpResponse r) mutable {
      // Lowered before done runs, because done may send a follow-up request. The count then goes
      // 1, 0, 1 and still shows the new exchange as open.
      --*open;
      done(std::move(r));
    });
  }
  int Open() const { return *open_; }

 private:
  std::shared_ptr<Platform::Net::IHttpClient> inner_;
  std::shared_ptr<int> open_ = std::make_shared<int>(0);
};

// A content screen whose CMS source is our test CMS on a loopback socket,
// and whose asset page lists what that source last listed.
struct ServedDeletionDevice : EditorDevice {
  // Declared first, so it exists before the constructor asks for its address and is the last of
  // these members to be destroyed.
  Mirvel::Testing::CmsTestServer server;
  std::shared_ptr<CountingClient> client;
  std::shared_ptr<Data::WebUploadDownloadHandler> cms;
  ServedDeletionDevice() {
    client = std::make_shared<CountingClient>(Platform::Net::NetServices::Of(world).Http());
    Data::CmsSettings settings;
    settings.cmsBaseAddress = server.BaseAddress();
    settings.accessToken = Mirvel::Testing::CmsTestServer::kToken;
    settings.projectName = "Tour";
    settings.dataFolder = world.DataFolder();
    cms = std::make_shared<Data::WebUploadDownloadHandler>(settings, client);
    cms->SetLoginState(login->Weak<Data::ILoginState>());
    Data::UploadDownloadManager::AddHandler(cms);
    login->email = "guide@example.org";
    server.AddFolder({"proj", "Tour", ""});
    server.AddFolder({"user", "guide@example.org", "proj"});
    server.AddFolder({"images", "_Vista Images", "user"});
    for (const char* id : {"f1", "f2"}) {
      Mirvel::Testing::CmsTestFile file;
      file.id = id;
      file.filename_disk = std::string(id) + ".png";
      file.filename_download = std::string(id) + ".png";
      file.type = "image/png";
      file.folder = "images";
      file.content = "png bytes";
      server.AddFile(file);
    }
    auto listed = cms;
    // Reads the handler's latest listing at each call, so a rebuild after a reload sees the new
    // rows. Before a first listing it returns an empty list. It shares ownership of the handler
    // and does not refer to the device.
    assets->source = [listed] {
      std::vector<OrganizerListEntry> out;
      const auto& result = listed->AssetListDownloadResult();
      if (result && result->assets)
        for (const Data::AssetListEntry& row : *result->assets) {
          auto item = std::make_shared<ObjectItemData>();
          item->entry = row;
          out.push_back({.asset = item});
        }
      return out;
    };
  }
  // Frames until `done`; real time passes only while an exchange is open
  // (no virtual time then), and only bounds a hung one.
  bool RunUntil(const std::function<bool()>& done, int frames = 600) {
    for (int frame = 0; frame < frames && !done(); ++frame) {
      // The deadline is set anew for each frame. An exchange that hangs past it is left open, and
      // virtual time moves on.
      const auto deadline = std::chrono::steady_clock::now() + Mirvel::Testing::kRealWaitBound;
      for (;;) {
        world.Workers().WaitIdle();
        if (client->Open() == 0 || std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // A step of zero length keeps the world running while the socket is busy without using up
        // virtual time, so slow real I/O cannot trip a timer.
        world.Step(0.0);
      }
      world.Step(kFrame);
    }
    // Asked once more because the condition may have come true in the very last frame.
    return done();
  }
  std::vector<std::string> Listed() const {
    std::vector<std::string> out;
    // A page with no list gives the same empty result as a page with no assets, and entries
    // without an asset are skipped.
    if (const auto* entries = assets->FilteredList())
      for (const OrganizerListEntry& e : *entries)
        if (e.asset) out.push_back(e.asset->entry.address);
    return out;
  }
};

TEST(AssetDeletion, ADoneDeletionRebuildsTheAssetPageBeforeItsMessageIsAnswered) {
  ServedDeletionDevice device;
  ASSERT_TRUE(device.server.IsRunning());
  bool reloaded = false;
  // The listing must be there before the page is refreshed, since the page's source only passes on
  // what the handler last listed.
  Data::UploadDownloadManager::ReloadFileList([&reloaded] { reloaded = true; });
  ASSERT_TRUE(device.RunUntil([&] { return reloaded; }));
  device.assets->RefreshItemList(true);
  ASSERT_TRUE(device.RunUntil([&] { return !device.assets->isLoading; }));
  ASSERT_EQ(device.Listed(), (std::vector<std::string>{"f1", "f2"}));
  // Taken as a baseline, because isLoading is already false here. Waiting for that alone would
  // succeed before the deletion had done anything.
  const int builds = device.assets->builds;

  Data::AssetListEntry f1;
  for (const Data::AssetListEntry& row : *device.cms->AssetListDownloadResult()->assets)
    if (row.address == "f1") f1 = row;
  device.screen->DeleteObject(f1);
  ASSERT_TRUE(device.screen->_isDeletingFile);
  ASSERT_TRUE(device.RunUntil([&] { return device.assets->builds > builds && !device.assets->isLoading; }))
      << "the asset page was not rebuilt";
  EXPECT_FALSE(device.screen->_isDeletingFile);
  // Nothing in this test answers the popup, so the success message is still open while the page
  // below already shows the new list.
  ASSERT_EQ(device.popup->asked.size(), 1u);
  EXPECT_EQ(device.popup->asked[0].title, "CMS.Deletion.Success.Title");
  EXPECT_EQ(device.Listed(), (std::vector<std::string>{"f2"})) << "the deleted asset can still be tapped";
  // Ties the page to the server: one DELETE arrived, and the server's remaining file is the one
  // still listed.
  EXPECT_EQ(device.server.Count("DELETE", "/files/f1"), 1u);
  ASSERT_EQ(device.server.Files().size(), 1u);
  EXPECT_EQ(device.server.Files()[0].id, "f2");
}

TEST(AssetDeletion, ProgressOutsideTheBarIsClamped) {
  DeletionDevice device;
  for (auto [given, shown] : {std::pair{-0.5f, 0.0f}, {0.25f, 0.25f}, {1.5f, 1.0f}}) {
    device.screen->SetLoadingBarProgress(given);
    EXPECT_EQ(device.fill->FillAmount(), shown) << given;
  }
}

}  // namespace
}  // namespace Mirvel::Editor::Testing
