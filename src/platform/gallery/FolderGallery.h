// FolderGallery: the embedded gallery: albums are folders below
// "Gallery" in the data folder. Album and file names are single path
// parts (no separators, not "." or ".."); others are refused. Copies run
// on a worker.
#pragma once

#include "platform/gallery/IGallery.h"

namespace Mirvel::Platform::Gallery {

class FolderGallery : public IGallery {
 public:
  static constexpr const char* kFolder = "Gallery";
  void SaveToAlbum(Engine::World& world, const std::filesystem::path& source, const std::string& album,
                   const std::string& fileName, Done done) override;
  // A name that is one plain path part.
  static bool IsPlainName(const std::string& name);
  // Copies `source` into `folder` under `fileName` or a free " (n)" form of
  // it. Blocking: for workers.
  static GallerySaveResult CopyInto(const std::filesystem::path& source, const std::filesystem::path& folder,
                                    const std::string& fileName);
};

}  // namespace Mirvel::Platform::Gallery
