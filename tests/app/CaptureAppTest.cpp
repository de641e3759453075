// The capture view on the assembled app: in AR at station 001 the visitor
// takes a photo and records a 3-s video; both files exist, the video
// decodes with the project's video reader to about 3 s of frames at 30 per
// second showing the camera image, and both are saved into the gallery
// album. Leaving the preview deletes the view's own files, never the
// gallery copies. A project that uploads its captures counts down before a
// photo, sends each capture to the (embedded) CMS instead of the gallery,
// shows the share address's QR code, and Share hands the files to the share
// sheet. A chosen filter tints photos and video frames, the watermark
// marks their lower-right corner, and closing the view takes the filter off.
// While recording the video label runs, the fill grows, the photo label is
// hidden and the app runs at 30 frames a second; a low-memory warning stops
// the recording; the open view lets the screen turn to landscape, where the
// watermark and the preview follow the screen's shape.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/CaptureScreens.h"
#include "host/CaptureActs.h"
#include "ar/calibration/ARCalibrationManager.h"
#include "app/TourPhones.h"
#include "CapturePhone.h"
#include "host/VisitorRoad.h"
#include "data/EmbeddedCmsFiles.h"
#include "data/SceneRecord.h"
#include "location/ContentManager.h"
#include "screens/GlimoButtonBehaviour.h"
#include "engine/AspectRatioFitter.h"
#include "engine/Image.h"
#include "engine/Canvas.h"
#include "ui/ButtonWidgets.h"
#include "engine/RectTransformUtility.h"
#include "engine/RectTransform.h"
#include "engine/Node.h"
#include "engine/InputState.h"
#include "engine/GraphicRaycaster.h"
#include "engine/CanvasGroup.h"
#include "engine/RawImage.h"
#include "engine/Screen.h"
#include "engine/Text.h"
#include "engine/VideoPlayer.h"
#include "engine/World.h"
#include "platform/ar/ARSimulation.h"
#include "platform/device/ShareSheet.h"
#include "platform/render/Watermark.h"
#include "engine/PostProcessVolume.h"
#include "platform/ar/ARCameraManager.h"
#include "screens/GlimoFilter.h"
#include "screens/GlimoModeMenu.h"
#include "ui/InfoOverlay.h"
#include "ui/Toast.h"
#include "platform/video/VideoFileReader.h"
#include "screens/GlimoViewController.h"
#include "support/RealWaits.h"

