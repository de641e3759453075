/*
 * Answers picture requests from two in-memory caches and loads what they lack. The public getters
 * choose a path and a cache, Load looks there first and otherwise starts an asset load, and Keep
 * stores the answer on arrival. A generation number per cache, captured when a load starts, ties
 * each answer to the cache contents it was meant for.
 */
#include "app/ImageManagerStandIn.h"

#include <algorithm>

#include "data/SceneObjectRecord.h"
#include "data/SceneRecord.h"
#include "data/UploadDownloadManager.h"
#include "engine/Texture2D.h"

namespace Mirvel::App {

void ImageManagerStandIn::GetImageForObject(const Data::SceneObjectRecord& object, bool generateThumbnail,
                                            TextureDone done) {
  if (object.imagePath.empty()) {
    if (done) done(nullptr);
    return;
  }
  Load(object.imagePath, generateThumbnail, std::move(done));
}

// The first match decides: if its load fails the answer is none, and later objects aren't tried.
// Null entries are skipped.
void ImageManagerStandIn::GetFirstThumbnailForScene(const Data::SceneRecord& scene, TextureDone done) {
  for (const auto& object : scene.objects.Items())
    if (object && !object->imagePath.empty() && !object->needsTriggerWarning)
      return Load(object->imagePath, true, std::move(done));
  if (done) done(nullptr);
}

void ImageManagerStandIn::GetBlurredImageForObject(const Data::SceneObjectRecord&, TextureDone done) {
  if (done) done(nullptr);
}

// A load started at generation 0 that arrives after this call finds generation 1, so Keep drops
// its picture.
void ImageManagerStandIn::ClearFullImageCaches() {
  fullImages_.clear();
  ++fullGeneration_;
}

void ImageManagerStandIn::FreeCachedThumbnails() {
  thumbnails_.clear();
  ++thumbnailGeneration_;
}

// A cache hit runs `done` before returning, so callers must be ready for an immediate answer. A
// hit doesn't move a thumbnail back in the queue; age counts from loading, not from last use.
void ImageManagerStandIn::Load(const std::string& path, bool thumbnail, TextureDone done) {
  if (thumbnail) {
    const auto kept = std::find_if(thumbnails_.begin(), thumbnails_.end(), [&](const auto& e) { return e.first == path; });
    if (kept != thumbnails_.end()) {
      if (done) done(kept->second);
      return;
    }
  } else if (const auto kept = fullImages_.find(path); kept != fullImages_.end()) {
    if (done) done(kept->second);
    return;
  }
  const std::uint64_t generation = thumbnail ? thumbnailGeneration_ : fullGeneration_;
  // The load may outlast this component, so the callback holds a weak handle and skips only the
  // caching when it is gone.
  auto self = Weak<ImageManagerStandIn>();
  Data::UploadDownloadManager::LoadAsset(
      Data::AssetKind::Texture, path,
      [self, path, thumbnail, generation, done](std::shared_ptr<Data::AssetDownloadResult> result) {
        std::shared_ptr<Engine::Texture2D> texture = result ? result->texture : nullptr;
        // A missing texture is never cached, so the next request for that path tries again.
        if (ImageManagerStandIn* me = self.Get(); me && texture) me->Keep(path, thumbnail, generation, texture);
        if (done) done(texture);
      },
      [done](Data::UploadDownloadHandlerStatus, const Data::UploadDownloadError&) {
        if (done) done(nullptr);
      },
      // No owner: the requester hears the answer even when this service is gone.
      {});
}

void ImageManagerStandIn::Keep(const std::string& path, bool thumbnail, std::uint64_t generation,
                               const std::shared_ptr<Engine::Texture2D>& texture) {
  if (!thumbnail) {
    if (generation == fullGeneration_) fullImages_[path] = texture;
    return;
  }
  if (generation != thumbnailGeneration_) return;
  // Two requests for one path can both miss and load. Removing the earlier entry keeps paths
  // unique and puts the newer one last. With 20 other paths held, the new one makes 21 and the
  // front one goes.
  std::erase_if(thumbnails_, [&](const auto& e) { return e.first == path; });
  thumbnails_.emplace_back(path, texture);
  while (thumbnails_.size() > kThumbnailCacheSize) thumbnails_.pop_front();
}

}  // namespace Mirvel::App
