// The image service over the built-in content source: thumbnail sizes and
// the cache each lands in, ready-made thumbnail files, the 20-entry trim,
// full pictures released when AR closes, and the thumbnails it makes (a
// video's first frame, a waveform, template and glTF renders) compared
// with golden pictures.
#include <gtest/gtest.h>

#include "ImageTestSupport.h"
#include "data/SceneObjectRecord.h"
#include "data/SceneRecord.h"
#include "data/StationRecord.h"
#include "data/images/ThumbnailPictures.h"
#include "engine/Sprite.h"

namespace Mirvel::Data {
namespace {

using testing::ImageDevice;
using testing::Picture;

// Sizes of image thumbnails: 512 high with the aspect kept (exact halves
// to even), never larger than the picture; pictures within 512 x 512 are
// their own thumbnails and are kept with the full pictures.
TEST(ImageManagerImages, ThumbnailsAre512HighAndLandInTheirCache) {
  struct Case {
    int width, height;
    bool square;
    int expectWidth, expectHeight;
    const char* cache;
  };
  const Case cases[] = {
      {2000, 1000, false, 1024, 512, "plain"}, {2000, 1000, true, 1024, 512, "square"},
      {400, 300, false, 400, 300, "full"},     {1025, 1024, false, 512, 512, "plain"},
      {1100, 540, false, 1043, 512, "plain"},
      // Wide pictures already lower than 512: shrunk to the 512 bound, never kept whole.
      {1600, 200, false, 512, 64, "plain"},   {4000, 300, true, 512, 38, "square"},
  };
  ImageDevice d;
  for (std::size_t i = 0; i < std::size(cases); ++i)
    d.WritePicture("Media/p" + std::to_string(i) + ".png", cases[i].width, cases[i].height);
  d.Reload();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::string path = "Media/p" + std::to_string(i) + ".png";
    SCOPED_TRACE(path);
    Picture first;
    d.images->GetThumbnailForImage(path, true, c.square, first.Done());
    d.Until([&] { return first.answered; });
    ASSERT_TRUE(first.texture);
    EXPECT_EQ(first.texture->Width(), c.expectWidth);
    EXPECT_EQ(first.texture->Height(), c.expectHeight);
    const auto& cache = std::string(c.cache) == "full"     ? d.images->SceneVistas()
                        : std::string(c.cache) == "square" ? d.images->SquareThumbnails()
                                                           : d.images->ObjectItemThumbnails();
    ASSERT_TRUE(cache.contains(path));
    EXPECT_EQ(cache.at(path).texture, first.texture);
    // Asked again: from memory, inside the call.
    Picture again;
    d.images->GetThumbnailForImage(path, true, c.square, again.Done());
    EXPECT_TRUE(again.answered);
    EXPECT_EQ(again.texture, first.texture);
  }
}

TEST(ImageManagerImages, AScaledThumbnailLooksLikeThePicture) {
  ImageDevice d;
  d.WritePicture("Media/hall.png", 768, 576);
  d.Reload();
  Picture p;
  d.images->GetThumbnailForImage("Media/hall.png", true, false, p.Done());
  d.Until([&] { return p.answered; });
  ASSERT_TRUE(p.texture);
  testing::ExpectLooksLikeGolden(*p.texture, "image.png");
}

// Only a plain thumbnail file beside the picture: a square request takes it
// and keeps it as the square thumbnail of the picture's address.
TEST(ImageManagerImages, ASquareRequestFallsBackToThePlainThumbnailFile) {
  ImageDevice d;
  d.WritePicture("Media/door.png", 1000, 800);
  d.WritePicture("Media/door_thumbnail.png", 64, 48);
  d.Reload();
  Picture p;
  d.images->GetThumbnailForImage("Media/door.png", true, true, p.Done());
  d.Until([&] { return p.answered; });
  ASSERT_TRUE(p.texture);
  EXPECT_TRUE(p.sprite) << "a thumbnail file comes with its sprite";
  EXPECT_EQ(p.texture->Width(), 64);
  EXPECT_EQ(d.images->SquareThumbnails().at("Media/door.png").texture, p.texture);
}

TEST(ImageManagerImages, ThumbPathsSitBesideTheAsset) {
  EXPECT_EQ(ImageManager::GetThumbPath("door.png", true), "door_256x256");
  EXPECT_EQ(ImageManager::GetThumbPath("A/B/door.png", false), "A/B/door_thumbnail");
  EXPECT_EQ(ImageManager::GetThumbPath("Images/Hall/door.jpg", true), "Images/Hall/door_256x256");
}

// 21 thumbnails: the cache keeps 20 and lets the oldest go; its picture is
// freed unless someone else still holds it. (Pictures wider than 512 but
// not higher are thumbnails without scaling: small files, same path.)
TEST(ImageManagerCaches, TheTwentyFirstThumbnailReleasesTheOldest) {
  ImageDevice d;
  for (int i = 0; i < 21; ++i) d.WritePicture("Media/t" + std::to_string(i) + ".png", 600, 80);
  d.Reload();
  std::vector<std::weak_ptr<Engine::Texture2D>> made;
  std::shared_ptr<Engine::Texture2D> heldByAView;
  for (int i = 0; i < 21; ++i) {
    Picture p;
    d.images->GetThumbnailForImage("Media/t" + std::to_string(i) + ".png", true, false, p.Done());
    d.Until([&] { return p.answered; });
    ASSERT_TRUE(p.texture) << i;
    if (i == 1) heldByAView = p.texture;
    made.push_back(p.texture);
    EXPECT_LE(d.images->ObjectItemThumbnails().size(), ImageManager::maxThumbnailCacheSize);
  }
  const auto& cache = d.images->ObjectItemThumbnails();
  EXPECT_EQ(cache.size(), 20u);
  EXPECT_FALSE(cache.contains("Media/t0.png")) << "the oldest went";
  EXPECT_TRUE(made[0].expired()) << "and nothing else held it";
  EXPECT_TRUE(cache.contains("Media/t20.png"));

  // One more: the next oldest goes, but a view that shows it keeps it.
  d.WritePicture("Media/t21.png", 600, 80);
  d.Reload();
  Picture p;
  d.images->GetThumbnailForImage("Media/t21.png", true, false, p.Done());
  d.Until([&] { return p.answered; });
  EXPECT_FALSE(cache.contains("Media/t1.png"));
  EXPECT_FALSE(made[1].expired()) << "the view's reference keeps the picture";
  EXPECT_EQ(cache.size(), 20u);
}

TEST(ImageManagerCaches, ClosingARReleasesTheFullPictures) {
  ImageDevice d;
  d.WritePicture("Media/vista.png", 800, 600);
  d.Reload();
  std::weak_ptr<Engine::Texture2D> full;
  {
    Picture p;
    Data::SceneObjectRecord vista;
    vista.imagePath = "Media/vista.png";
    d.images->GetImageForObject(vista, false, p.Done());
    d.Until([&] { return p.answered; });
    ASSERT_TRUE(p.texture);
    EXPECT_EQ(p.texture->Width(), 800) << "a full picture is not scaled";
    full = p.texture;
  }
  EXPECT_EQ(d.images->SceneVistas().size(), 1u);
  EXPECT_FALSE(full.expired()) << "held by the cache";
  d.images->ClearFullImageCaches();
  EXPECT_TRUE(d.images->SceneVistas().empty());
  EXPECT_TRUE(full.expired());
}

// Every kind answers, once; an object without any path at once.
TEST(ImageManagerObjects, EveryRequestIsAnsweredOnce) {
  ImageDevice d;
  Picture none;
  d.images->GetImageForObject(Data::SceneObjectRecord(), true, none.Done());
  EXPECT_TRUE(none.answered);
  EXPECT_FALSE(none.texture);

  Picture missing;
  Data::SceneObjectRecord gone;
  gone.videoPath = "Media/nothing.mp4";
  d.images->GetImageForObject(gone, true, missing.Done());
  d.Until([&] { return missing.answered; });
  d.world.StepFrames(5);
  EXPECT_EQ(missing.answers, 1);
  EXPECT_FALSE(missing.texture);
}

// Two requests while the grab runs share it; later ones come from memory.
TEST(ImageManagerMaking, AVideoThumbnailIsItsFirstFrameGrabbedOnce) {
  ImageDevice d;
  d.Copy(testing::ResourcesDir() / "content/video/station001-intro.mp4", "Media/clip.mp4");
  d.Reload();
  Picture a, b;
  d.images->GetThumbnailForVideo("Media/clip.mp4", false, a.Done());
  d.images->GetThumbnailForVideo("Media/clip.mp4", false, b.Done());
  d.Until([&] { return a.answered && b.answered; });
  ASSERT_TRUE(a.texture);
  EXPECT_EQ(a.texture, b.texture);
  EXPECT_EQ(a.answers, 1);
  EXPECT_EQ(b.answers, 1);
  testing::ExpectLooksLikeGolden(*a.texture, "video.png");
  Picture later;
  d.images->GetThumbnailForVideo("Media/clip.mp4", false, later.Done());
  EXPECT_TRUE(later.answered);
  EXPECT_EQ(later.texture, a.texture);
}

TEST(ImageManagerMaking, AnAudioThumbnailIsItsWaveform) {
  ImageDevice d;
  d.Copy(testing::ResourcesDir() / "content/audio/scene001.wav", "Media/voice.wav");
  d.Reload();
  Picture p;
  Data::SceneObjectRecord audio;
  audio.audioPath = "Media/voice.wav";
  d.images->GetImageForObject(audio, true, p.Done());
  d.Until([&] { return p.answered; });
  ASSERT_TRUE(p.texture);
  EXPECT_EQ(p.texture->Width(), ImageManager::kWaveformWidth);
  EXPECT_EQ(p.texture->Height(), ImageManager::kWaveformHeight);
  testing::ExpectLooksLikeGolden(*p.texture, "waveform.png");
}

TEST(ImageManagerMaking, ASilentClipPaintsOnlyTheMiddleRow) {
  const std::vector<float> silence(1000, 0.0f);
  const auto wave = Thumbnails::DrawWaveform(silence, 1000, 16, 8, {0, 0, 0, 255}, true);
  ASSERT_TRUE(wave);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) EXPECT_EQ(wave->GetPixel(x, y).a, y == 4 ? 255 : 0) << x << "," << y;
}