namespace Mirvel::App {
namespace {

struct CaptureTest : ::testing::Test, CapturePhone {
  using CapturePhone::Run;
};

TEST_F(CaptureTest, APhotoAndAThreeSecondVideoOfTheARView) {
  phone.Start();
  std::string why;
  EXPECT_FALSE(phone.On([&why](Engine::World& w) { return CaptureInView(w, false, 0, why); })) << "no capture without AR";
  ASSERT_TRUE(InARAtTheFirstScene());
  // The AR screen's capture button: shown in AR for a scene that allows
  // captures, hidden for one that does not.
  ASSERT_FALSE(phone.Line("capture: button shown").empty()) << phone.Dump();
  auto* button = phone.d.world.FindComponent<Screens::GlimoButtonBehaviour>(true);
  ASSERT_NE(button, nullptr);
  auto* content = phone.d.world.FindComponent<Location::ContentManager>(true);
  ASSERT_TRUE(content && content->currentScene);
  content->currentScene->useGlimoMode = false;
  phone.On([content](Engine::World&) { return content->OnCurrentSceneChanged.Raise(), true; });
  EXPECT_FALSE(button->IsShown());
  content->currentScene->useGlimoMode = true;
  phone.On([content](Engine::World&) { return content->OnCurrentSceneChanged.Raise(), true; });
  EXPECT_TRUE(button->IsShown());
  ASSERT_TRUE(phone.On([](Engine::World& w) { return PressButton(w, kCaptureButtonName); }));
  EXPECT_TRUE(View()->isVisible) << "the button opens the capture view";
  EXPECT_FALSE(phone.Line("capture: view shown").empty());
  phone.On([](Engine::World& w) {
    const int width = 64, height = 48;
    std::vector<std::uint8_t> rgba;
    for (int i = 0; i < width * height; ++i) rgba.insert(rgba.end(), {30, 160, 60, 255});
    return Platform::AR::ARSimulation::Of(w).ShowCameraImage(width, height, std::move(rgba));
  });

  std::size_t mark = phone.timed.size();
  ASSERT_TRUE(phone.On([&why](Engine::World& w) { return CaptureInView(w, false, 0, why); })) << why;
  ASSERT_TRUE(AwaitLine("capture: gallery: saved Glimo_", mark)) << phone.Dump();
  const std::filesystem::path photo = View()->LastPhotoPath();
  ASSERT_TRUE(std::filesystem::is_regular_file(photo));
  // The preview state shows the photo.
  EXPECT_TRUE(View()->galleryGroup.isVisible);
  EXPECT_FALSE(View()->captureGroup.isVisible);
  ASSERT_NE(View()->galleryGroup.previewImage.Get(), nullptr);
  EXPECT_TRUE(View()->galleryGroup.previewImage.Get()->GetNode().ActiveSelf());
  EXPECT_NE(View()->galleryGroup.previewImage.Get()->Texture(), nullptr);
  Run(2.5);  // the cooldown after a capture

  int started = 0, failed = 0, finished = 0;
  auto t1 = View()->OnCaptureStarted.Subscribe([&] { ++started; });
  auto t2 = View()->OnCaptureFinished.Subscribe([&](Screens::CaptureOutcome o) {
    ++finished;
    failed += o == Screens::CaptureOutcome::Failed;
  });
  EXPECT_FALSE(phone.On([&why](Engine::World& w) { return CaptureInView(w, true, 3, why); }))
      << "a preview shows: the visitor leaves it first";
  ASSERT_TRUE(phone.On([&why](Engine::World& w) { return PressInCaptureView(w, false, why); })) << why;
  mark = phone.timed.size();
  ASSERT_TRUE(phone.On([&why](Engine::World& w) { return CaptureInView(w, true, 3, why); })) << why;
  EXPECT_TRUE(View()->IsRecording());
  Run(1.5);
  EXPECT_TRUE(View()->IsRecording()) << "still recording half way";
  ASSERT_TRUE(AwaitLine("capture: video saved", mark)) << phone.Dump();
  ASSERT_TRUE(AwaitLine("capture: gallery: saved Glimo_", mark)) << phone.Dump();
  EXPECT_EQ(started, 1);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(failed, 0);

  const std::filesystem::path video = View()->LastVideoPath();
  ASSERT_TRUE(std::filesystem::is_regular_file(video));
  EXPECT_EQ(video.parent_path(), phone.d.world.DataFolder());
  // The preview plays the video; a tap pauses it under the play icon.
  EXPECT_TRUE(View()->galleryGroup.isVisible);
  EXPECT_FALSE(View()->galleryGroup.previewImage.Get()->GetNode().ActiveSelf());
  ASSERT_NE(View()->galleryGroup.videoPlayer.Get(), nullptr);
  EXPECT_EQ(View()->galleryGroup.videoPlayer.Get()->Url(), video.string());
  Run(0.5);
  EXPECT_TRUE(View()->galleryGroup.IsVideoPlaying());
  View()->ToggleVideo();
  EXPECT_FALSE(View()->galleryGroup.IsVideoPlaying());
  EXPECT_TRUE(View()->playButtonSprite.Get()->ActiveSelf());
  const Engine::VideoOpenResult read = Platform::Video::ReadVideo(video.string(), true);
  ASSERT_EQ(read.status, Engine::VideoOpenStatus::Ok) << read.error;
  EXPECT_NEAR(read.info.durationSeconds, 3.0, 0.1);
  EXPECT_NEAR(static_cast<double>(read.info.frameCount), 90.0, 3.0);
  EXPECT_NEAR(read.info.frameRate, 30.0, 0.01);
  std::size_t cameraImage = 0;
  const std::size_t pixels = read.firstFrameRgba.size() / 4;
  ASSERT_GT(pixels, 0u);
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* p = &read.firstFrameRgba[i * 4];
    cameraImage += std::abs(p[0] - 30) + std::abs(p[1] - 160) + std::abs(p[2] - 60) < 40 ? 1 : 0;
  }
  EXPECT_GT(cameraImage, pixels / 10) << "the frames show the camera image";
  EXPECT_LT(cameraImage, pixels) << "and the scene's objects in front of it";

