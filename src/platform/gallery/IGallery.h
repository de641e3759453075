// IGallery: the device's photo and video gallery as the app uses it: save
// a file into a named album. Permission to write is the permission
// manager's business (the Album permission); callers test and ask it first.
// FolderGallery is the embedded default; tests may set their own.
//
// Main thread only; every save reports exactly once, on the main thread,
// in a later frame.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::Platform::Gallery {

enum class GallerySaveStatus { Saved = 0, NoSource = 1, BadName = 2, WriteFailed = 3 };

struct GallerySaveResult {
  GallerySaveStatus status = GallerySaveStatus::NoSource;
  std::filesystem::path savedAs;  // with Saved
  std::string error;
};

class IGallery {
 public:
  virtual ~IGallery() = default;
  using Done = std::function<void(const GallerySaveResult&)>;
  // Copies `source` into `album` as `fileName`; a taken name gets " (n)"
  // before its extension, so no earlier item is replaced.
  virtual void SaveToAlbum(Engine::World& world, const std::filesystem::path& source, const std::string& album,
                           const std::string& fileName, Done done) = 0;
};

// The gallery of a world: the one set, else a FolderGallery over the data
// folder.
IGallery& GalleryOf(Engine::World& world);
void SetGallery(Engine::World& world, std::shared_ptr<IGallery> gallery);

}  // namespace Mirvel::Platform::Gallery