TEST(ImageManagerMaking, TemplateAndGltfThumbnailsAreRenders) {
  ImageDevice d;
  d.Copy(testing::FixturesDir() / "kiosk.prefab", "Media/kiosk.prefab");
  d.Copy(testing::FixturesDir() / "house.gltf", "Media/house.gltf");
  d.Reload();
  Picture kiosk, house;
  d.images->GetThumbnailForPrefab("Media/kiosk", false, kiosk.Done());
  // A glTF-only record answers too; it waits for the template's render.
  Data::SceneObjectRecord model;
  model.gltfPath = "Media/house.gltf";
  d.images->GetImageForObject(model, true, house.Done());
  EXPECT_EQ(d.images->QueuedRenders(), 1u);
  d.Until([&] { return kiosk.answered && house.answered; });
  ASSERT_TRUE(kiosk.texture);
  ASSERT_TRUE(house.texture);
  EXPECT_EQ(kiosk.texture->Width(), ImageManager::thumbWidth);
  EXPECT_EQ(kiosk.texture->Height(), ImageManager::thumbHeight);
  EXPECT_EQ(house.texture->GpuPixels()[0].a, 0) << "a see-through background";
  testing::ExpectLooksLikeGolden(*kiosk.texture, "kiosk.png");
  testing::ExpectLooksLikeGolden(*house.texture, "house.png");
  d.world.StepFrames(2);
  EXPECT_EQ(d.world.FindNode("House"), nullptr) << "the model made for the render is gone";
  Picture again;
  d.images->GetImageForObject(model, true, again.Done());
  EXPECT_TRUE(again.answered) << "from memory";
  EXPECT_EQ(d.gltf->loads, 1);
}

}  // namespace
}  // namespace Mirvel::Data