  const auto gallery = View()->GallerySaves();
  ASSERT_EQ(gallery.size(), 2u);
  EXPECT_EQ(gallery[1].filename(), video.filename()) << "each video keeps a name of its own in the gallery";
  // Back out of the preview: the view's own files go, the gallery keeps its copies.
  View()->OnBackButton();
  EXPECT_TRUE(View()->captureGroup.isVisible);
  EXPECT_FALSE(View()->galleryGroup.isVisible);
  EXPECT_FALSE(View()->playButtonSprite.Get()->ActiveSelf());
  ASSERT_TRUE(phone.d.world.PumpUntil([&] { return !std::filesystem::exists(video); }, Testing::kRealWaitSeconds));
  for (const auto& copy : gallery) EXPECT_TRUE(std::filesystem::is_regular_file(copy)) << copy;
  View()->OnBackButton();
  Run(0.5);
  EXPECT_FALSE(View()->isVisible);
}

TEST_F(CaptureTest, UploadedCapturesShowTheirQrCodeAndGoToTheShareSheet) {
  const std::filesystem::path cms = phone.d.world.DataFolder() / "CmsFiles";
  phone.d.settings->automaticallyUploadGlimosAndOfferQRCode = true;
  phone.d.settings->useGlimoCountdownBeforeCapture = true;
  Data::EmbeddedCmsFiles::Of(phone.d.world).folder = cms;
  phone.Start();
  ASSERT_TRUE(InARAtTheFirstScene());
  std::string why;
  auto& sheet = Platform::Device::ShareSheet::Of(phone.d.world);
  const std::size_t sharedBefore = sheet.shared.size();

  // Closing the view abandons a countdown; the next press starts anew.
  std::size_t mark = phone.timed.size();
  ASSERT_TRUE(phone.On([&why](Engine::World& w) { return CaptureInView(w, false, 0, why); })) << why;
  Run(2.0);
  phone.On([this](Engine::World&) { return View()->Hide(), true; });
  EXPECT_FALSE(View()->IsDoingCountdown());
  Run(10.0);
  EXPECT_TRUE(phone.Line("capture: photo saved", mark).empty()) << phone.Dump();

  mark = phone.timed.size();
  ASSERT_TRUE(phone.On([&why](Engine::World& w) { return CaptureInView(w, false, 0, why); })) << why;
  EXPECT_TRUE(View()->IsDoingCountdown());
  EXPECT_FALSE(phone.Line("capture: countdown 10", mark).empty());
  Run(5.0);
  EXPECT_TRUE(phone.Line("capture: photo saved", mark).empty()) << "still counting down";
  EXPECT_FALSE(phone.Line("capture: countdown 6", mark).empty()) << phone.Dump();
  // The rest of the countdown on virtual time, so the real-time bound below
  // covers only the encoding and upload on their threads, not frame stepping
  // on a loaded machine.
  Run(5.5);
  ASSERT_TRUE(AwaitLine("capture: QR code shown", mark)) << phone.Dump();
  EXPECT_FALSE(View()->IsDoingCountdown());
  EXPECT_TRUE(phone.Line("capture: countdown 0", mark).empty()) << "the 0 is never shown";
  ASSERT_EQ(View()->LastUpload().status, Screens::GlimoUploadStatus::Uploaded) << View()->LastUpload().error;
  EXPECT_TRUE(View()->QrCodeShown());
  EXPECT_TRUE(View()->GallerySaves().empty()) << "uploads replace gallery saves";
  const std::filesystem::path photo = View()->LastPhotoPath();
  std::size_t stored = 0;
  for (const auto& entry : std::filesystem::directory_iterator(cms)) {
    ++stored;
    EXPECT_EQ(std::filesystem::file_size(entry.path()), std::filesystem::file_size(photo))
        << "the CMS holds the re-written photo";
  }
  EXPECT_EQ(stored, 1u);
  EXPECT_TRUE(View()->firstThumbnail.Get()->GetNode().ActiveSelf());
  EXPECT_FALSE(View()->secondThumbnail.Get()->GetNode().ActiveSelf()) << "the second thumbnail from the second capture on";

  phone.On([](Engine::World& w) {
    w.FindComponent<Screens::GlimoViewController>(true)->Share();
    return true;
  });
  ASSERT_EQ(sheet.shared.size(), sharedBefore + 1);
  EXPECT_EQ(sheet.shared.back().filePath, photo.string());
  View()->OnBackButton();
  EXPECT_FALSE(View()->QrCodeShown()) << "back out of the preview hides the QR code";
  Run(2.5);

  mark = phone.timed.size();
  ASSERT_TRUE(phone.On([&why](Engine::World& w) { return CaptureInView(w, true, 3, why); })) << why;
  ASSERT_TRUE(AwaitLine("capture: QR code shown", mark)) << phone.Dump();
  EXPECT_TRUE(phone.Line("capture: countdown", mark).empty()) << "a video was recorded without one";
  EXPECT_TRUE(View()->QrCodeShown());
  EXPECT_TRUE(View()->secondThumbnail.Get()->GetNode().ActiveSelf());
  const std::filesystem::path video = View()->LastVideoPath();
  phone.On([](Engine::World& w) {
    w.FindComponent<Screens::GlimoViewController>(true)->Share();
    return true;
  });
  ASSERT_EQ(sheet.shared.size(), sharedBefore + 2);
  EXPECT_EQ(sheet.shared.back().filePath, video.string());
  for (const std::string& line : phone.timed)
    EXPECT_EQ(line.find("access_token="), std::string::npos) << "no share address in the transcript: " << line;
}

TEST_F(CaptureTest, ARecordingRunsItsControlsAndStopsOnLowMemoryInEitherOrientation) {
  phone.Start();
  ASSERT_TRUE(InARAtTheFirstScene());
  Engine::World& world = phone.d.world;
  Engine::Screen& screen = Engine::Screen::Of(world);
  const bool appLeft = screen.autorotateToLandscapeLeft, appRight = screen.autorotateToLandscapeRight;
  ASSERT_FALSE(appLeft || appRight) << "the sample project stays upright";
  const int fps = phone.d.settings->targetFPS;
  ASSERT_NE(fps, Screens::GlimoViewController::kRecordingFrameRate);
  EXPECT_EQ(world.targetFrameRate, fps);
  ASSERT_TRUE(phone.On([](Engine::World& w) { return PressButton(w, kCaptureButtonName); }));
  ASSERT_TRUE(View()->isVisible);
  EXPECT_TRUE(screen.autorotateToLandscapeLeft && screen.autorotateToLandscapeRight) << "the open view may turn";

  // Turned on its side: the AR camera takes the screen's shape and the
  // watermark is placed again for it.
  std::size_t mark = phone.timed.size();
  const int longSide = std::max(screen.Width(), screen.Height()), shortSide = std::min(screen.Width(), screen.Height());
  phone.On([&](Engine::World&) { return screen.SetDeviceOrientation(Engine::ScreenOrientation::LandscapeLeft), true; });
  EXPECT_EQ(screen.Width(), longSide);
  Run(0.5);
  const std::string placed = "capture: watermark placed at " + std::to_string(longSide) + "x" + std::to_string(shortSide);
  EXPECT_FALSE(phone.Line(placed, mark).empty()) << phone.Dump();
  ASSERT_NE(View()->CachedWatermark(), nullptr);
  EXPECT_EQ(View()->CachedWatermark()->Width(), longSide);

  // A video of up to 10 s, stopped by the device's low-memory warning.
  Engine::Text* videoLabel = View()->videoLabel.Get();
  Engine::Image* fill = View()->recordingProgressIndicator.Get();
  ASSERT_TRUE(videoLabel && fill && View()->photoLabel.Get());
  const std::string initialLabel = videoLabel->GetText();
  std::string why;
  mark = phone.timed.size();
  ASSERT_TRUE(phone.On([&why](Engine::World& w) { return CaptureInView(w, true, 10, why); })) << why;
  EXPECT_EQ(world.targetFrameRate, Screens::GlimoViewController::kRecordingFrameRate);
  EXPECT_EQ(videoLabel->GetText(), "00:00");
  EXPECT_FLOAT_EQ(View()->PhotoLabelAlpha(), 0.0f);
  EXPECT_FALSE(View()->modeMenu.Get()->takesInput);
  Run(2.5);
  ASSERT_TRUE(View()->IsRecording());
  EXPECT_EQ(videoLabel->GetText(), "00:02");
  EXPECT_NEAR(fill->FillAmount(), 2.5 / Screens::GlimoViewController::kMaxRecordingSeconds, 0.001);
  for (const char* shown : {"video label 00:01", "video label 00:02"}) EXPECT_FALSE(phone.Line(shown, mark).empty()) << shown;
  phone.On([](Engine::World& w) { return w.LowMemory(), true; });
  EXPECT_FALSE(View()->IsRecording()) << "stopped at once";
  EXPECT_FALSE(phone.Line("capture: low memory: recording stopped", mark).empty());
  EXPECT_EQ(world.targetFrameRate, fps);
  EXPECT_EQ(videoLabel->GetText(), initialLabel);
  EXPECT_FLOAT_EQ(View()->PhotoLabelAlpha(), 1.0f);
  EXPECT_FLOAT_EQ(fill->FillAmount(), 0.0f);
  EXPECT_TRUE(View()->modeMenu.Get()->takesInput);
  ASSERT_TRUE(AwaitLine("capture: video saved", mark)) << phone.Dump();
  const Engine::VideoOpenResult read = Platform::Video::ReadVideo(View()->LastVideoPath().string(), false);
  ASSERT_EQ(read.status, Engine::VideoOpenStatus::Ok) << read.error;
  EXPECT_NEAR(read.info.durationSeconds, 2.5, 0.1);
  EXPECT_GT(read.info.width, read.info.height) << "recorded on its side";
  EXPECT_FLOAT_EQ(View()->galleryGroup.videoFitter.Get()->AspectRatio(),
                  static_cast<float>(longSide) / static_cast<float>(shortSide));
  // A warning after the recording has ended changes nothing.
  const std::size_t lines = phone.timed.size();
  phone.On([](Engine::World& w) { return w.LowMemory(), true; });
  EXPECT_TRUE(phone.Line("capture: low memory", lines).empty());

  // Upright again: a warning in the first second stops a recording too,
  // though a press could not yet.
  View()->OnBackButton();
  phone.On([&](Engine::World&) { return screen.SetDeviceOrientation(Engine::ScreenOrientation::Portrait), true; });
  Run(2.5);
  mark = phone.timed.size();
  ASSERT_TRUE(phone.On([&why](Engine::World& w) { return CaptureInView(w, true, 10, why); })) << why;
  Run(0.5);
  View()->OnCaptureButton();
  EXPECT_TRUE(View()->IsRecording()) << "a press in the first second is ignored";
  phone.On([](Engine::World& w) { return w.LowMemory(), true; });
  EXPECT_FALSE(View()->IsRecording());
  ASSERT_TRUE(AwaitLine("capture: video saved", mark)) << phone.Dump();
  EXPECT_FLOAT_EQ(View()->galleryGroup.videoFitter.Get()->AspectRatio(),
                  static_cast<float>(shortSide) / static_cast<float>(longSide));

  // A photo's preview keeps the photo's own shape.
  View()->OnBackButton();
  Run(2.5);
  mark = phone.timed.size();
  ASSERT_TRUE(phone.On([&why](Engine::World& w) { return CaptureInView(w, false, 0, why); })) << why;
  ASSERT_TRUE(AwaitLine("capture: photo saved", mark)) << phone.Dump();
  const std::shared_ptr<Engine::Texture2D> photo = View()->galleryGroup.previewImage.Get()->Texture();
  ASSERT_NE(photo, nullptr);
  EXPECT_FLOAT_EQ(View()->galleryGroup.previewFitter.Get()->AspectRatio(),
                  static_cast<float>(photo->Width()) / static_cast<float>(photo->Height()));

  // Closed on its side: the app's own orientations come back, upright.
  phone.On([&](Engine::World&) { return screen.SetDeviceOrientation(Engine::ScreenOrientation::LandscapeRight), true; });
  EXPECT_EQ(screen.CurrentOrientation(), Engine::ScreenOrientation::LandscapeRight);
  View()->OnBackButton();
  View()->OnBackButton();
  Run(0.5);
  EXPECT_FALSE(View()->isVisible);
  EXPECT_EQ(screen.autorotateToLandscapeLeft, appLeft);
  EXPECT_EQ(screen.autorotateToLandscapeRight, appRight);
  EXPECT_EQ(screen.CurrentOrientation(), Engine::ScreenOrientation::Portrait);
  EXPECT_EQ(world.targetFrameRate, fps);
}

// A picture of the capture, bottom row first: the pixels near `tint` away
// from the watermark, and the watermark's white letters inside its corner.
struct CaptureLook {
  std::size_t tinted = 0, outside = 0, letters = 0;
};
template <class At>
CaptureLook Look(int w, int h, int artW, int artH, Engine::Color32 tint, At at) {
  const float side = static_cast<float>(std::min(w, h));
  const int markW = static_cast<int>(std::lround(side * Platform::Render::kWatermarkWidthShare));
  const int markH = markW * artH / artW;
  const int margin = static_cast<int>(std::lround(side * Platform::Render::kWatermarkMarginShare));
  CaptureLook look;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Engine::Color32 p = at(x, y);
      const bool inMark = x >= w - margin - markW && x < w - margin && y >= margin && y < margin + markH;
      if (inMark) {
        look.letters += p.r > 200 && p.g > 200 && p.b > 200;
        continue;
      }
      ++look.outside;
      look.tinted += std::abs(p.r - tint.r) + std::abs(p.g - tint.g) + std::abs(p.b - tint.b) < 20;
    }
  return look;
}

