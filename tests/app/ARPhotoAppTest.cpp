// A photo of the AR view on the assembled app: taken at station 001 once
// its scene shows, written as a JPEG in the data folder that decodes to the
// screen's size and shows the camera image behind the scene's objects; two
// photos in one second never share a file. And the station rows'
// thumbnails, kept on the device.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/ARPhotoCapture.h"
#include "app/TourPhones.h"
#include "engine/Camera.h"
#include "engine/Texture2D.h"
#include "engine/World.h"
#include "platform/ar/ARCameraManager.h"
#include "platform/ar/ARSimulation.h"
#include "platform/media/ImageDecoder.h"

namespace Mirvel::App {
namespace {

struct PhotoPhone : ::testing::Test, TourPhones {
  using TourPhones::Run;
  TourPhone phone{"phone", nullptr};
  PhotoPhone() { phones = {&phone}; }
};

TEST_F(PhotoPhone, APhotoShowsTheCameraImageWithTheScenesObjects) {
  phone.Start();
  EXPECT_FALSE(phone.On([](Engine::World& w) { return TakePhoto(w); })) << "no photo without AR";
  EnterFirstStation(phone);
  Calibrate({&phone});
  ASSERT_EQ(Walk(phone, 30), GuidingLineWalk::Reached) << phone.Dump();
  Run(1.0);
  // A camera image of one colour, so each pixel of the photo tells whether
  // it shows the camera image or an object in front of it.
  phone.On([](Engine::World& w) {
    const int width = 64, height = 48;
    std::vector<std::uint8_t> rgba;
    for (int i = 0; i < width * height; ++i) rgba.insert(rgba.end(), {30, 160, 60, 255});
    return Platform::AR::ARSimulation::Of(w).ShowCameraImage(width, height, std::move(rgba));
  });
  const std::size_t mark = phone.timed.size();
  ASSERT_TRUE(phone.On([](Engine::World& w) { return TakePhoto(w) && TakePhoto(w); }));
  ASSERT_TRUE(RunUntil(phone, "photo: saved, the camera image with the scene's objects", 5, mark)) << phone.Dump();
  Run(1.0);

  phone.On([](Engine::World& w) {
    auto* photos = w.FindComponent<ARPhotoCapture>();
    EXPECT_EQ(photos->photosInProgress, 0);
    std::vector<std::filesystem::path> jpegs;
    for (const auto& e : std::filesystem::directory_iterator(w.DataFolder()))
      if (e.path().extension() == ".jpg") jpegs.push_back(e.path());
    EXPECT_EQ(jpegs.size(), 2u) << "two photos in one second, two files";
    const std::filesystem::path path = photos->lastPhoto->path;
    EXPECT_EQ(path.parent_path(), w.DataFolder());
    EXPECT_EQ(path.filename().string().size(), std::string("ddMMyyHHmmss_").size() + 4 +
                                                   (path.stem().string().size() - std::string("ddMMyyHHmmss_").size()));
    const auto decoded = Platform::Media::DecodeImageFile(path);
    EXPECT_TRUE(decoded.texture) << decoded.error;
    if (!decoded.texture) return true;
    const Engine::Camera* camera = w.FindComponent<Platform::AR::ARCameraManager>()->GetNode().GetComponent<Engine::Camera>();
    EXPECT_EQ(decoded.texture->Width(), camera->pixelWidth);
    EXPECT_EQ(decoded.texture->Height(), camera->pixelHeight);
    std::size_t cameraImage = 0, objects = 0;
    for (const Engine::Color32& p : decoded.texture->GpuPixels()) {
      const int d = std::abs(p.r - 30) + std::abs(p.g - 160) + std::abs(p.b - 60);
      (d < 24 ? cameraImage : objects) += 1;
    }
    const std::size_t all = decoded.texture->GpuPixels().size();
    EXPECT_GT(cameraImage, all / 10) << "the camera image shows around the objects";
    EXPECT_GT(objects, all / 100) << "the scene's objects show in front of it";
    return true;
  });
}

// The map's station rows ask the tour records for their thumbnails: made
// once, kept in the data folder's thumbnail cache for later runs.
TEST_F(PhotoPhone, TheStationRowsThumbnailsAreKeptOnTheDevice) {
  phone.Start();
  Run(3.0);
  EXPECT_TRUE(phone.On([](Engine::World& w) {
    return std::filesystem::is_regular_file(w.DataFolder() / "DataCache" / "sample-image-001_thumbnail");
  })) << phone.Dump();
}

}  // namespace
}  // namespace Mirvel::App
