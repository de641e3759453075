// Recording frames into MP4: what the recorder writes decodes with the
// project's own reader to the frames' count, rate and picture; names never
// clash; a recording with no frame leaves no file and reports an empty path.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <optional>

#include <unistd.h>

#include "engine/Texture2D.h"
#include "engine/World.h"
#include "platform/video/Mp4Writer.h"
#include "platform/video/VideoFileReader.h"
#include "platform/video/VideoRecorder.h"
#include "support/RealWaits.h"

namespace Mirvel::Platform::Video {
namespace {

// Gives each test an empty folder and a helper that runs a whole recording. The folder holds
// nothing else, so a test can tell from its contents whether a recording left a file behind.
class Recording : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    dir_ = std::filesystem::temp_directory_path() /
           ("mirvel-rec-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // Bottom half red, top half blue (bottom row first).
  static std::vector<Engine::Color32> Frame(int w, int h) {
    std::vector<Engine::Color32> px(static_cast<std::size_t>(w) * h);
    // Rows count from the bottom: at a height of 48, rows 0 to 23 are red and 24 to 47 blue. A
    // decoded picture has its top row first, so there the blue half comes first.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        px[static_cast<std::size_t>(y) * w + x] = y < h / 2 ? Engine::Color32{220, 20, 20, 255}
                                                            : Engine::Color32{20, 20, 220, 255};
    return px;
  }
  // Takes a recording from Start through Stop to its result. Nothing is returned if the result
  // does not arrive in time, so callers must check the optional before they use it.
  std::optional<RecordedVideo> Record(Engine::World& world, int frames, int w = 64, int h = 48) {
    VideoRecorder recorder;
    std::string error;
    EXPECT_TRUE(recorder.Start(world, dir_, w, h, 30, error)) << error;
    for (int i = 0; i < frames; ++i) recorder.AddFrame(Frame(w, h), w, h);
    std::optional<RecordedVideo> done;
    // Stop ends the recording at once, but the result may come only while the world is pumped. The
    // callback writes into a local variable, so the wait below has to finish before this function
    // returns.
    recorder.Stop([&done](const RecordedVideo& v) { done = v; });
    EXPECT_FALSE(recorder.IsRecording());
    EXPECT_TRUE(world.PumpUntil([&done] { return done.has_value(); }, Testing::kRealWaitSeconds));
    return done;
  }
  std::filesystem::path dir_;
};

TEST_F(Recording, AVideoDecodesToItsFramesRateAndPicture) {
  Engine::World world;
  // 90 frames at the helper's 30 per second make the 3 seconds expected below.
  const std::optional<RecordedVideo> video = Record(world, 90);
  ASSERT_TRUE(video);
  ASSERT_FALSE(video->path.empty()) << video->error;
  EXPECT_EQ(video->frames, 90);
  EXPECT_EQ(video->path.parent_path(), dir_);
  EXPECT_EQ(video->path.extension(), ".mp4");
  const Engine::VideoOpenResult read = ReadVideo(video->path.string(), true);
  ASSERT_EQ(read.status, Engine::VideoOpenStatus::Ok) << read.error;
  EXPECT_EQ(read.info.width, 64);
  EXPECT_EQ(read.info.height, 48);
  EXPECT_NEAR(read.info.frameRate, 30.0, 0.01);
  EXPECT_EQ(read.info.frameCount, 90u);
  EXPECT_NEAR(read.info.durationSeconds, 3.0, 0.05);
  // The first frame, top row first: blue above, red below.
  ASSERT_EQ(read.firstFrameRgba.size(), 64u * 48u * 4u);
  // Row 5 and row 42 of 48 at the middle column, clear of the border between the halves. The first
  // offset is (5 * 64 + 32) * 4 = 1408 bytes.
  const std::uint8_t* top = &read.firstFrameRgba[(5 * 64 + 32) * 4];
  const std::uint8_t* bottom = &read.firstFrameRgba[(42 * 64 + 32) * 4];
  // Lossy coding shifts the colours, so wide bounds are used: a channel painted 220 must stay
  // above 150 and one painted 20 below 80.
  EXPECT_GT(top[2], 150);
  EXPECT_LT(top[0], 80);
  EXPECT_GT(bottom[0], 150);
  EXPECT_LT(bottom[2], 80);
}

TEST_F(Recording, NoFramesLeavesNoFileAndAnEmptyPath) {
  Engine::World world;
  const std::optional<RecordedVideo> video = Record(world, 0);
  // A recording without frames still calls back; the failure is told by the empty path and the
  // error text, not by a missing result.
  ASSERT_TRUE(video);
  EXPECT_TRUE(video->path.empty());
  EXPECT_FALSE(video->error.empty());
  EXPECT_TRUE(std::filesystem::is_empty(dir_)) << "the reserved file is removed";
}

TEST_F(Recording, VideosOfOneSecondGetNamesOfTheirOwn) {
  Engine::World world;
  // Recordings of three frames are short enough for both to start within the same second, where a
  // name made from the time alone would clash.
  const std::optional<RecordedVideo> first = Record(world, 3);
  const std::optional<RecordedVideo> second = Record(world, 3);
  ASSERT_TRUE(first && second);
  ASSERT_FALSE(first->path.empty());
  ASSERT_FALSE(second->path.empty());
  EXPECT_NE(first->path, second->path);
  EXPECT_TRUE(std::filesystem::exists(first->path)) << "the second never replaces the first";
  // rfind with position 0 accepts the prefix only at the start of the name.
  EXPECT_EQ(first->path.filename().string().rfind("Glimo_", 0), 0u);
  // Each part is padded to two digits and the year keeps its last two: 3, 4, 2026 become 030426
  // and 5, 6, 7 become 050607. The last argument follows the underscore.
  EXPECT_EQ(VideoRecorder::VideoFileName(3, 4, 2026, 5, 6, 7, 42), "Glimo_030426050607_42.mp4");
}

TEST_F(Recording, OddSidesAreRoundedDownAndBadSizesRefused) {
  std::string error;
  const std::filesystem::path path = dir_ / "odd.mp4";
  // Each side drops to the even number below, 541 to 540 and 899 to 898, since video with halved
  // colour planes needs even sides.
  auto writer = Mp4Writer::Open(path.string(), 541, 899, 30, error);
  ASSERT_NE(writer, nullptr) << error;
  EXPECT_EQ(writer->Width(), 540);
  EXPECT_EQ(writer->Height(), 898);
  // Frames still come in the size asked for, not the rounded one, so the writer has to cope with
  // the extra row and column.
  const std::vector<Engine::Color32> frame = Frame(541, 899);
  EXPECT_TRUE(writer->AddFrame(frame.data(), 541, 899, error)) << error;
  EXPECT_TRUE(writer->Finish(error)) << error;
  EXPECT_FALSE(writer->Finish(error)) << "a writer finishes once";
  // A width of 1 would round down to 0, and a rate of 0 gives a frame no duration; both are
  // refused when opening, before any frame is added.
  EXPECT_EQ(Mp4Writer::Open((dir_ / "none.mp4").string(), 1, 100, 30, error), nullptr);
  EXPECT_EQ(Mp4Writer::Open((dir_ / "none.mp4").string(), 100, 100, 0, error), nullptr);
  Engine::World world;
  VideoRecorder recorder;
  EXPECT_FALSE(recorder.Start(world, dir_, 0, 0, 30, error)) << "a screen below the smallest size records nothing";
}

}  // namespace
}  // namespace Mirvel::Platform::Video