TEST_F(CaptureTest, FiltersTintCapturesUnderTheWatermarkUntilTheViewCloses) {
  phone.Start();
  ASSERT_TRUE(InARAtTheFirstScene());
  ASSERT_TRUE(phone.On([](Engine::World& w) { return PressButton(w, kCaptureButtonName); }));
  ASSERT_TRUE(View()->isVisible);
  ASSERT_NE(View()->watermarkArtwork, nullptr) << "the shipped artwork";
  const int artW = View()->watermarkArtwork->Width(), artH = View()->watermarkArtwork->Height();
  phone.On([](Engine::World& w) {
    const int width = 64, height = 48;
    std::vector<std::uint8_t> rgba;
    for (int i = 0; i < width * height; ++i) rgba.insert(rgba.end(), {100, 160, 60, 255});
    return Platform::AR::ARSimulation::Of(w).ShowCameraImage(width, height, std::move(rgba));
  });
  auto* volume = phone.d.world.FindComponent<Platform::AR::ARCameraManager>(true)
                     ->GetNode()
                     .GetComponent<Engine::PostProcessVolume>();
  ASSERT_NE(volume, nullptr);
  int disabled = 0;
  std::vector<Engine::EventToken> tokens;
  for (Screens::GlimoFilter* f : phone.d.world.FindComponents<Screens::GlimoFilter>(true))
    tokens.push_back(f->OnFilterDisabled.Subscribe([&] { ++disabled; }));
  const int filters = static_cast<int>(tokens.size());
  ASSERT_GE(filters, 3);

  // Warm, then cool: only the cool profile and the cool toast are left.
  ASSERT_TRUE(phone.On([](Engine::World& w) { return PressButton(w, "GlimoFilterWarm"); }));
  Run(0.5);
  ASSERT_TRUE(phone.On([](Engine::World& w) { return PressButton(w, "GlimoFilterCool"); }));
  Run(0.5);
  ASSERT_TRUE(volume->profile->colorAdjustments);
  EXPECT_FLOAT_EQ(volume->profile->colorAdjustments->colorFilter.b, 1.2f);
  std::vector<std::string> terms;
  for (UI::Toast* t : phone.d.world.FindComponent<UI::InfoOverlay>()->Toasts())
    if (t->currentTerm.rfind("GlimoUI.Filter.", 0) == 0) terms.push_back(t->currentTerm);
  EXPECT_EQ(terms, std::vector<std::string>{"GlimoUI.Filter.Cool"});
  for (UI::Toast* t : phone.d.world.FindComponent<UI::InfoOverlay>()->Toasts())
    if (t->currentTerm == "GlimoUI.Filter.Cool") EXPECT_EQ(t->label->GetText(), "Cool") << "its words, not its term";
  EXPECT_EQ(disabled, 2 * filters);
  ASSERT_TRUE(phone.On([](Engine::World& w) { return PressButton(w, "GlimoFilterWarm"); }));

  std::string why;
  std::size_t mark = phone.timed.size();
  ASSERT_TRUE(phone.On([&why](Engine::World& w) { return CaptureInView(w, false, 0, why); })) << why;
  ASSERT_TRUE(AwaitLine("capture: photo saved", mark)) << phone.Dump();
  const std::shared_ptr<Engine::Texture2D> photo = View()->galleryGroup.previewImage.Get()->Texture();
  ASSERT_NE(photo, nullptr);
  const Engine::Color32 warm{115, 160, 48, 255};
  const CaptureLook p = Look(photo->Width(), photo->Height(), artW, artH, warm,
                             [&](int x, int y) { return photo->GetPixel(x, y); });
  EXPECT_GT(p.tinted, p.outside / 10) << "the camera image, warmed";
  EXPECT_GT(p.letters, 50u) << "the watermark's letters, untinted";
  View()->OnBackButton();
  Run(2.5);

  mark = phone.timed.size();
  ASSERT_TRUE(phone.On([&why](Engine::World& w) { return CaptureInView(w, true, 1, why); })) << why;
  ASSERT_TRUE(AwaitLine("capture: video saved", mark)) << phone.Dump();
  const Engine::VideoOpenResult read = Platform::Video::ReadVideo(View()->LastVideoPath().string(), true);
  ASSERT_EQ(read.status, Engine::VideoOpenStatus::Ok) << read.error;
  const int w = read.info.width, h = read.info.height;
  ASSERT_EQ(read.firstFrameRgba.size(), static_cast<std::size_t>(w) * h * 4);
  const CaptureLook v = Look(w, h, artW, artH, warm, [&](int x, int y) {
    const std::uint8_t* px = &read.firstFrameRgba[(static_cast<std::size_t>(h - 1 - y) * w + x) * 4];
    return Engine::Color32{px[0], px[1], px[2], 255};
  });
  EXPECT_GT(v.tinted, v.outside / 10) << "video frames are warmed too";
  EXPECT_GT(v.letters, 10u) << "and watermarked";

  // A set override marks videos instead, stretched over the frame.
  View()->OnBackButton();
  Run(2.5);
  View()->watermarkTextureOverride =
      std::make_shared<Engine::Texture2D>(2, 2, std::vector<Engine::Color32>(4, Engine::Color32{250, 0, 0, 255}));
  mark = phone.timed.size();
  ASSERT_TRUE(phone.On([&why](Engine::World& w) { return CaptureInView(w, true, 1, why); })) << why;
  ASSERT_TRUE(AwaitLine("capture: video saved", mark)) << phone.Dump();
  const Engine::VideoOpenResult red = Platform::Video::ReadVideo(View()->LastVideoPath().string(), true);
  ASSERT_EQ(red.status, Engine::VideoOpenStatus::Ok) << red.error;
  ASSERT_FALSE(red.firstFrameRgba.empty());
  const std::size_t middle = (red.firstFrameRgba.size() / 8) * 4;
  EXPECT_GT(red.firstFrameRgba[middle], 200);
  EXPECT_LT(red.firstFrameRgba[middle + 1], 50);

  // Closing the view takes the filter off and tells every filter.
  disabled = 0;
  View()->OnBackButton();
  View()->OnBackButton();
  Run(0.5);
  EXPECT_FALSE(View()->isVisible);
  EXPECT_FALSE(volume->profile->colorAdjustments);
  EXPECT_EQ(disabled, filters);
}

