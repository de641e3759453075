// The capture view's thumbnail strip on the assembled app: after a photo
// and a video are saved to the gallery (their toast in words, not the
// term), a tap on the strip opens the device gallery's picker; the picked
// video plays and the picked photo shows in the preview, and leaving the
// preview never deletes a picked file. An empty strip opens nothing, a
// cancelled pick or a choice outside the gallery changes nothing, and
// without the Album permission the picker opens only once it is allowed.
// With uploads on, a picked photo is uploaded as it lies in the gallery.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/CaptureScreens.h"
#include "host/CaptureActs.h"
#include "app/TourPhones.h"
#include "CapturePhone.h"
#include "host/VisitorRoad.h"
#include "data/EmbeddedCmsFiles.h"
#include "engine/RawImage.h"
#include "engine/Text.h"
#include "engine/Texture2D.h"
#include "engine/VideoPlayer.h"
#include "engine/World.h"
#include "platform/ar/ARSimulation.h"
#include "platform/device/GalleryPicker.h"
#include "platform/media/ImageEncoder.h"
#include "platform/permissions/SimulatedPermissions.h"
#include "screens/GlimoViewController.h"
#include "support/RealWaits.h"
#include "ui/InfoOverlay.h"
#include "ui/Toast.h"

namespace Mirvel::App {
namespace {

using Permissions = Platform::Permissions::SimulatedPermissions;

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct GalleryPhone : ::testing::Test, CapturePhone {
  using CapturePhone::Run;
  // Taps the strip with `item` queued; the line the view answers with.
  bool Pick(const std::string& item, const std::string& expected) {
    const std::size_t mark = phone.timed.size();
    std::string why;
    if (!phone.On([&](Engine::World& w) { return PickInCaptureView(w, item, why); })) {
      ADD_FAILURE() << why;
      return false;
    }
    return AwaitLine(expected, mark);
  }
  std::vector<std::string> ToastTexts() {
    std::vector<std::string> texts;
    for (UI::Toast* t : phone.d.world.FindComponent<UI::InfoOverlay>()->Toasts())
      texts.push_back(t->label.Get() ? t->label->GetText() : std::string());
    return texts;
  }
};

TEST_F(GalleryPhone, TheStripPicksSavedCapturesIntoThePreview) {
  phone.Start();
  ASSERT_TRUE(InARAtTheFirstScene());
  ASSERT_TRUE(phone.On([](Engine::World& w) { return PressButton(w, kCaptureButtonName); }));
  ASSERT_TRUE(View()->isVisible);
  phone.On([](Engine::World& w) {
    std::vector<std::uint8_t> rgba;
    for (int i = 0; i < 64 * 48; ++i) rgba.insert(rgba.end(), {30, 160, 60, 255});
    return Platform::AR::ARSimulation::Of(w).ShowCameraImage(64, 48, std::move(rgba));
  });

  // Nothing captured yet: the strip shows nothing and opens nothing.
  std::string why;
  EXPECT_FALSE(phone.On([&](Engine::World& w) { return PickInCaptureView(w, "", why); }));
  View()->OpenGallery();
  Run(0.5);
  EXPECT_TRUE(phone.Line("capture: gallery: picker opened").empty()) << phone.Dump();

  std::size_t mark = phone.timed.size();
  ASSERT_TRUE(phone.On([&why](Engine::World& w) { return CaptureInView(w, false, 0, why); })) << why;
  ASSERT_TRUE(AwaitLine("capture: gallery: saved Glimo_", mark)) << phone.Dump();
  const std::vector<std::string> toasts = ToastTexts();
  EXPECT_NE(std::find(toasts.begin(), toasts.end(), "Saved to your gallery"), toasts.end())
      << "the toast in words, not its term";
  View()->OnBackButton();
  Run(2.5);
  mark = phone.timed.size();
  ASSERT_TRUE(phone.On([&why](Engine::World& w) { return CaptureInView(w, true, 1, why); })) << why;
  ASSERT_TRUE(AwaitLine("capture: video saved", mark)) << phone.Dump();
  ASSERT_TRUE(AwaitLine("capture: gallery: saved Glimo_", mark)) << phone.Dump();
  const std::vector<std::filesystem::path> saved = View()->GallerySaves();
  ASSERT_EQ(saved.size(), 2u);
  const std::filesystem::path photoCopy = saved[0], videoCopy = saved[1];
  const std::shared_ptr<Engine::Texture2D> videoThumbnail = View()->firstThumbnail.Get()->Texture();
  View()->OnBackButton();
  Run(2.5);

  // The newest item is the video's copy: it plays in the preview.
  ASSERT_TRUE(Pick("", "capture: gallery: picked " + videoCopy.filename().string())) << phone.Dump();
  EXPECT_TRUE(View()->InPreview());
  EXPECT_EQ(View()->LastVideoPath(), std::filesystem::canonical(videoCopy));
  ASSERT_NE(View()->galleryGroup.videoPlayer.Get(), nullptr);
  EXPECT_EQ(View()->galleryGroup.videoPlayer.Get()->Url(), View()->LastVideoPath().string());
  EXPECT_NE(View()->firstThumbnail.Get()->Texture(), videoThumbnail) << "the picked video's first frame";
  EXPECT_EQ(View()->secondThumbnail.Get()->Texture(), videoThumbnail);
  View()->OnBackButton();

  // A photo by its name in the album: shown at its own size.
  const std::string photoItem = std::string(Screens::GlimoViewController::kAlbum) + "/" + photoCopy.filename().string();
  ASSERT_TRUE(Pick(photoItem, "capture: gallery: picked " + photoCopy.filename().string())) << phone.Dump();
  const std::shared_ptr<Engine::Texture2D> shown = View()->galleryGroup.previewImage.Get()->Texture();
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(View()->galleryGroup.previewImage.Get()->GetNode().ActiveSelf());
  EXPECT_EQ(View()->LastPhotoPath(), std::filesystem::canonical(photoCopy));
  View()->OnBackButton();
  Run(1.0);
  for (const auto& copy : {photoCopy, videoCopy}) EXPECT_TRUE(std::filesystem::is_regular_file(copy)) << copy;

  // Cancelled, or a choice outside the gallery: the capture state stays.
  const std::filesystem::path outside = phone.d.world.DataFolder() / "outside.jpg";
  std::filesystem::copy_file(photoCopy, outside);
  ASSERT_TRUE(Pick("../outside.jpg", "capture: gallery: nothing picked"));
  EXPECT_FALSE(View()->InPreview());
  mark = phone.timed.size();
  ASSERT_TRUE(phone.On([](Engine::World& w) { return PressButton(w, kFirstThumbnailName); }));
  ASSERT_TRUE(AwaitLine("capture: gallery: nothing picked", mark)) << "no choice queued: cancelled";
  EXPECT_FALSE(View()->InPreview());

  // Without the Album permission the manager asks first; a denial opens nothing.
  Permissions& device = Permissions::Of(phone.d.world);
  for (std::string_view key : {Permissions::kGalleryRead, Permissions::kGalleryWrite})
    device.SetState(key, Permissions::State::NotAsked);
  device.defaultChoice = Permissions::Choice::Deny;
  mark = phone.timed.size();
  ASSERT_TRUE(phone.On([](Engine::World& w) { return PressButton(w, kFirstThumbnailName); }));
  Run(1.0);
  EXPECT_FALSE(phone.Line("capture: gallery: not opened: no permission", mark).empty()) << phone.Dump();
  EXPECT_TRUE(phone.Line("capture: gallery: picker opened", mark).empty());
  device.defaultChoice = Permissions::Choice::Allow;
  ASSERT_TRUE(Pick(photoItem, "capture: gallery: picked " + photoCopy.filename().string())) << phone.Dump();
  EXPECT_TRUE(View()->InPreview());
}

// With uploads on, a picked photo goes to the CMS as it lies in the gallery:
// neither re-written as JPEG nor saved again.
TEST_F(GalleryPhone, APickedPhotoIsUploadedUntouched) {
  const std::filesystem::path cms = phone.d.world.DataFolder() / "CmsFiles";
  phone.d.settings->automaticallyUploadGlimosAndOfferQRCode = true;
  Data::EmbeddedCmsFiles::Of(phone.d.world).folder = cms;
  const std::filesystem::path picture = phone.d.world.DataFolder() / "Gallery" / "Camera" / "pier.png";
  std::filesystem::create_directories(picture.parent_path());
  {
    const Engine::Texture2D pier(40, 30, std::vector<Engine::Color32>(40 * 30, Engine::Color32{200, 90, 40, 255}));
    std::ofstream(picture, std::ios::binary) << *Platform::Media::EncodePng(pier);
  }
  const std::string bytes = ReadAll(picture);
  phone.Start();
  ASSERT_TRUE(InARAtTheFirstScene());
  std::string why;
  std::size_t mark = phone.timed.size();
  ASSERT_TRUE(phone.On([&why](Engine::World& w) { return CaptureInView(w, false, 0, why); })) << why;
  ASSERT_TRUE(AwaitLine("capture: QR code shown", mark)) << phone.Dump();
  View()->OnBackButton();
  Run(2.5);

  mark = phone.timed.size();
  ASSERT_TRUE(Pick("Camera/pier.png", "capture: gallery: picked pier.png")) << phone.Dump();
  ASSERT_TRUE(AwaitLine("capture: QR code shown", mark)) << phone.Dump();
  const std::shared_ptr<Engine::Texture2D> shown = View()->galleryGroup.previewImage.Get()->Texture();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->Width(), 40);
  EXPECT_EQ(shown->Height(), 30);
  EXPECT_EQ(ReadAll(picture), bytes) << "the gallery's file is never re-written";
  bool uploaded = false;
  for (const auto& entry : std::filesystem::directory_iterator(cms)) uploaded |= ReadAll(entry.path()) == bytes;
  EXPECT_TRUE(uploaded) << "the CMS holds the picked file as it is";
  EXPECT_TRUE(View()->GallerySaves().empty());
  View()->OnBackButton();
  Run(1.0);
  EXPECT_TRUE(std::filesystem::is_regular_file(picture));
}

}  // namespace
}  // namespace Mirvel::App
