/*
 * Reads real video files and checks what comes back as raw information, as a clip and through a
 * player. Most tests first generate a clip with the test writer in the fixture's temporary folder,
 * then compare the reader's answers with the settings the clip was made from. Files that are
 * missing, that hold no video or that are named by a web address must fail with an error naming
 * them. The last test follows a clip through a world's video source to the player's texture.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

#include "TestVideoWriter.h"
#include "engine/Texture2D.h"
#include "engine/VideoPlayer.h"
#include "engine/World.h"
#include "platform/video/FfmpegVideoSource.h"
#include "platform/video/VideoFileReader.h"
#include "support/RealWaits.h"

namespace Mirvel::Platform::Video {
namespace {

using Engine::VideoOpenStatus;
using Testing::TestVideo;

class VideoFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The counter separates tests within one process and the process id separates processes, so no
    // test finds another's files.
    static std::atomic<int> counter{0};
    dir_ = std::filesystem::temp_directory_path() /
           ("mirvel-video-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    // With an error code, a folder that cannot be removed does not throw out of the teardown.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // A failed write is recorded but does not stop the test, so the path is returned either way.
  std::string Write(const std::string& name, const TestVideo& video) {
    const auto path = dir_ / name;
    const std::string error = Testing::WriteTestVideo(path, video);
    EXPECT_EQ(error, "");
    return path.string();
  }
  std::filesystem::path dir_;
};

// Lossy codecs: colours within a margin.
bool Near(const std::uint8_t* rgba, const std::uint8_t (&rgb)[3]) {
  // A margin of 40 is too narrow to confuse the colours in use: 250 accepts nothing below 210, 20
  // nothing above 60, and the grey 128 of later pictures matches neither. Alpha gets no margin,
  // because an opaque picture must stay exactly 255.
  for (int i = 0; i < 3; ++i)
    if (std::abs(int{rgba[i]} - int{rgb[i]}) > 40) return false;
  return rgba[3] == 255;
}

TEST_F(VideoFiles, ReadVideoGivesTheShapeAudioTracksAndFirstPictureOfTheFile) {
  struct Case {
    const char* name;
    TestVideo video;
  };
  TestVideo plain;
  TestVideo packed;
  packed.container = "avi";
  packed.codec = "mjpeg";
  packed.width = 32;
  packed.height = 16;
  // 12 pictures at 25 per second last 0.48 seconds, a length that is no whole number, unlike the
  // other two cases with exactly one second each.
  packed.frames = 12;
  packed.fps = 25;
  packed.pixelAspectNumerator = 4;
  packed.pixelAspectDenominator = 3;
  packed.audioChannels = 2;
  TestVideo narrow;
  narrow.pixelAspectNumerator = 8;
  narrow.pixelAspectDenominator = 9;
  narrow.frames = 5;
  narrow.fps = 5;
  narrow.audioChannels = 1;
  narrow.container = "avi";
  const Case cases[] = {
      {"mp4, mpeg4, square", plain}, {"avi, mjpeg, 4:3, stereo", packed}, {"avi, mpeg4, 8:9, mono", narrow}};
  // Numbers the files, so the two avi clips do not overwrite each other.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TestVideo& v = c.video;
    const std::string file = Write("clip" + std::to_string(n++) + "." + v.container, v);
    const Engine::VideoOpenResult r = ReadVideo(file, true);
    ASSERT_EQ(r.status, VideoOpenStatus::Ok) << r.error;
    EXPECT_EQ(r.info.frameCount, static_cast<std::uint64_t>(v.frames));
    EXPECT_DOUBLE_EQ(r.info.frameRate, v.fps);
    // Containers round their times, so the length gets a tolerance while the number of pictures
    // must be exact.
    EXPECT_NEAR(r.info.durationSeconds, static_cast<double>(v.frames) / v.fps, 0.05);
    EXPECT_EQ(r.info.width, v.width);
    EXPECT_EQ(r.info.height, v.height);
    EXPECT_EQ(r.info.pixelAspectRatioNumerator, static_cast<std::uint32_t>(v.pixelAspectNumerator));
    EXPECT_EQ(r.info.pixelAspectRatioDenominator, static_cast<std::uint32_t>(v.pixelAspectDenominator));
    ASSERT_EQ(r.info.audioTracks.size(), v.audioChannels > 0 ? 1u : 0u);
    if (v.audioChannels > 0) {
      EXPECT_EQ(r.info.audioTracks[0].channels, v.audioChannels);
      EXPECT_EQ(r.info.audioTracks[0].sampleRate, v.audioRate);
    }
    ASSERT_EQ(r.firstFrameRgba.size(), static_cast<std::size_t>(v.width * v.height * 4));
    const std::size_t row = static_cast<std::size_t>(v.width) * 4;
    // Byte 8 of a row is its third pixel. The second row and the last but one lie well inside
    // their halves, away from the middle where the codec blends the two colours.
    EXPECT_TRUE(Near(&r.firstFrameRgba[row * 1 + 8], v.top)) << "top rows first";
    EXPECT_TRUE(Near(&r.firstFrameRgba[row * (v.height - 2) + 8], v.bottom));

    EXPECT_TRUE(ReadVideo(file, false).firstFrameRgba.empty()) << "the picture only when asked for";
  }
}

TEST_F(VideoFiles, FilesThatAreNotVideosAreToldApart) {
  // The stream is a temporary that closes at the end of this statement, so the words are on disk
  // before the reader opens the file. The .mp4 ending means the content has to decide, not the
  // name.
  std::ofstream(dir_ / "notes.mp4") << "not a video at all, only some words";
  struct Case {
    std::string file;
    VideoOpenStatus status;
  };
  for (const Case& c : {Case{(dir_ / "missing.mp4").string(), VideoOpenStatus::NotFound},
                        Case{(dir_ / "notes.mp4").string(), VideoOpenStatus::NotAVideo}}) {
    SCOPED_TRACE(c.file);
    const Engine::VideoOpenResult r = ReadVideo(c.file, true);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.error.find(c.file), std::string::npos) << r.error;
    // The loader goes through the same failures and must answer with a null clip rather than an
    // empty one.
    EXPECT_EQ(LoadVideoClip(c.file).clip, nullptr);
  }
}

// The decoder opens files only: a web address (here one on loopback that
// nothing serves) is refused at once, never fetched past the app's own
// HTTP client.
TEST_F(VideoFiles, AWebAddressIsNotOpened) {
  for (const std::string address : {"http://127.0.0.1:9/welcome.mp4", "https://videos.example/welcome.mp4"}) {
    const Engine::VideoOpenResult r = ReadVideo(address, false);
    EXPECT_NE(r.status, VideoOpenStatus::Ok) << address;
    // The address has to appear in the error, so the log shows which video was refused.
    EXPECT_NE(r.error.find(address), std::string::npos) << r.error;
  }
}

TEST_F(VideoFiles, LoadVideoClipDescribesTheFileUnderItsStem) {
  TestVideo v;
  v.audioChannels = 1;
  v.container = "avi";
  const std::string file = Write("harbour-intro.avi", v);
  const VideoClipLoadResult loaded = LoadVideoClip(file);
  ASSERT_EQ(loaded.status, VideoOpenStatus::Ok) << loaded.error;
  ASSERT_NE(loaded.clip, nullptr);
  EXPECT_EQ(loaded.clip->name, "harbour-intro");
  EXPECT_EQ(loaded.clip->originalPath, file);
  // The writer's defaults are 10 pictures at 10 per second, hence a length of exactly one second
  // below.
  EXPECT_EQ(loaded.clip->frameCount, 10u);
  EXPECT_DOUBLE_EQ(loaded.clip->Length(), 1.0);
  EXPECT_EQ(loaded.clip->width, 16);
  EXPECT_EQ(loaded.clip->audioTrackCount, 1);
}

// Real worker threads: the player waits on a condition with a bound.
TEST_F(VideoFiles, APlayerPreparesARealFileThroughTheDefaultSource) {
  TestVideo v;
  v.pixelAspectNumerator = 4;
  v.pixelAspectDenominator = 3;
  const VideoClipLoadResult loaded = LoadVideoClip(Write("scene.mp4", v));
  ASSERT_NE(loaded.clip, nullptr) << loaded.error;

  Engine::World world;
  Engine::SetVideoSource(world, std::make_shared<FfmpegVideoSource>());
  auto* player = world.CreateNode("screen")->AddComponent<Engine::VideoPlayer>();
  // Nothing may start by itself before the clip is set and the listener below is subscribed;
  // preparing begins with Play.
  player->playOnAwake = false;
  player->SetClip(loaded.clip);
  // Counted rather than flagged, so an event raised twice would show.
  int prepared = 0;
  auto token = player->OnPrepareCompleted.Subscribe([&prepared] { ++prepared; });
  player->Play();
  // Stops the test if the player never gets ready, since the checks below need a prepared clip and
  // a texture.
  ASSERT_TRUE(world.PumpUntil([player] { return player->IsPrepared(); }, Mirvel::Testing::kRealWaitSeconds));
  EXPECT_EQ(prepared, 1);
  EXPECT_EQ(player->Frame(), 0);
  EXPECT_DOUBLE_EQ(player->Length(), 1.0);
  EXPECT_DOUBLE_EQ(player->PixelAspectRatio(), 4.0 / 3.0);
  ASSERT_NE(player->Texture(), nullptr);
  EXPECT_EQ(player->Texture()->Width(), 16);
  // Row 1 is near the bottom here, whereas row 1 of the reader's firstFrameRgba is near the top,
  // so the rows must be flipped once on the way to the texture.
  const Engine::Color32 bottom = player->Texture()->GetPixel(8, 1);
  const std::uint8_t rgba[4] = {bottom.r, bottom.g, bottom.b, bottom.a};
  EXPECT_TRUE(Near(rgba, v.bottom)) << "the texture keeps the bottom row first";
}

}  // namespace
}  // namespace Mirvel::Platform::Video
