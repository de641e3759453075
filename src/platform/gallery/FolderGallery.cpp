/*
 * Saves files into album folders by copying them on a worker. SaveToAlbum checks the names and
 * builds the folder path on the calling thread, then CopyInto claims a free name and fills it.
 * Both outcomes, refused or attempted, return through PostWork, so the caller's completion follows
 * one route.
 */
#include "platform/gallery/FolderGallery.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <system_error>

#include "engine/World.h"

namespace Mirvel::Platform::Gallery {

namespace {
struct GallerySlot {
  std::shared_ptr<IGallery> gallery;
};
}  // namespace

IGallery& GalleryOf(Engine::World& world) {
  GallerySlot& slot = world.Service<GallerySlot>();
  // Created on first use; setting a null gallery therefore brings the default back at the next
  // call.
  if (!slot.gallery) slot.gallery = std::make_shared<FolderGallery>();
  return *slot.gallery;
}

void SetGallery(Engine::World& world, std::shared_ptr<IGallery> gallery) {
  world.Service<GallerySlot>().gallery = std::move(gallery);
}

bool FolderGallery::IsPlainName(const std::string& name) {
  // Album and file name become parts of a path, so anything that could lead out of the gallery
  // folder is refused.
  if (name.empty() || name == "." || name == ".." || name.size() > 255) return false;
  for (char c : name)
    if (c == '/' || c == '\\' || c == '\0') return false;
  return true;
}

GallerySaveResult FolderGallery::CopyInto(const std::filesystem::path& source, const std::filesystem::path& folder,
                                          const std::string& fileName) {
  GallerySaveResult r;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(source, ec)) {
    r.status = GallerySaveStatus::NoSource;
    r.error = "no file to save";
    return r;
  }
  // A failure here is not reported by itself; opening the target below then fails and gives
  // WriteFailed.
  std::filesystem::create_directories(folder, ec);
  const std::filesystem::path name(fileName);
  const std::string stem = name.stem().string();
  const std::string ext = name.extension().string();
  for (int n = 0; n < 10000; ++n) {
    // With a.jpg taken, the next tries are "a (1).jpg" and "a (2).jpg".
    const std::filesystem::path target = folder / (n == 0 ? fileName : stem + " (" + std::to_string(n) + ")" + ext);
    // O_EXCL makes checking and claiming the name one step, so two workers saving the same name
    // cannot get the same file.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      r.status = GallerySaveStatus::WriteFailed;
      r.error = std::strerror(errno);
      return r;
    }
    ::close(fd);
    // Overwriting is needed because the target already exists as the empty file just created.
    std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
      // Removes the claimed file so that a failed save leaves no partial item in the album.
      std::filesystem::remove(target, ec);
      r.status = GallerySaveStatus::WriteFailed;
      r.error = "the copy failed";
      return r;
    }
    r.status = GallerySaveStatus::Saved;
    r.savedAs = target;
    return r;
  }
  r.status = GallerySaveStatus::WriteFailed;
  r.error = "no free name";
  return r;
}

void FolderGallery::SaveToAlbum(Engine::World& world, const std::filesystem::path& source, const std::string& album,
                                const std::string& fileName, Done done) {
  if (!IsPlainName(album) || !IsPlainName(fileName)) {
    GallerySaveResult bad;
    bad.status = GallerySaveStatus::BadName;
    bad.error = "not a plain name";
    world.PostWork([bad] { return bad; }, [done = std::move(done)](GallerySaveResult r) {
      if (done) done(r);
    });
    return;
  }
  const std::filesystem::path folder = world.DataFolder() / kFolder / album;
  // Captures copies, since the caller's references may be gone when the worker runs.
  world.PostWork([source, folder, fileName] { return CopyInto(source, folder, fileName); },
                 [done = std::move(done)](GallerySaveResult r) {
                   if (done) done(r);
                 });
}

}  // namespace Mirvel::Platform::Gallery
