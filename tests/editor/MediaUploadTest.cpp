// Uploading media from the asset page: the choice of picker, what is done to
// the picked file before it is sent (large or non-JPEG pictures scaled and
// re-encoded into a temporary file that is always removed afterwards, videos
// only as MP4), the one source that takes it and the popups that end it.
#include <gtest/gtest.h>

#include <stb_image_write.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "data/UploadDownloadManager.h"
#include "editor/IMediaPicker.h"
#include "editor/UploadPreparation.h"
#include "engine/Texture2D.h"
#include "platform/media/ImageDecoder.h"
#include "platform/media/ImageEncoder.h"
#include "EditorTestRig.h"

namespace Mirvel::Editor::Testing {
namespace {

namespace fs = std::filesystem;

// Writes a picture of one colour at quality 90 and returns its path, so the call can stand
// directly in a table of cases.
std::string Jpeg(const fs::path& file, int width, int height) {
  Engine::Texture2D picture(width, height, std::vector<Engine::Color32>(static_cast<std::size_t>(width) * height,
                                                                        Engine::Color32{200, 100, 50, 255}));
  // The stream is a temporary that is closed at the end of this statement, so the file is complete
  // before its path is returned.
  std::ofstream(file, std::ios::binary) << *Platform::Media::EncodeJpeg(picture, 90);
  return file.string();
}

// Writes a PNG with every byte at 128. With four channels that includes the alpha, so the picture
// is really translucent and not just stored with an alpha channel. The last argument is the length
// of a row in bytes, without padding.
std::string Png(const fs::path& file, int width, int height, int channels) {
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * channels, 128);
  stbi_write_png(file.string().c_str(), width, height, channels, pixels.data(), width * channels);
  return file.string();
}

// Reads the format and size from the file's bytes, so a wrong extension cannot hide a wrong
// format.
Platform::Media::ImageHeader HeaderOf(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being read as the declaration
  // of a function.
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return Platform::Media::ReadImageHeader(bytes);
}

TEST(MediaUpload, PicturesAreScaledOrReencodedOnlyWhenTheyMustBe) {
  Engine::World world;
  const fs::path dir = world.DataFolder();
  // The stem has no extension: PrepareUpload adds .jpg or .png according to the format it chooses.
  const fs::path stem = dir / "010624120000_7";
  // The files are written while this table is being filled. The longer side is limited to 2048 and
  // the other follows, rounded to the nearest pixel: 60 * 2048 / 2100 = 58.5 gives 59, and 40 *
  // 2048 / 2200 = 37.2 gives 37. A small JPEG stays as it is, an opaque PNG becomes a JPEG even
  // when it is small, and one with alpha remains a PNG.
  struct Case {
    std::string picked;
    bool converted;
    Platform::Media::ImageFormat format;
    int width, height;
  } cases[] = {
      {Jpeg(dir / "small.jpg", 1000, 800), false, Platform::Media::ImageFormat::Jpeg, 1000, 800},
      {Jpeg(dir / "large.JPEG", 2100, 60), true, Platform::Media::ImageFormat::Jpeg, 2048, 59},
      {Png(dir / "opaque.png", 300, 200, 3), true, Platform::Media::ImageFormat::Jpeg, 300, 200},
      {Png(dir / "alpha.png", 40, 2200, 4), true, Platform::Media::ImageFormat::Png, 37, 2048},
  };
  for (const Case& c : cases) {
    const PreparedUpload prepared = PrepareUpload(c.picked, stem);
    ASSERT_EQ(prepared.status, PreparedUpload::Status::Ready) << c.picked;
    // isTemporary tells the caller whether the file is its own to delete. If it were set for an
    // unconverted picture, the user's original would be removed.
    EXPECT_EQ(prepared.isTemporary, c.converted) << c.picked;
    if (c.converted)
      EXPECT_EQ(prepared.file, stem.string() + (c.format == Platform::Media::ImageFormat::Png ? ".png" : ".jpg"));
    else
      EXPECT_EQ(prepared.file, c.picked);
    const Platform::Media::ImageHeader header = HeaderOf(prepared.file);
    EXPECT_EQ(header.format, c.format) << c.picked;
    EXPECT_EQ(header.width, c.width) << c.picked;
    EXPECT_EQ(header.height, c.height) << c.picked;
    // The caller has to remove a temporary file. All cases share one stem, so the large JPEG and
    // the opaque PNG both end up in the same .jpg; removing it here keeps one case from passing on
    // another's result.
    if (prepared.isTemporary) fs::remove(prepared.file);
  }
  // The extension promises a picture but the content cannot be decoded, which must end in a status
  // of its own and not in an upload.
  std::ofstream(dir / "broken.png") << "not a picture";
  EXPECT_EQ(PrepareUpload((dir / "broken.png").string(), stem).status, PreparedUpload::Status::ImageNotLoaded);
  // Neither clip is written by this test, so videos are judged by their name alone. Ready for an
  // MP4 therefore does not mean that the file exists.
  EXPECT_EQ(PrepareUpload((dir / "clip.mov").string(), stem).status, PreparedUpload::Status::VideoNotMp4);
  const PreparedUpload video = PrepareUpload((dir / "clip.mp4").string(), stem);
  EXPECT_EQ(video.status, PreparedUpload::Status::Ready);
  EXPECT_FALSE(video.isTemporary);
  // The stem is day, month, two-digit year, then hour, minute and second, each padded to two
  // digits: 1 June 2024, 09:05:03 becomes 010624090503. The last number follows the underscore
  // without padding.
  EXPECT_EQ(TemporaryUploadStem(2024, 6, 1, 9, 5, 3, 42), "010624090503_42");
}

// A picker that answers inside the call with whatever next holds. An empty next stands for a user
// who cancels. The questions are noted in asked, so a test can tell which picker was opened and
// with what types.
struct FakePicker : Engine::Component, IMediaPicker {
  std::optional<std::string> next;
  std::vector<std::string> asked;
  bool IsBusy() const override { return false; }
  void PickFromGallery(Picked done) override {
    asked.push_back("gallery");
    done(next);
  }
  void PickFromFiles(const std::vector<std::string>& types, Picked done) override {
    // The types are joined into one line, each after a space, so that a single string comparison
    // covers the picker, the types and their order.
    std::string line = "files";
    for (const auto& t : types) line += " " + t;
    asked.push_back(line);
    done(next);
  }
};

// A source that accepts uploads and notes their paths. It answers inside the call, and setting
// fail makes each upload end with that status.
struct UploadSink : Data::IUploadDownloadHandler {
  std::vector<std::string> uploads;
  // Whether the file was there has to be noted during the upload itself, since a temporary file is
  // gone by the time a test can look. The value belongs to the latest upload.
  bool existedDuringUpload = false;
  std::optional<Data::UploadDownloadHandlerStatus> fail;
  SupportedFeatures GetSupportedFeatures() const override { return {.supportsUpload = true}; }
  void DownloadAsset(Data::AssetKind, const std::string&, Data::OnAssetCompleted, Data::OnHandlerFailed onFailed,
                     Data::OnHandlerProgress) override {
    onFailed(Data::UploadDownloadHandlerStatus::NotFound, {});
  }
  void UploadAsset(const std::string& path, const std::optional<std::string>&, Data::OnHandlerDone onCompleted,
                   Data::OnHandlerFailed onFailed, Data::OnHandlerProgress onProgress) override {
    uploads.push_back(path);
    existedDuringUpload = fs::exists(path);
    // Progress is reported once before the outcome, and then exactly one of the two final
    // callbacks runs.
    onProgress(-0.25f);
    if (fail) onFailed(*fail, {});
    else onCompleted();
  }
  void ListAllAssets(Data::OnAssetListCompleted onCompleted, Data::OnHandlerFailed, Data::OnHandlerProgress) override {
    auto result = std::make_shared<Data::AssetListDownloadResult>();
    // The list is empty but present, so the asset page can finish building.
    result->assets.emplace();
    onCompleted(result);
  }
  void ReloadFileList(Data::OnHandlerDone onCompleted) override { onCompleted(); }
};

struct UploadDevice : EditorDevice {
  FakePicker* picker = nullptr;
  std::shared_ptr<UploadSink> sink = std::make_shared<UploadSink>();
  // The picker and the source are in place before the screen opens. The objects screen must be the
  // current one, because the add control acts for the page being shown.
  UploadDevice() {
    picker = world.CreateNode("Picker")->AddComponent<FakePicker>();
    screen->mediaPicker = picker->Weak<IMediaPicker>();
    Data::UploadDownloadManager::AddHandler(sink);
    Open();
    screen->GoToObjectsScreen();
    Settle();
  }
  // The add control, then a picker button, then the worker's preparation.
  void Upload(const std::string& button) {
    screen->AddNewListItem();
    // A failed ASSERT leaves only this helper, not the test that called it, which is also why
    // Upload has to return void. The check protects the Answer that follows.
    ASSERT_FALSE(popup->asked.empty());
    popup->Answer(button);
    // The preparation runs on a worker, so plain frames are not enough: the workers have to be
    // waited for before the upload and its popup can be expected.
    Mirvel::Testing::SettleWorkers(world, 5, kFrame);
  }
  // Lists all popups so far in the order they appeared, so back() is the latest one, which is the
  // one that ended the upload.
  std::vector<std::string> Titles() const {
    std::vector<std::string> out;
    for (const auto& q : popup->asked) out.push_back(q.title + " / " + q.message);
    return out;
  }
};

TEST(MediaUpload, TheAddControlOffersGalleryFilesAndCancel) {
  UploadDevice device;
  device.screen->AddNewListItem();
  ASSERT_EQ(device.popup->asked.size(), 1u);
  EXPECT_EQ(device.popup->asked[0].title, "CMS.Upload.Title");
  EXPECT_EQ(device.popup->asked[0].icon, General::Icon::Mirvel);
  // The labels are compared as a whole list, so an extra button or a changed order fails as well.
  EXPECT_EQ(device.popup->Labels(), (std::vector<std::string>{"CMS.Upload.Gallery", "CMS.Upload.Files",
                                                              "<b>AdminUI.Cancel</b>"}));
  // The picker's next is still empty, so choosing the files button opens the picker and is
  // cancelled straight away.
  device.popup->Answer("CMS.Upload.Files");
  EXPECT_EQ(device.picker->asked, (std::vector<std::string>{"files image/* video/* audio/*"}));
  // Cancelled: nothing is sent and another upload may start.
  device.world.RunFor(0.1, kFrame);
  EXPECT_TRUE(device.sink->uploads.empty());
  EXPECT_FALSE(device.screen->_isUploadingFile);
}

TEST(MediaUpload, AConvertedPictureIsSentFromATemporaryFileThatIsRemovedAfterwards) {
  UploadDevice device;
  // At 64 by 48 the picture is far below the size limit. It is converted only because it is an
  // opaque PNG, so the sent file must be a JPEG.
  device.picker->next = Png(device.world.DataFolder() / "picked.png", 64, 48, 3);
  device.Upload("CMS.Upload.Gallery");
  ASSERT_EQ(device.sink->uploads.size(), 1u);
  const std::string sent = device.sink->uploads[0];
  EXPECT_NE(sent, *device.picker->next);
  EXPECT_TRUE(sent.ends_with(".jpg")) << sent;
  EXPECT_TRUE(device.sink->existedDuringUpload);
  // The temporary file is gone after the upload, while the picked file, which belongs to the user,
  // is still there.
  EXPECT_FALSE(fs::exists(sent));
  EXPECT_TRUE(fs::exists(*device.picker->next));
  EXPECT_FALSE(device.screen->_isUploadingFile);
  EXPECT_EQ(device.Titles().back(), "CMS.Upload.Success.Title / CMS.Upload.Success.Message");
}

TEST(MediaUpload, AFailedUploadStillRemovesTheTemporaryFileAndNamesUnsupportedFiles) {
  UploadDevice device;
  // The source refuses the file after it has been prepared, so the clean-up has to happen on the
  // failure path too. This status has a message of its own.
  device.sink->fail = Data::UploadDownloadHandlerStatus::UnsupportedFileType;
  // Four channels this time: the alpha is kept, so the temporary file is a PNG.
  device.picker->next = Png(device.world.DataFolder() / "picked.png", 64, 48, 4);
  device.Upload("CMS.Upload.Gallery");
  ASSERT_EQ(device.sink->uploads.size(), 1u);
  EXPECT_TRUE(device.sink->uploads[0].ends_with(".png"));
  EXPECT_FALSE(fs::exists(device.sink->uploads[0]));
  EXPECT_EQ(device.Titles().back(), "CMS.Upload.Failure.Title / CMS.Upload.Failure.UnsupportedFile");
}

TEST(MediaUpload, AVideoMustBeMp4AndAnMp4IsSentAsItIs) {
  UploadDevice device;
  const fs::path mov = device.world.DataFolder() / "clip.mov";
  std::ofstream(mov) << "movie";
  device.picker->next = mov.string();
  device.Upload("CMS.Upload.Gallery");
  // The clip is turned down during preparation, so the source never sees it and the user gets the
  // error popup instead.
  EXPECT_TRUE(device.sink->uploads.empty());
  EXPECT_EQ(device.Titles().back(), "Popup.Error.Title / Popup.Error.VideoNotMp4");
  const fs::path mp4 = device.world.DataFolder() / "clip.mp4";
  std::ofstream(mp4) << "movie";
  // The same device is used again, which also shows that the refused clip does not block the next
  // upload.
  device.picker->next = mp4.string();
  device.Upload("CMS.Upload.Gallery");
  // The sent path is the picked one, with no copy in between, so the file must not be cleaned up
  // afterwards.
  EXPECT_EQ(device.sink->uploads, (std::vector<std::string>{mp4.string()}));
  EXPECT_TRUE(fs::exists(mp4));
}

TEST(MediaUpload, AnUploadFinishedOnAnotherPageShowsNoPopupAndLeavesTheCatalogStale) {
  UploadDevice device;
  const fs::path mp4 = device.world.DataFolder() / "clip.mp4";
  std::ofstream(mp4) << "movie";
  device.picker->next = mp4.string();
  // The steps are written out instead of calling Upload, because the page has to change after the
  // button is answered and before the worker is waited for.
  device.screen->AddNewListItem();
  device.popup->Answer("CMS.Upload.Gallery");
  device.screen->GoToStationsScreen();
  // The flag is cleared after the page change, so if it is set at the end, the finished upload has
  // set it.
  device.assets->isDirty = false;
  const std::size_t before = device.popup->asked.size();
  Mirvel::Testing::SettleWorkers(device.world, 5, kFrame);
  ASSERT_EQ(device.sink->uploads.size(), 1u);
  // The upload itself goes through, but its success popup is left out, as the user is on another
  // page. The stale mark makes sure the new asset appears when the catalog is next shown.
  EXPECT_EQ(device.popup->asked.size(), before);
  EXPECT_TRUE(device.assets->isDirty);
}

}  // namespace
}  // namespace Mirvel::Editor::Testing
