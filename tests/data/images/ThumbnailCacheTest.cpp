// The thumbnail disk cache: keys from object ids, what is stored for which
// texture, the byte-exact PNG file and its read-back, writes that compare
// content, and keys that could leave the folder.
#include <gtest/gtest.h>

#include "ImageTestSupport.h"
#include "data/images/ThumbnailCache.h"
#include "frame/TextureScale.h"

namespace Mirvel::Data {
namespace {

using testing::ImageDevice;
namespace fs = std::filesystem;

// Exercises the thumbnail cache from its naming rules to the files on disk. Key and size rules are
// plain function calls checked at once. Storing and loading answer through callbacks, so those
// tests keep an ImageDevice alive and step its frames until the answer is in. Files are then
// compared with a fresh PNG encoding of the same pixels, which relies on the encoder giving equal
// bytes for equal pixels.
TEST(ThumbnailCacheKeys, ObjectIdsBecomeFileNames) {
  EXPECT_EQ(Cache::KeyForObjectId("012/A:1"), "012_A_1_thumbnail");
  // Each forbidden character becomes one underscore, so the length of the id is kept before the
  // suffix is added.
  EXPECT_EQ(Cache::KeyForObjectId("a/b\\c:d*e?f\"g<h>i|j"), "a_b_c_d_e_f_g_h_i_j_thumbnail");
  EXPECT_EQ(Cache::KeyForObjectId(""), std::nullopt) << "one key for every object without an id";
  for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b"}) EXPECT_FALSE(Cache::IsValidKey(bad)) << bad;
  // Length is a rule of its own: this key has no separator or dot and is still refused.
  EXPECT_FALSE(Cache::IsValidKey(std::string(241, 'a')));
  EXPECT_TRUE(Cache::IsValidKey("012_A_1_thumbnail"));
}

// The second argument of Apply makes the texture unreadable, which forces the cache to make a copy
// even when the size would fit.
std::shared_ptr<Engine::Texture2D> Unreadable(int width, int height) {
  auto t = testing::Pattern(width, height);
  t->Apply(false, true);
  return t;
}

// Readable and within 512: as it is; otherwise a readable copy with
// power-of-two sides (scaled to cover, the middle cut out), at most 512.
TEST(ThumbnailCacheStore, WhatIsStoredForEachTexture) {
  struct Case {
    bool readable;
    int width, height, expectWidth, expectHeight;
  };
  // The expected sizes agree with shrinking to fit 512 first and then taking the nearest power of
  // two per side: 1000x600 becomes 512x307 and then 512x256, 600x80 becomes 512x68 and then
  // 512x64. An unreadable 300x200 needs no shrinking and goes to 256x256.
  const Case cases[] = {{true, 300, 200, 300, 200},
                        {false, 300, 200, 256, 256},
                        {true, 2048, 1024, 512, 256},
                        {false, 1000, 600, 512, 256},
                        {true, 600, 80, 512, 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.readable ? "" : " unreadable"));
    auto texture = c.readable ? testing::Pattern(c.width, c.height) : Unreadable(c.width, c.height);
    const auto stored = Cache::PrepareForCache(texture);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Width(), c.expectWidth);
    EXPECT_EQ(stored->Height(), c.expectHeight);
    EXPECT_TRUE(stored->IsReadable());
    // This compares pointers: a texture that fits must come back as the same object, any other as
    // a new one.
    EXPECT_EQ(stored == texture, c.readable && c.width <= 512 && c.height <= 512);
  }
}

TEST(ThumbnailCacheFiles, AFileRoundTripsByteForByte) {
  ImageDevice d;
  auto texture = Unreadable(1000, 600);
  std::optional<CacheWriteResult> written;
  // AddToCache may replace the pointer passed to it. The width is checked before any frame runs,
  // so the exchange has to happen inside the call.
  Cache::AddToCache("012_A_1_thumbnail", texture, [&](CacheWriteResult r) { written = r; });
  EXPECT_EQ(texture->Width(), 512) << "the caller now holds what was stored";
  d.Until([&] { return written.has_value(); });
  ASSERT_EQ(written, CacheWriteResult::Written);
  const fs::path file = Cache::CachePath() / "012_A_1_thumbnail";
  EXPECT_EQ(Platform::Storage::ReadWholeFile(file), Platform::Media::EncodePng(*texture));
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(Cache::CachePath())) ++entries;
  EXPECT_EQ(entries, 1u) << "no temporary file is left";

  std::shared_ptr<Engine::Texture2D> back;
  bool answered = false;
  Cache::GetFromCache("012_A_1_thumbnail", [&](std::shared_ptr<Engine::Texture2D> t) {
    answered = true;
    back = std::move(t);
  });
  d.Until([&] { return answered; });
  ASSERT_TRUE(back);
  // PNG is lossless, so the pixels must match exactly, with no tolerance.
  EXPECT_EQ(back->GpuPixels(), texture->GpuPixels());
}

