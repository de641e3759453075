// Cache: the thumbnail disk cache. Scene objects' thumbnails are kept as PNG
// files (no extension) in "DataCache" in the persistent data folder, so a
// thumbnail once found or made is not fetched or generated again in a later
// run. Keys come from object ids (KeyForObjectId). Stored pictures are at
// most 512 pixels a side; one that had to be copied or scaled also gets
// power-of-two sides. Files are never expired: the only age a file has is
// its modification time, which each write with new content renews.
//
// Writes go through a temporary file and a rename on a worker, and are
// skipped only when the file already holds exactly the same bytes. Reads
// decode on a worker too. Every completion runs once on the main thread.
// Static operations on the current world; main thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Mirvel::Engine {
class Texture2D;
}

namespace Mirvel::Data {

enum class CacheWriteResult { Written = 0, Unchanged = 1, Refused = 2, Failed = 3 };

class Cache {
 public:
  static constexpr int MaxTextureSize = 512;

  Cache() = delete;

  // The current world's persistent data folder + "/DataCache/".
  static std::filesystem::path CachePath();
  // The object id with / \ : * ? " < > | replaced by "_" and "_thumbnail"
  // appended; none for an empty id (its key would be one for every object).
  static std::optional<std::string> KeyForObjectId(const std::string& objectId);
  // A key names one file directly in the cache folder: not empty, no folder
  // separators, no "." or "..", at most 240 characters.
  static bool IsValidKey(const std::string& key);

  // Stores the texture; `texture` then designates what was stored (a
  // readable copy, scaled and cropped when needed), which the caller keeps.
  // `done` (may be empty) hears whether the file was written.
  static void AddToCache(const std::string& key, std::shared_ptr<Engine::Texture2D>& texture,
                         std::function<void(CacheWriteResult)> done = {});
  // The stored texture, or none: at once for a bad key, else when a worker
  // has looked (the main thread never waits on the disk, not even to learn
  // that a file is missing).
  static void GetFromCache(const std::string& key, std::function<void(std::shared_ptr<Engine::Texture2D>)> done);

  // What AddToCache stores for `texture` (a new texture, or the same one
  // when it is readable and fits already).
  static std::shared_ptr<Engine::Texture2D> PrepareForCache(const std::shared_ptr<Engine::Texture2D>& texture);
};

}  // namespace Mirvel::Data
