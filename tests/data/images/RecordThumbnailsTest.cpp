// The tour records' thumbnails: made once by the object's generator and
// written to the disk cache, shared by requests made meanwhile, taken from
// the disk in a later run; the generators' sizes; the render queue.
#include <gtest/gtest.h>

#include "ImageTestSupport.h"
#include "data/SceneObjectRecord.h"
#include "data/SceneRecord.h"
#include "data/StationRecord.h"
#include "data/images/RecordThumbnails.h"
#include "data/images/ThumbnailCache.h"

namespace Mirvel::Data {
namespace {

namespace fs = std::filesystem;
using Results = IGenerateThumbnail::Results;

struct Answer {
  int count = 0;
  Results result = Results::Failure;
  std::shared_ptr<Engine::Texture2D> texture;
  IGenerateThumbnail::Done Done() {
    return [this](Results r, std::shared_ptr<Engine::Texture2D> t) {
      ++count;
      result = r;
      texture = std::move(t);
    };
  }
};

TEST(RecordThumbnails, AThumbnailIsMadeOnceAndTakenFromDiskInALaterRun) {
  const fs::path data = fs::temp_directory_path() / ("mirvel-records-" + std::to_string(::getpid()));
  fs::remove_all(data);
  auto object = std::make_shared<SceneObjectRecord>();
  object->objectID = "012/A:1";
  object->gltfPath = "Media/house.gltf";
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "first run" : "a run later");
    Engine::WorldOptions options;
    options.dataFolder = data;
    options.settleWorkersEachFrame = true;
    testing::ImageDevice d(std::move(options));
    d.Copy(testing::FixturesDir() / "house.gltf", "Media/house.gltf");
    d.Reload();
    Answer a, b;
    d.images->recordThumbnails.GetThumbnail(object, a.Done());
    d.images->recordThumbnails.GetThumbnail(object, b.Done());
    d.Until([&] { return a.count && b.count; });
    d.world.StepFrames(3);
    ASSERT_EQ(a.result, Results::Success);
    EXPECT_EQ(a.texture, b.texture);
    EXPECT_EQ(a.count + b.count, 2);
    EXPECT_EQ(a.texture->Width(), 512);
    EXPECT_EQ(d.gltf->loads, run == 0 ? 1 : 0) << "rendered once, then read from the disk cache";
    EXPECT_TRUE(fs::is_regular_file(Cache::CachePath() / "012_A_1_thumbnail"));
    EXPECT_EQ(d.images->recordThumbnails.InMemory(*object), a.texture);
    d.images->recordThumbnails.ReleaseThumbnailFromMemory(*object);
    EXPECT_FALSE(d.images->recordThumbnails.InMemory(*object));
  }
  fs::remove_all(data);
}

TEST(RecordThumbnails, RecordsWithoutAPictureFail) {
  testing::ImageDevice d;
  Answer none, empty, station;
  d.images->recordThumbnails.GetThumbnail(std::make_shared<SceneObjectRecord>(), none.Done());
  EXPECT_EQ(none.count, 1);
  EXPECT_EQ(none.result, Results::Failure);
  d.images->recordThumbnails.GetThumbnail(SceneRecord(), empty.Done());
  EXPECT_EQ(empty.result, Results::Failure);
  d.images->recordThumbnails.GetThumbnail(StationRecord(), station.Done());
  EXPECT_EQ(station.count, 1);
  EXPECT_EQ(station.result, Results::Failure);
}

// Sizes: an image's short side is the asked size; a waveform is half as
// high as asked; a video frame keeps its own size.
TEST(ThumbnailGenerators, EachKindHasItsSize) {
  testing::ImageDevice d;
  d.WritePicture("Media/wide.png", 400, 300);
  d.Copy(testing::ResourcesDir() / "content/audio/scene001.wav", "Media/voice.wav");
  d.Copy(testing::ResourcesDir() / "content/video/station001-intro.mp4", "Media/clip.mp4");
  d.Reload();
  struct Case {
    ObjectAssetType type;
    const char* path;
    int width, height;
  };
  const Case cases[] = {{ObjectAssetType::Image, "Media/wide.png", 682, 512},
                        {ObjectAssetType::Audio, "Media/voice.wav", 512, 256},
                        {ObjectAssetType::Video, "Media/clip.mp4", 96, 54}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto generator = MakeThumbnailGenerator(c.type);
    Answer a;
    generator->GenerateThumbnail(c.path, 512, 512, a.Done());
    d.Until([&] { return a.count > 0; });
    ASSERT_EQ(a.result, Results::Success);
    EXPECT_EQ(a.texture->Width(), c.width);
    EXPECT_EQ(a.texture->Height(), c.height);
  }
  Answer missing;
  MakeThumbnailGenerator(ObjectAssetType::Video)->GenerateThumbnail("Media/none.mp4", 512, 512, missing.Done());
  d.Until([&] { return missing.count > 0; });
  EXPECT_EQ(missing.result, Results::Failure);
}

// One render at a time; a render stuck past the limit lets a new request
// run and the ones waiting behind it are told they were dropped.
TEST(RenderQueue, RendersRunOneAtATimeAndAStuckOneIsPassedBy) {
  testing::ImageDevice d;
  RenderQueue queue(10.0);
  std::vector<std::string> log;
  RenderQueue::Finish first;
  queue.Run([&](RenderQueue::Finish f) { log.push_back("a"); first = f; }, [&] { log.push_back("a dropped"); });
  queue.Run([&](RenderQueue::Finish f) { log.push_back("b"); f(); }, [&] { log.push_back("b dropped"); });
  EXPECT_EQ(log, (std::vector<std::string>{"a"}));
  d.world.RunFor(11.0);
  queue.Run([&](RenderQueue::Finish f) { log.push_back("c"); f(); }, [&] { log.push_back("c dropped"); });
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b dropped", "c"}));
  first();  // the stuck one ends late: nothing more happens
  EXPECT_EQ(log.size(), 3u);
  EXPECT_FALSE(queue.Running());
}

}  // namespace
}  // namespace Mirvel::Data
