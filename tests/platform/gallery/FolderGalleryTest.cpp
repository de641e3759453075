// The embedded gallery: saves land in an album folder below the data
// folder, never replace an earlier item, and names from outside that are
// not one plain path part are refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "engine/World.h"
#include "platform/gallery/FolderGallery.h"
#include "support/RealWaits.h"

namespace Mirvel::Platform::Gallery {
namespace {

std::string Read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Turns the gallery's callback into a plain return value by running the world until the answer
// comes. If none comes in time, the expectation fails and a default result goes back, so the
// caller's checks still run.
GallerySaveResult Save(Engine::World& world, const std::filesystem::path& source, const std::string& album,
                       const std::string& name) {
  std::optional<GallerySaveResult> result;
  GalleryOf(world).SaveToAlbum(world, source, album, name, [&result](const GallerySaveResult& r) { result = r; });
  // Refused names pass through here as well, so a refusal too must be reported in a later frame
  // and not inside SaveToAlbum.
  EXPECT_FALSE(result) << "reports in a later frame";
  EXPECT_TRUE(world.PumpUntil([&result] { return result.has_value(); }, Testing::kRealWaitSeconds));
  return result.value_or(GallerySaveResult{});
}

TEST(FolderGallery, SavesIntoTheAlbumWithoutReplacingEarlierItems) {
  Engine::World world;
  const std::filesystem::path source = world.DataFolder() / "capture.mp4";
  std::ofstream(source, std::ios::binary) << "first";
  const GallerySaveResult one = Save(world, source, "AR Glimos", "Glimo.mp4");
  ASSERT_EQ(one.status, GallerySaveStatus::Saved) << one.error;
  EXPECT_EQ(one.savedAs, world.DataFolder() / "Gallery" / "AR Glimos" / "Glimo.mp4");
  // The same source file gets new bytes, so the reads below can tell the two saves apart: the
  // first item must still hold "first". The temporary stream closes with this statement, before
  // Save looks at the file.
  std::ofstream(source, std::ios::binary) << "second";
  const GallerySaveResult two = Save(world, source, "AR Glimos", "Glimo.mp4");
  ASSERT_EQ(two.status, GallerySaveStatus::Saved) << two.error;
  // The number goes before the extension, so the copy is still an .mp4 by its name.
  EXPECT_EQ(two.savedAs.filename(), "Glimo (1).mp4");
  EXPECT_EQ(Read(one.savedAs), "first");
  EXPECT_EQ(Read(two.savedAs), "second");
  EXPECT_EQ(Save(world, world.DataFolder() / "missing.jpg", "AR Glimos", "a.jpg").status, GallerySaveStatus::NoSource);
}

TEST(FolderGallery, NamesThatAreNotOnePlainPartAreRefused) {
  Engine::World world;
  const std::filesystem::path source = world.DataFolder() / "photo.jpg";
  std::ofstream(source, std::ios::binary) << "jpeg";
  struct Case {
    std::string album, name;
    bool saved;
  };
  // The first row is the control: the same source saves under a good name, so in the other rows
  // the name alone is to blame. The explicit length of 7 keeps the null byte within the string,
  // which would otherwise end after "a". A name of 256 characters is one more than the 255 bytes
  // that common file systems allow.
  const Case cases[] = {{"AR Glimos", "Glimo_010226101010.jpg", true},
                        {"..", "x.jpg", false},
                        {".", "x.jpg", false},
                        {"AR Glimos", "../../escape.jpg", false},
                        {"AR Glimos", "a\\b.jpg", false},
                        {"a/b", "x.jpg", false},
                        {"", "x.jpg", false},
                        {"AR Glimos", "", false},
                        {"AR Glimos", std::string("a\0b.jpg", 7), false},
                        {"AR Glimos", std::string(256, 'a'), false}};
  for (const Case& c : cases) {
    const GallerySaveResult r = Save(world, source, c.album, c.name);
    EXPECT_EQ(r.status == GallerySaveStatus::Saved, c.saved) << c.album << " / " << c.name;
    // The status must be BadName in particular. A failure for some other reason, such as a missing
    // source, would not prove that the name was checked.
    if (!c.saved) EXPECT_EQ(r.status, GallerySaveStatus::BadName) << c.name;
  }
  EXPECT_FALSE(std::filesystem::exists(world.DataFolder().parent_path() / "escape.jpg"));
}

}  // namespace
}  // namespace Mirvel::Platform::Gallery
