/*
 * Keeps thumbnails as PNG files named by key and reads them back. AddToCache prepares the texture
 * and copies its pixels on the calling thread, while encoding, comparing and writing run on a
 * worker. GetFromCache checks the key at once and leaves the file lookup and decoding to a worker.
 * Both build the path from the current world's data folder, so without a world they refuse.
 */
#include "data/images/ThumbnailCache.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "data/images/ThumbnailPictures.h"
#include "engine/Texture2D.h"
#include "engine/World.h"
#include "frame/TextureScale.h"
#include "platform/media/ImageDecoder.h"
#include "platform/media/ImageEncoder.h"
#include "platform/storage/AtomicFile.h"

namespace Mirvel::Data {

std::filesystem::path Cache::CachePath() {
  Engine::World* world = Engine::World::Current();
  if (!world) return {};
  return world->DataFolder() / "DataCache";
}

// An id of "a/b:c" gives the key "a_b_c_thumbnail".
std::optional<std::string> Cache::KeyForObjectId(const std::string& objectId) {
  if (objectId.empty()) return std::nullopt;
  std::string key = objectId;
  for (char& c : key)
    if (std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos) c = '_';
  return key + "_thumbnail";
}

bool Cache::IsValidKey(const std::string& key) {
  // The length 3 is given because the set ends in a NUL, which a plain literal would lose. A NUL
  // in a key would cut the path short when it reaches the system.
  return !key.empty() && key.size() <= 240 && key != "." && key != ".." &&
         key.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos;
}

// For a texture that needs work: copy it, enlarge until both sides reach their power of two, crop
// the rest evenly, then shrink to the limit. For example 1000 x 700 aims at 1024 x 512, grows by
// 1.024 to 1024 x 717, is cropped to 1024 x 512 and ends as 512 x 256.
std::shared_ptr<Engine::Texture2D> Cache::PrepareForCache(const std::shared_ptr<Engine::Texture2D>& texture) {
  if (!texture) return nullptr;
  // Such a texture is returned as the same object, whatever its sides, so the caller and the cache
  // then share it.
  if (texture->IsReadable() && texture->Width() <= MaxTextureSize && texture->Height() <= MaxTextureSize)
    return texture;
  // The steps below change their texture, so they work on a duplicate and leave the caller's
  // picture as it was.
  std::shared_ptr<Engine::Texture2D> out = Helpers::TextureScale::DuplicateTexture(texture);
  if (!out) return nullptr;
  const int targetW = Thumbnails::ClosestPowerOfTwo(out->Width());
  const int targetH = Thumbnails::ClosestPowerOfTwo(out->Height());
  if (targetW != out->Width() || targetH != out->Height()) {
    if (targetW > out->Width() || targetH > out->Height()) {
      // The larger of the two factors is used so that neither side falls short of its target; what
      // sticks out on the other side is cropped.
      const double factor = std::max(static_cast<double>(targetW) / out->Width(),
                                     static_cast<double>(targetH) / out->Height());
      Helpers::TextureScale::TextureGPUResize(out, Thumbnails::RoundHalfEven(out->Width() * factor),
                                              Thumbnails::RoundHalfEven(out->Height() * factor), false,
                                              Engine::FilterMode::Bilinear, false);
    }
    if (targetW < out->Width() || targetH < out->Height()) {
      // Taking the smaller value keeps the crop inside the picture, even where rounding left a
      // side just under its target.
      const int w = std::min(targetW, out->Width());
      const int h = std::min(targetH, out->Height());
      Helpers::TextureScale::CropGPU(out, Thumbnails::RoundHalfEven((out->Width() - w) / 2.0),
                                     Thumbnails::RoundHalfEven((out->Height() - h) / 2.0), w, h);
    }
  }
  if (out->Width() > MaxTextureSize || out->Height() > MaxTextureSize) {
    const double factor = static_cast<double>(MaxTextureSize) / std::max(out->Width(), out->Height());
    // One factor for both sides keeps the proportions. A very thin picture could round down to
    // nothing, as 4096 x 4 would become 512 x 0, so each side is held at 1 or more.
    Helpers::TextureScale::TextureGPUResize(out, std::max(1, static_cast<int>(factor * out->Width())),
                                            std::max(1, static_cast<int>(factor * out->Height())), false,
                                            Engine::FilterMode::Bilinear, false);
  }
  return out;
}

void Cache::AddToCache(const std::string& key, std::shared_ptr<Engine::Texture2D>& texture,
                       std::function<void(CacheWriteResult)> done) {
  // Refers to the parameter itself, so it is used only for the early answers, before `done` is
  // moved into the completion.
  auto answer = [&done](CacheWriteResult r) {
    if (done) done(r);
  };
  Engine::World* world = Engine::World::Current();
  if (!world || !IsValidKey(key) || !texture) return answer(CacheWriteResult::Refused);
  std::shared_ptr<Engine::Texture2D> stored = PrepareForCache(texture);
  if (!stored) return answer(CacheWriteResult::Failed);
  // Replaced before the file is written, so the caller has the stored form on return, even if the
  // write fails later.
  texture = stored;
  // Encoded on the worker from a copy: the caller may change its texture
  // before the worker gets to it, and encoding is too slow for a frame.
  const Engine::PixelSpan view = stored->GpuPixels();
  std::vector<Engine::Color32> pixels(view.begin(), view.end());
  const std::filesystem::path file = CachePath() / key;
  world->PostWork(
      [file, pixels = std::move(pixels), width = stored->Width(), height = stored->Height()] {
        const std::optional<std::string> png = Platform::Media::EncodePng(pixels, width, height);
        if (!png) return CacheWriteResult::Failed;
        const std::string& bytes = *png;
        // The old file is read in full to compare. Equal bytes leave it and its modification time
        // alone.
        if (const std::optional<std::string> old = Platform::Storage::ReadWholeFile(file); old && *old == bytes)
          return CacheWriteResult::Unchanged;
        std::error_code ec;
        // The error code is not looked at: if the folder cannot be made, the write below fails and
        // reports it.
        std::filesystem::create_directories(file.parent_path(), ec);
        return Platform::Storage::WriteAtomically(file, bytes).empty() ? CacheWriteResult::Written
                                                                       : CacheWriteResult::Failed;
      },
      [done = std::move(done)](CacheWriteResult result) {
        if (done) done(result);
      });
}

void Cache::GetFromCache(const std::string& key, std::function<void(std::shared_ptr<Engine::Texture2D>)> done) {
  auto answer = [&done](std::shared_ptr<Engine::Texture2D> t) {
    if (done) done(std::move(t));
  };
  Engine::World* world = Engine::World::Current();
  // This answer comes inside the call, so a caller's `done` may run before GetFromCache returns.
  if (!world || !IsValidKey(key)) return answer(nullptr);
  const std::filesystem::path file = CachePath() / key;
  world->PostWork(
      [file]() -> std::shared_ptr<Engine::Texture2D> {
        std::error_code ec;
        // An error while looking counts as a missing file and does not throw.
        if (!std::filesystem::is_regular_file(file, ec)) return nullptr;
        Platform::Media::ImageLimits limits;
        limits.maxSide = MaxTextureSize;
        return Platform::Media::DecodeImageFile(file, limits).texture;
      },
      [done = std::move(done)](std::shared_ptr<Engine::Texture2D> texture) {
        if (done) done(std::move(texture));
      });
}

}  // namespace Mirvel::Data
