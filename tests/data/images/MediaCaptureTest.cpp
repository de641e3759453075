// Photos: the file name, a taken name never replaced, a write that fails
// reported, and the photo itself (camera image, objects, watermark) read
// back from its JPEG.
#include <gtest/gtest.h>

#include <fstream>

#include "ImageTestSupport.h"
#include "data/images/MediaCapture.h"
#include "engine/Camera.h"
#include "engine/Mesh.h"
#include "engine/MeshRenderer.h"

namespace Mirvel::Data {
namespace {

namespace fs = std::filesystem;
using Engine::Color32;

// Checks photo capture on two levels. The name tests call the static helpers of MediaCapture
// directly, with plain files and no camera. The photo tests use Scene, a small world with a 64x48
// camera, a box and a plain green background, whose Take starts a capture and steps frames until
// the callback has delivered the photo. Results are judged by the returned status and by pixels
// decoded from the written file.
TEST(MediaCaptureNames, NamesComeFromTheLocalTimeAndANumber) {
  EXPECT_EQ(MediaCapture::PhotoFileName(25, 7, 2024, 14, 30, 5, 17), "250724143005_17.jpg");
  EXPECT_EQ(MediaCapture::PhotoFileName(1, 1, 2001, 0, 0, 0, 999), "010101000000_999.jpg");
}

TEST(MediaCaptureNames, ATakenNameIsNeverReplaced) {
  Engine::World world;
  const fs::path folder = world.DataFolder();
  auto name = [](int n) { return "p_" + std::to_string(n) + ".jpg"; };
  std::ofstream(folder / "p_7.jpg") << "earlier photo";
  std::string error;
  // The numbers are tried in the order given: 7 is taken, 8 is free and gets written, so 9 is not
  // needed.
  EXPECT_EQ(MediaCapture::WriteNewFile(folder, name, "new", {7, 8, 9}, error), folder / "p_8.jpg");
  EXPECT_EQ(*Platform::Storage::ReadWholeFile(folder / "p_7.jpg"), "earlier photo");
  EXPECT_EQ(*Platform::Storage::ReadWholeFile(folder / "p_8.jpg"), "new");
  // The call above has taken p_8 too, so both candidates are used up. Failure shows as an empty
  // path plus an error text.
  EXPECT_TRUE(MediaCapture::WriteNewFile(folder, name, "more", {7, 8}, error).empty()) << "every name taken";
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(MediaCapture::WriteNewFile(folder / "missing", name, "x", {1}, error).empty());
}

struct Scene {
  Engine::World world;
  Engine::World::Scope scope{world};
  Engine::Camera* camera = nullptr;
  Engine::Texture2D background{4, 4, std::vector<Color32>(16, Color32{30, 160, 60, 255})};
  // The options are built in a lambda because the world must be constructed in the initializer
  // list, before scope and the body use it.
  Scene(const fs::path& data = {}) : world([&] {
    Engine::WorldOptions o;
    o.dataFolder = data;
    o.settleWorkersEachFrame = true;
    return o;
  }()) {
    camera = world.CreateNode("Camera")->AddComponent<Engine::Camera>();
    camera->pixelWidth = 64;
    camera->pixelHeight = 48;
    Engine::Node* box = world.CreateNode("Box");
    // The box covers the middle of the view, (32, 24), and leaves (60, 2) to the background. The
    // pixel checks depend on this placement.
    box->SetLocalPosition({0, 0, 4});
    box->AddComponent<Engine::MeshRenderer>(Engine::Mesh::CreateCube());
  }
  CapturedPhoto Take(MediaCapture& capture) {
    std::optional<CapturedPhoto> got;
    capture.CapturePhoto(*camera, &background, [&](const CapturedPhoto& p) { got = p; });
    for (int i = 0; i < 100 && !got; ++i) world.Step(1.0 / 60.0);
    // With no answer after 100 frames the caller gets a default photo, so tests check the status
    // first.
    return got.value_or(CapturedPhoto{});
  }
};

TEST(MediaCapturePhotos, APhotoIsAJpegOfTheViewWithItsWatermark) {
  Scene s;
  MediaCapture capture;
  // Opaque white in its left quarter, see-through elsewhere.
  std::vector<Color32> mark(16, Color32{0, 0, 0, 0});
  // Index y * 4 is the first of four columns. Stretched over 64 pixels it covers x = 0 to 15,
  // which includes the probe at x = 2.
  for (int y = 0; y < 4; ++y) mark[static_cast<std::size_t>(y) * 4] = {255, 255, 255, 255};
  capture._watermarkTexture = std::make_shared<Engine::Texture2D>(4, 4, mark);
  const CapturedPhoto photo = s.Take(capture);
  ASSERT_EQ(photo.status, CaptureStatus::Success) << photo.error;
  EXPECT_EQ(photo.path.parent_path(), s.world.DataFolder());
  EXPECT_EQ(photo.path.extension(), ".jpg");
  EXPECT_EQ(photo.texture, photo.gammaCorrected);
  EXPECT_GT(photo.objectPixels, 0);
  const auto jpeg = Platform::Media::DecodeImageFile(photo.path);
  ASSERT_TRUE(jpeg.texture) << jpeg.error;
  ASSERT_EQ(jpeg.texture->Width(), 64);
  ASSERT_EQ(jpeg.texture->Height(), 48);
  // JPEG is lossy, so the three colour differences may add up to 39: (245, 250, 240) is 30 away
  // from white and passes.
  auto near = [](Color32 a, Color32 b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) < 40; };
  EXPECT_TRUE(near(jpeg.texture->GetPixel(2, 24), {255, 255, 255, 255})) << "the watermark";
  EXPECT_TRUE(near(jpeg.texture->GetPixel(60, 2), {30, 160, 60, 255})) << "the camera image";
  EXPECT_FALSE(near(jpeg.texture->GetPixel(32, 24), {30, 160, 60, 255})) << "the object";
}

TEST(MediaCapturePhotos, AFailedWriteIsReported) {
  const fs::path data = fs::temp_directory_path() / ("mirvel-photo-" + std::to_string(::getpid()));
  fs::create_directories(data);
  {
    Scene s(data);
    // The world already exists with this folder. Putting a regular file at its path makes any
    // write beneath it fail, whatever rights the test runs with.
    fs::remove_all(data);
    std::ofstream(data) << "a file where the folder was";
    MediaCapture capture;
    const CapturedPhoto photo = s.Take(capture);
    EXPECT_EQ(photo.status, CaptureStatus::WriteFailed);
    EXPECT_TRUE(photo.path.empty());
    EXPECT_FALSE(photo.error.empty());
    EXPECT_TRUE(photo.texture) << "the picture itself was taken";
    // The folder is put back before the block ends, because the world is still alive and is
    // destroyed there.
    fs::remove(data);
    fs::create_directories(data);
  }
  fs::remove_all(data);
}

}  // namespace
}  // namespace Mirvel::Data
