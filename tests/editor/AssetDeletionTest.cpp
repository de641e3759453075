// Deleting CMS media from the content screen: only the asset's owner, or a
// creator with the right, starts a deletion; the progress bar never shows
// a value outside 0..1.
#include <gtest/gtest.h>

#include "data/AssetListEntry.h"
#include "data/AssetOwnership.h"
#include "data/DatabaseManager.h"
#include "data/SceneObjectRecord.h"
#include "data/SceneRecord.h"
#include "data/UploadDownloadManager.h"
#include "data/WebUploadDownloadHandler.h"
#include "editor/ObjectOrganizer.h"
#include "engine/Image.h"
#include "EditorTestRig.h"

namespace Mirvel::Editor::Testing {
namespace {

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
  EXPECT_EQ(Data::RootUserFolder("guide@example.org/a.mp4"), "");
}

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
    screen->loadingBarProgressImage = fill->Weak<Engine::Image>();
  }
};

TEST(AssetDeletion, AGuideCannotDeleteACreatorsAssetOnTheDevice) {
  DeletionDevice device;
  device.login->email = "guide@example.org";
  const Data::AssetListEntry creators = Asset("Tour/creator@example.org/_Vista Images/a.png");
  device.screen->DeleteObject(creators);
  EXPECT_FALSE(device.screen->_isDeletingFile);
  ASSERT_EQ(device.popup->asked.size(), 1u);
  EXPECT_EQ(device.popup->asked[0].title, "CMS.Deletion.Failure.Title");
  // The owner starts the deletion (the source then answers on its own).
  device.screen->DeleteObject(Asset("Tour/guide@example.org/_Vista Images/a.png"));
  EXPECT_TRUE(device.screen->_isDeletingFile);
  device.world.RunFor(0.2, kFrame);
  EXPECT_FALSE(device.screen->_isDeletingFile);
  // A creator with the right may delete it too.
  device.screen->mayDeleteOthersAssets = [] { return true; };
  device.screen->DeleteObject(creators);
  EXPECT_TRUE(device.screen->_isDeletingFile);
}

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
  device.world.RunFor(0.2, kFrame);
  ObjectItemData others;
  others.entry = Asset("Tour/creator@example.org/_Videos/a.mp4");
  device.screen->ConfirmObjectDeletion(others);
  device.popup->Answer("Yes");
  EXPECT_FALSE(device.screen->_isDeletingFile);
  EXPECT_EQ(device.popup->asked.back().title, "CMS.Deletion.Failure.Title");
}

TEST(AssetDeletion, AnAssetScenesStillShowIsDeletedOnlyAfterAWarningNamingThem) {
  DeletionDevice device;
  device.login->email = "guide@example.org";
  const auto show = [&](std::size_t scene, const char* id, const char* path) {
    auto object = std::make_shared<Data::SceneObjectRecord>();
    object->objectID = id;
    object->imagePath = path;
    device.db->scenes()[scene]->objects.Add(object);
  };
  show(0, "elsewhere", "f9");
  show(1, "pier", "f1");
  show(2, "pier-again", "f1");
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
  device.screen->DeleteObject(own);
  device.popup->Answer("Button.Proceed");
  EXPECT_TRUE(device.screen->_isDeletingFile);
  EXPECT_EQ(device.popup->asked.size(), 2u) << "one warning per deletion";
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
