// The device gallery's picker: media types by extension, the simulated
// visitor's choice resolved inside the gallery folder only (never a file
// beside or outside it, whatever the name says), the newest item of the
// kinds asked for, and one answer per pick in a later frame.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/World.h"
#include "platform/device/GalleryPicker.h"
#include "support/RealWaits.h"

namespace Mirvel::Platform::Device {
namespace {

// The parent folders are made first because an ofstream creates a file but not the folders above
// it. The stream is a temporary that closes at the end of its statement, so the bytes are on disk
// when Write returns.
void Write(const std::filesystem::path& file, const std::string& bytes = "x") {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

// The odd rows pin the edges: capitals make no difference, "mp4" has no dot and so no extension,
// "h." has nothing after its dot, and "i.jpg.exe" is judged by its last extension.
TEST(GalleryPicker, MediaTypesByExtension) {
  const struct {
    const char* name;
    MediaType type;
  } cases[] = {
      {"a.jpg", MediaType::Image},  {"A.JPEG", MediaType::Image},  {"b.png", MediaType::Image},
      {"c.mp4", MediaType::Video},  {"d.MOV", MediaType::Video},   {"e.mp3", MediaType::Audio},
      {"f.wav", MediaType::Audio},  {"g.txt", MediaType::Unknown}, {"mp4", MediaType::Unknown},
      {"h.", MediaType::Unknown},   {"i.jpg.exe", MediaType::Unknown},
  };
  for (const auto& c : cases) EXPECT_EQ(MediaTypeOf(c.name), c.type) << c.name;
  EXPECT_TRUE(Offers(MediaKinds::Images | MediaKinds::Videos, MediaType::Video));
  EXPECT_FALSE(Offers(MediaKinds::Images | MediaKinds::Videos, MediaType::Audio));
  // Unknown stays refused even when the three named kinds are asked for together, so a file of no
  // known type can't slip in through a wide request.
  EXPECT_FALSE(Offers(MediaKinds::Images | MediaKinds::Videos | MediaKinds::Audio, MediaType::Unknown));
}

TEST(GalleryPicker, ChoicesResolveOnlyToItemsInsideTheGallery) {
  Engine::World world;
  const std::filesystem::path gallery = world.DataFolder() / "Gallery";
  Write(gallery / "AR Glimos" / "photo.jpg");
  Write(gallery / "AR Glimos" / "clip.mp4");
  Write(gallery / "AR Glimos" / "notes.txt");
  // This file has an accepted extension and lies beside the gallery, so its place is the one thing
  // that can refuse it.
  Write(world.DataFolder() / "secret.jpg");
  // A folder with an image's name: a check of the extension alone would accept it.
  std::filesystem::create_directories(gallery / "Empty.jpg");
  // The link's own path lies inside the gallery and ends in .jpg. Its target lies outside, which
  // shows only once the link is followed.
  std::filesystem::create_symlink(world.DataFolder() / "secret.jpg", gallery / "AR Glimos" / "link.jpg");
  const auto images = MediaKinds::Images | MediaKinds::Videos;
  const struct {
    std::filesystem::path choice;
    MediaKinds kinds;
    std::optional<std::filesystem::path> expected;  // relative to the gallery
  } cases[] = {
      {"AR Glimos/photo.jpg", images, "AR Glimos/photo.jpg"},
      {gallery / "AR Glimos" / "clip.mp4", images, "AR Glimos/clip.mp4"},
      {"AR Glimos/./photo.jpg", images, "AR Glimos/photo.jpg"},
      {"AR Glimos/../AR Glimos/clip.mp4", images, "AR Glimos/clip.mp4"},
      {"../secret.jpg", images, std::nullopt},
      {world.DataFolder() / "secret.jpg", images, std::nullopt},
      {"AR Glimos/link.jpg", images, std::nullopt},
      {"AR Glimos/notes.txt", images, std::nullopt},
      {"AR Glimos/clip.mp4", MediaKinds::Images, std::nullopt},
      {"Empty.jpg", images, std::nullopt},
      {"AR Glimos/missing.jpg", images, std::nullopt},
      {".", images, std::nullopt},
  };
  for (const auto& c : cases) {
    std::string why;
    const std::optional<PickedMedia> got = ResolveGalleryChoice(gallery, c.choice, c.kinds, why);
    if (!c.expected) {
      EXPECT_FALSE(got) << c.choice << " gave " << (got ? got->path.string() : "");
      // A refusal has to give its reason as well as an empty result.
      EXPECT_FALSE(why.empty()) << c.choice;
      continue;
    }
    ASSERT_TRUE(got) << c.choice << ": " << why;
    // The answer is compared in canonical form, so "AR Glimos/./photo.jpg" and the row that goes
    // through ".." must come back as the plain path of the file they reach.
    EXPECT_EQ(got->path, std::filesystem::canonical(gallery / *c.expected)) << c.choice;
    EXPECT_EQ(got->type, MediaTypeOf(*c.expected));
  }
}

// An empty choice asks for the newest item. The ages are set by hand because files written in
// quick succession could carry equal times.
TEST(GalleryPicker, TheNewestItemIsOfAKindAskedForAndInAnAlbum) {
  Engine::World world;
  const std::filesystem::path gallery = world.DataFolder() / "Gallery";
  std::string why;
  EXPECT_FALSE(ResolveGalleryChoice(gallery, {}, MediaKinds::Images, why)) << "no gallery folder yet";
  // One base time serves every item, so the ages differ by exactly the seconds given.
  const auto at = std::filesystem::file_time_type::clock::now();
  auto item = [&](const std::filesystem::path& relative, int secondsAgo) {
    Write(gallery / relative);
    std::filesystem::last_write_time(gallery / relative, at - std::chrono::seconds(secondsAgo));
  };
  item("Camera/old.jpg", 30);
  item("AR Glimos/newer.jpg", 20);
  item("AR Glimos/newest.mp4", 10);
  item("AR Glimos/latest.txt", 1);
  // The newest file of all, but one folder deeper than an album, so it must be passed over. With
  // latest.txt out as well, images and videos give newest.mp4 (10 s old), and images alone give
  // newer.jpg (20 s) ahead of old.jpg (30 s).
  item("AR Glimos/deeper/hidden.jpg", 0);
  const struct {
    MediaKinds kinds;
    std::optional<std::filesystem::path> expected;
  } cases[] = {
      {MediaKinds::Images | MediaKinds::Videos, "AR Glimos/newest.mp4"},
      {MediaKinds::Images, "AR Glimos/newer.jpg"},
      {MediaKinds::Audio, std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<PickedMedia> got = ResolveGalleryChoice(gallery, {}, c.kinds, why);
    // Stopping here on a mismatch keeps the next line from reading an expected path that isn't
    // there.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << (c.expected ? c.expected->string() : "none");
    if (got) EXPECT_EQ(got->path, std::filesystem::canonical(gallery / *c.expected));
  }
}

TEST(GalleryPicker, EachPickAnswersOnceInALaterFrameAndIsBusyUntilThen) {
  Engine::World world;
  SimulatedGalleryPicker* picker = SimulatedGalleryPickerOf(world);
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(&GalleryPickerOf(world), picker);
  Write(picker->Folder() / "AR Glimos" / "photo.jpg");
  // Queues one choice. The first Pick uses it up, which is why the pick near the end of the test
  // finds none and counts as cancelled.
  picker->ChooseNext("AR Glimos/photo.jpg");

  std::vector<std::optional<PickedMedia>> first, second;
  picker->Pick(MediaKinds::Images, [&](std::optional<PickedMedia> m) { first.push_back(m); });
  EXPECT_TRUE(picker->IsBusy());
  picker->Pick(MediaKinds::Images, [&](std::optional<PickedMedia> m) { second.push_back(m); });
  // The refusal of the second pick must wait for a later frame too, so a caller never gets its
  // answer inside its own call to Pick.
  EXPECT_TRUE(first.empty() && second.empty()) << "answers in a later frame";
  ASSERT_TRUE(world.PumpUntil([&] { return !first.empty() && !second.empty(); }, Testing::kRealWaitSeconds));
  // One more frame after both answers would bring out a repeated one, and the size checks below
  // would then see 2.
  world.Step(0.1);
  ASSERT_EQ(first.size(), 1u);
  ASSERT_TRUE(first[0]);
  EXPECT_EQ(first[0]->type, MediaType::Image);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_FALSE(second[0]) << "a second picker is refused while one is open";
  EXPECT_FALSE(picker->IsBusy());
  EXPECT_TRUE(picker->LastCancelReason().empty());

  std::vector<std::optional<PickedMedia>> cancelled;
  picker->Pick(MediaKinds::Images, [&](std::optional<PickedMedia> m) { cancelled.push_back(m); });
  ASSERT_TRUE(world.PumpUntil([&] { return !cancelled.empty(); }, Testing::kRealWaitSeconds));
  EXPECT_FALSE(cancelled[0]) << "no choice queued: the visitor cancelled";
  EXPECT_EQ(picker->LastCancelReason(), "the visitor cancelled");

  // Another picker set for the world takes over.
  struct Fixed : IGalleryPicker {
    bool IsBusy() const override { return false; }
    bool CanPickImagesAndVideosTogether() const override { return false; }
    void Pick(MediaKinds, Picked done) override { done(std::nullopt); }
  };
  SetGalleryPicker(world, std::make_shared<Fixed>());
  // The lookup gives null because the world's picker is no longer the simulated one. The test
  // doesn't touch `picker` from here on.
  EXPECT_EQ(SimulatedGalleryPickerOf(world), nullptr);
  EXPECT_FALSE(GalleryPickerOf(world).CanPickImagesAndVideosTogether());
}

}  // namespace
}  // namespace Mirvel::Platform::Device
