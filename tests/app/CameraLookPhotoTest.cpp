// The camera-image look on the assembled app: a brightness change made
// through the camera panel's controller shows in the next photo's camera
// image, and the bypass brings back the plain image.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/ARPhotoCapture.h"
#include "app/TourPhones.h"
#include "data/CameraAdjustment.h"
#include "editor/CameraAdjustmentController.h"
#include "engine/Texture2D.h"
#include "engine/World.h"
#include "platform/ar/ARSimulation.h"
#include "platform/media/ImageDecoder.h"

namespace Mirvel::App {
namespace {

// Drives one simulated phone into AR, feeds it a flat grey camera image and photographs it three
// times: untouched, brightened, and bypassed. Each photo is decoded again from its saved file, and
// the share of pixels near an expected grey is compared with the first photo's share. The phone
// must be started, calibrated and walked before the camera image is set.
struct LookPhone : ::testing::Test, TourPhones {
  using TourPhones::Run;
  TourPhone phone{"phone", nullptr};
  LookPhone() { phones = {&phone}; }

  // The share of the last photo's pixels within a few steps of `colour`.
  double ShareNear(int grey) {
    // Stays 0 when the photo cannot be decoded.
    double share = 0;
    phone.On([&](Engine::World& w) {
      const auto decoded = Platform::Media::DecodeImageFile(w.FindComponent<ARPhotoCapture>()->lastPhoto->path);
      if (!decoded.texture) return false;
      std::size_t near = 0;
      // The three channel differences are summed: for grey 100, a pixel of 105, 105, 105 gives 15
      // and counts, while 106, 106, 106 gives 18 and does not.
      for (const Engine::Color32& p : decoded.texture->GpuPixels())
        near += std::abs(p.r - grey) + std::abs(p.g - grey) + std::abs(p.b - grey) < 18;
      share = static_cast<double>(near) / static_cast<double>(decoded.texture->GpuPixels().size());
      return true;
    });
    return share;
  }
  void Photo() {
    // Taken before the shot, so an earlier photo's saved line cannot end the wait.
    const std::size_t mark = phone.timed.size();
    ASSERT_TRUE(phone.On([](Engine::World& w) { return TakePhoto(w); }));
    ASSERT_TRUE(RunUntil(phone, "photo: saved", 5, mark)) << phone.Dump();
  }
  void Set(const char* property, Data::ComponentType type, float value) {
    phone.On([&](Engine::World& w) {
      auto* camera = w.FindComponent<Editor::CameraAdjustmentController>(true);
      if (!camera) return false;
      Data::CameraAdjustmentProperty p;
      p.shaderProperty = property;
      p.componentType = static_cast<int>(type);
      p.value1 = value;
      camera->SetProperty(p, false);
      return true;
    });
  }
};

TEST_F(LookPhone, APhotoAfterABrightnessChangeIsBrighterAndBypassRestoresIt) {
  phone.Start();
  EnterFirstStation(phone);
  Calibrate({&phone});
  ASSERT_EQ(Walk(phone, 30), GuidingLineWalk::Reached) << phone.Dump();
  Run(1.0);
  phone.On([](Engine::World& w) {
    const int width = 64, height = 48;
    std::vector<std::uint8_t> rgba;
    for (int i = 0; i < width * height; ++i) rgba.insert(rgba.end(), {100, 100, 100, 255});
    return Platform::AR::ARSimulation::Of(w).ShowCameraImage(width, height, std::move(rgba));
  });
  // Set does nothing without this controller, so its absence has to stop the test here.
  ASSERT_TRUE(phone.On([](Engine::World& w) { return w.FindComponent<Editor::CameraAdjustmentController>(true) != nullptr; }));
  Photo();
  const double plain = ShareNear(100);
  // Both later tolerances scale with this share, so it must be well above zero.
  EXPECT_GT(plain, 0.1) << "the plain camera image around the objects";

  Set("ca_brightness", Data::ComponentType::Slider, 70);
  Photo();
  EXPECT_LT(ShareNear(100), plain / 10) << "no longer the plain image";
  // A fifth of 255 is 51, and 100 + 51 = 151.
  EXPECT_NEAR(ShareNear(151), plain, plain * 0.1) << "the same pixels a fifth of the range brighter";

  // Brightness is still 70 here, so only the bypass can bring grey 100 back.
  Set("ca_bypass_all", Data::ComponentType::Toggle, 1);
  Photo();
  EXPECT_NEAR(ShareNear(100), plain, plain * 0.1) << "bypassed: the plain image again";
}

}  // namespace
}  // namespace Mirvel::App