// A project that lets the visitor hide the capture view's back button,
// through the touch input: a long press on it starts the wiggle, a tap then
// fades it out; a tap on the hidden button does nothing (the view stays
// open); a second long press fades it back in, and a tap then closes the
// view as the button always does.
TEST_F(CaptureTest, TheBackButtonHidesAndComesBackUnderAFinger) {
  using TP = Engine::TouchPhase;
  phone.d.settings->allowHidingGlimoBackButton = true;
  phone.Start();
  ASSERT_TRUE(InARAtTheFirstScene());
  ASSERT_TRUE(phone.On([](Engine::World& w) { return PressButton(w, kCaptureButtonName); }));
  ASSERT_TRUE(View()->isVisible);
  Run(0.5);
  auto* hide = phone.On([](Engine::World& w) {
    Engine::Node* back = w.FindNode("GlimoBackButton");
    return back ? back->GetComponent<UI::SquigglyUIShowHide>() : nullptr;
  });
  ASSERT_NE(hide, nullptr) << "the back button can be hidden in this project";
  const glm::vec2 at = phone.On([](Engine::World& w) {
    const Engine::Node* back = w.FindNode("GlimoBackButton");
    const auto corners = back->GetComponent<Engine::RectTransform>()->GetWorldCorners();
    glm::vec2 point(-1.0f);
    EXPECT_TRUE(Engine::RectTransformUtility::WorldToScreenPoint(*back, (corners[0] + corners[2]) * 0.5f, point));
    const Engine::Node* top = Engine::GraphicRaycaster::Raycast(w, point).GetNode();
    const Engine::Canvas* canvas = back->GetComponentInParent<Engine::Canvas>(true);
    EXPECT_TRUE(canvas && canvas->IsActiveAndEnabled()) << "the view's canvas stays on while it is open: " << (canvas ? canvas->GetNode().Name() : "none")
        << " layer " << (canvas ? w.LayerToName(canvas->GetNode().Layer()) : "");
    EXPECT_TRUE(top && (top == back || top->IsChildOf(back))) << (top ? top->Name() : std::string("nothing"))
                                                              << " takes the touch on the back button";
    return point;
  });
  auto touch = [&](std::vector<Engine::Touch> touches, double seconds = kPhoneFrame) {
    phone.On([&](Engine::World& w) {
      auto& input = w.Service<Engine::InputState>();
      input.BeginFrame();
      input.SetTouches(touches);
      return true;
    });
    Run(seconds);
  };
  auto hold = [&](double seconds) {
    touch({{1, at, TP::Began}});
    for (double t = 0; t < seconds; t += kPhoneFrame) touch({{1, at, TP::Stationary}});
    touch({{1, at, TP::Ended}});
    touch({});
  };
  auto tap = [&] {
    touch({{1, at, TP::Began}});
    touch({{1, at, TP::Ended}});
    touch({});
  };
  auto alpha = [&] { return phone.On([](Engine::World& w) {
    return w.FindNode("GlimoBackButton")->GetComponent<Engine::CanvasGroup>()->Alpha(); }); };

  hold(1.0);
  EXPECT_TRUE(hide->IsSquiggly()) << "a long press starts the wiggle";
  EXPECT_TRUE(View()->isVisible) << "and does not close the view";
  tap();
  Run(0.7);
  EXPECT_NEAR(alpha(), 0.0f, 1e-3f) << "a tap in wiggle mode fades the button out";
  EXPECT_FALSE(hide->IsSquiggly());
  tap();
  Run(0.6);
  EXPECT_TRUE(View()->isVisible) << "the hidden button does not react";
  hold(1.0);
  Run(0.7);
  EXPECT_NEAR(alpha(), 1.0f, 1e-3f) << "a second long press fades it back in";
  EXPECT_FALSE(hide->IsSquiggly());
  tap();
  Run(0.2);
  EXPECT_FALSE(View()->isVisible) << "shown again, its tap closes the view";
}