namespace Mirvel::Data {
namespace {

// Large pictures shrink by whole blocks first: each thumbnail pixel is the
// average of the picture's pixels under it.
TEST(ImageManagerImages, AShrunkPictureAveragesThePixelsUnderEachPoint) {
  for (const auto& [width, height, expectWidth] : {std::tuple{1536, 1024, 768}, std::tuple{4096, 2048, 1024}, std::tuple{2200, 1024, 1100}}) {
    std::vector<Engine::Color32> checker(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        checker[static_cast<std::size_t>(y) * width + x] =
            (x + y) % 2 ? Engine::Color32{255, 255, 255, 255} : Engine::Color32{0, 0, 0, 255};
    auto picture = std::make_shared<Engine::Texture2D>(width, height, std::move(checker));
    const auto thumbnail = Thumbnails::ScaledCopy(picture, 512, false);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->Width(), expectWidth);
    EXPECT_EQ(thumbnail->Height(), 512);
    for (const Engine::Color32& p : thumbnail->GpuPixels()) ASSERT_NEAR(p.r, 128, 2) << width;
    EXPECT_EQ(picture->Width(), width) << "the picture itself is left as it is";
  }
}

}  // namespace
}  // namespace Mirvel::Data

namespace Mirvel::Data {
namespace {

// A station's thumbnail object with only a video gives that video's frame;
// without any path the first suitable object of its scenes is taken.
TEST(ImageManagerObjects, AStationThumbnailComesFromItsThumbnailObjectOrItsScenes) {
  ImageDevice d;
  d.Copy(testing::ResourcesDir() / "content/video/station001-intro.mp4", "Media/clip.mp4");
  d.WritePicture("Media/hall.png", 64, 48);
  d.Reload();
  auto withVideo = std::make_shared<StationRecord>();
  withVideo->thumbnailObject->videoPath = "Media/clip.mp4";
  auto fromScene = std::make_shared<StationRecord>();
  auto scene = std::make_shared<SceneRecord>();
  auto picture = std::make_shared<SceneObjectRecord>();
  picture->imagePath = "Media/hall.png";
  scene->objects.Add(picture);
  fromScene->scenes.push_back(scene);
  for (const auto& [station, width] : {std::pair{withVideo, 96}, std::pair{fromScene, 64}}) {
    std::shared_ptr<const StationRecord> answeredFor;
    std::shared_ptr<Engine::Texture2D> texture;
    int answers = 0;
    d.images->GetStationThumbnail(station, [&](std::shared_ptr<const StationRecord> s, std::shared_ptr<Engine::Texture2D> t) {
      ++answers;
      answeredFor = std::move(s);
      texture = std::move(t);
    });
    d.Until([&] { return answers > 0; });
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(answeredFor, station);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->Width(), width);
  }
}

}  // namespace
}  // namespace Mirvel::Data
