// ImageManagerStandIn: the image service until the image issue builds it.
// It loads an object's picture through the content sources and keeps it in
// one of two caches: full-size images (for the fullscreen viewer) until AR
// goes off, thumbnails (for panels and tiles) until AR comes on, at most 20
// of them, the oldest going first. Pictures are not scaled (a thumbnail is
// the picture itself) and nothing is blurred yet: a blurred picture is none.
//
// Guarantees: each request's completion runs once, on the main thread, with
// none when the object has no picture or no source delivers it; answers for
// a cache that was cleared meanwhile are handed over but not kept.
// Owner: a component of the main scene. Thread rules: main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "ar/calibration/ARCalibrationCollaborators.h"
#include "engine/Component.h"
#include "location/PreviewPanelCollaborators.h"

namespace Mirvel::App {

class ImageManagerStandIn : public Engine::Component,
                            public Location::IPreviewImages,
                            public ARCalibration::IARImageCaches {
 public:
  static constexpr std::size_t kThumbnailCacheSize = 20;

  void GetImageForObject(const Data::SceneObjectRecord& object, bool generateThumbnail, TextureDone done) override;
  // The first image object of the scene that is no trigger warning.
  void GetFirstThumbnailForScene(const Data::SceneRecord& scene, TextureDone done) override;
  void GetBlurredImageForObject(const Data::SceneObjectRecord& object, TextureDone done) override;

  void ClearFullImageCaches() override;
  void FreeCachedThumbnails() override;

  std::size_t FullImageCount() const { return fullImages_.size(); }
  std::size_t ThumbnailCount() const { return thumbnails_.size(); }

 private:
  void Load(const std::string& path, bool thumbnail, TextureDone done);
  void Keep(const std::string& path, bool thumbnail, std::uint64_t generation,
            const std::shared_ptr<Engine::Texture2D>& texture);

  std::map<std::string, std::shared_ptr<Engine::Texture2D>> fullImages_;
  std::deque<std::pair<std::string, std::shared_ptr<Engine::Texture2D>>> thumbnails_;
  // Each clear starts a new generation, so a late answer is not kept.
  std::uint64_t fullGeneration_ = 0;
  std::uint64_t thumbnailGeneration_ = 0;
};

}  // namespace Mirvel::App