// Closing the view in the middle of a recording: Back in the live view, or
// AR switching off. The late recording shows no preview on the closed view
// and its file is removed; the view reopened after Back is in its live state
// and takes a photo at once.
TEST_F(CaptureTest, ARecordingCutOffByClosingTheViewLeavesNoPreviewAndNoFile) {
  phone.Start();
  ASSERT_TRUE(InARAtTheFirstScene());
  std::string why;
  for (const bool byAROff : {false, true}) {
    SCOPED_TRACE(byAROff ? "AR switched off" : "Back in the live view");
    ASSERT_TRUE(phone.On([&why](Engine::World& w) { return CaptureInView(w, true, 60, why); })) << why;
    ASSERT_TRUE(View()->IsRecording());
    Run(1.5);
    std::size_t mark = phone.timed.size();
    if (byAROff) {
      phone.On([](Engine::World& w) {
        auto* ar = w.FindComponent<ARCalibration::ARCalibrationManager>(true);
        ar->SetAREnabled(false);
        return true;
      });
    } else {
      ASSERT_TRUE(phone.On([&why](Engine::World& w) { return PressInCaptureView(w, false, why); })) << why;
    }
    EXPECT_FALSE(View()->isVisible);
    ASSERT_TRUE(AwaitLine("capture: capture abandoned: ", mark)) << phone.Dump();
    const std::string line = phone.Line("capture: capture abandoned: ", mark);
    const std::string name = line.substr(line.find("abandoned: ") + 11, line.find(" removed") - line.find("abandoned: ") - 11);
    ASSERT_TRUE(phone.d.world.PumpUntil(
        [&] { return !std::filesystem::exists(phone.d.world.DataFolder() / name); }, Testing::kRealWaitSeconds, kPhoneFrame))
        << name << " is still in the data folder";
    EXPECT_FALSE(View()->InPreview()) << "the closed view took no preview";
    EXPECT_TRUE(phone.Line("capture: video saved", mark).empty());
    if (byAROff) break;  // back into AR is a station's road of its own
    Run(2.5);
    mark = phone.timed.size();
    ASSERT_TRUE(phone.On([&why](Engine::World& w) { return CaptureInView(w, false, 0, why); })) << why;
    EXPECT_TRUE(View()->isVisible);
    ASSERT_TRUE(AwaitLine("capture: photo saved", mark)) << "the reopened view takes a photo\n" << phone.Dump();
    EXPECT_TRUE(View()->InPreview());
    ASSERT_TRUE(phone.On([&why](Engine::World& w) { return PressInCaptureView(w, false, why); })) << why;
    Run(2.5);
  }
}

}  // namespace
}  // namespace Mirvel::App
