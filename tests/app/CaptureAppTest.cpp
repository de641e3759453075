// The capture view on the assembled app: in AR at station 001 the visitor
// takes a photo and records a 3-s video; both files exist, the video
// decodes with the project's video reader to about 3 s of frames at 30 per
// second showing the camera image, and both are saved into the gallery
// album. Leaving the preview deletes the view's own files, never the
// gallery copies.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/CaptureScreens.h"
#include "app/TourPhones.h"
#include "engine/World.h"
#include "platform/ar/ARSimulation.h"
#include "platform/video/VideoFileReader.h"
#include "screens/GlimoViewController.h"
#include "support/RealWaits.h"

namespace Mirvel::App {
namespace {

struct CapturePhone : ::testing::Test, TourPhones {
  using TourPhones::Run;
  TourPhone phone{"phone", nullptr};
  CapturePhone() { phones = {&phone}; }
  // Worker results (encoding, copies) come on real threads: wait on the
  // line itself, with a real-time bound.
  bool AwaitLine(const std::string& part, std::size_t from) {
    return phone.d.world.PumpUntil([&] { return !phone.Line(part, from).empty(); }, Testing::kRealWaitSeconds,
                                   kPhoneFrame);
  }
  Screens::GlimoViewController* View() {
    return phone.d.world.FindComponent<Screens::GlimoViewController>(true);
  }
};

TEST_F(CapturePhone, APhotoAndAThreeSecondVideoOfTheARView) {
  phone.Start();
  std::string why;
  EXPECT_FALSE(phone.On([&why](Engine::World& w) { return CaptureInView(w, false, 0, why); })) << "no capture without AR";
  EnterFirstStation(phone);
  Calibrate({&phone});
  ASSERT_EQ(Walk(phone, 30), GuidingLineWalk::Reached) << phone.Dump();
  Run(1.0);
  phone.On([](Engine::World& w) {
    const int width = 64, height = 48;
    std::vector<std::uint8_t> rgba;
    for (int i = 0; i < width * height; ++i) rgba.insert(rgba.end(), {30, 160, 60, 255});
    return Platform::AR::ARSimulation::Of(w).ShowCameraImage(width, height, std::move(rgba));
  });

  std::size_t mark = phone.timed.size();
  ASSERT_TRUE(phone.On([&why](Engine::World& w) { return CaptureInView(w, false, 0, why); })) << why;
  ASSERT_TRUE(AwaitLine("capture: gallery: saved Glimo_", mark)) << phone.Dump();
  EXPECT_FALSE(phone.Line("capture: view shown", mark).empty());
  const std::filesystem::path photo = View()->LastPhotoPath();
  ASSERT_TRUE(std::filesystem::is_regular_file(photo));
  Run(2.5);  // the cooldown after a capture

  int started = 0, failed = 0, finished = 0;
  auto t1 = View()->OnCaptureStarted.Subscribe([&] { ++started; });
  auto t2 = View()->OnCaptureFinished.Subscribe([&](Screens::CaptureOutcome o) {
    ++finished;
    failed += o == Screens::CaptureOutcome::Failed;
  });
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
  ASSERT_TRUE(phone.d.world.PumpUntil([&] { return !std::filesystem::exists(video); }, Testing::kRealWaitSeconds));
  for (const auto& copy : gallery) EXPECT_TRUE(std::filesystem::is_regular_file(copy)) << copy;
  View()->OnBackButton();
  Run(0.5);
  EXPECT_FALSE(View()->isVisible);
}

}  // namespace
}  // namespace Mirvel::App