// The same bytes are not written again; other bytes of the same length are.
TEST(ThumbnailCacheFiles, AWriteComparesContentNotLength) {
  ImageDevice d;
  auto texture = testing::Pattern(40, 30);
  const std::string png = *Platform::Media::EncodePng(*texture);
  const fs::path file = Cache::CachePath() / "key";
  fs::create_directories(file.parent_path());
  // The file starts with the length of the real PNG but other content, so a check by length alone
  // would wrongly report it as unchanged.
  ASSERT_EQ(Platform::Storage::WriteAtomically(file, std::string(png.size(), 'x')), "");
  std::vector<CacheWriteResult> results;
  auto write = [&] {
    // A copy of the pointer is passed, so that texture itself stays the same for both writes.
    auto t = texture;
    Cache::AddToCache("key", t, [&](CacheWriteResult r) { results.push_back(r); });
    const std::size_t before = results.size();
    // If the second answer came inside the call, before is already 2 and the first condition could
    // never hold; the test for 2 ends the wait then.
    d.Until([&] { return results.size() > before || results.size() == 2; });
  };
  write();
  write();
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0], CacheWriteResult::Written) << "equal length, other content";
  EXPECT_EQ(results[1], CacheWriteResult::Unchanged);
  EXPECT_EQ(Platform::Storage::ReadWholeFile(file), png);
}

// The file holds the pixels of the call, whatever the caller draws into its
// texture before the worker gets to it; the answer still comes once.
TEST(ThumbnailCacheFiles, TheFileHoldsThePixelsOfTheCall) {
  ImageDevice d;
  auto texture = testing::Pattern(64, 48);
  const std::string expected = *Platform::Media::EncodePng(*texture);
  std::vector<CacheWriteResult> results;
  Cache::AddToCache("drawn_thumbnail", texture, [&](CacheWriteResult r) { results.push_back(r); });
  // At 64x48 and readable, the texture is kept as it is, so the caller and the cache were handed
  // the same object. That is what makes the drawing below a real test.
  ASSERT_TRUE(texture->IsReadable());
  ASSERT_TRUE(texture->SetPixels32(std::vector<Engine::Color32>(64 * 48, Engine::Color32{9, 8, 7, 255})));
  texture->Apply();
  d.Until([&] { return !results.empty(); });
  // Half a second more gives a second answer the time to show up; the comparison with a
  // one-element list would catch it.
  d.world.RunFor(0.5);
  ASSERT_EQ(results, std::vector<CacheWriteResult>{CacheWriteResult::Written});
  EXPECT_EQ(Platform::Storage::ReadWholeFile(Cache::CachePath() / "drawn_thumbnail"), expected);
}

TEST(ThumbnailCacheFiles, MissingFilesAndBadKeysAnswerNone) {
  ImageDevice d;
  auto texture = testing::Pattern(8, 8);
  std::optional<CacheWriteResult> refused;
  Cache::AddToCache("../escape", texture, [&](CacheWriteResult r) { refused = r; });
  EXPECT_EQ(refused, CacheWriteResult::Refused) << "answered inside the call";
  EXPECT_FALSE(fs::exists(d.world.DataFolder() / "escape"));
  int answers = 0;
  // Starts non-null, so the final check passes only if a callback really delivered null.
  std::shared_ptr<Engine::Texture2D> got = testing::Pattern(1, 1);
  Cache::GetFromCache("../escape", [&](std::shared_ptr<Engine::Texture2D> t) {
    ++answers;
    got = t;
  });
  EXPECT_EQ(answers, 1);
  Cache::GetFromCache("nothing_thumbnail", [&](std::shared_ptr<Engine::Texture2D> t) {
    ++answers;
    got = t;
  });
  // A bad key was answered inside its call, while a missing file may take frames to answer.
  d.Until([&] { return answers == 2; });
  EXPECT_EQ(answers, 2);
  EXPECT_FALSE(got);
}

}  // namespace
}  // namespace Mirvel::Data
