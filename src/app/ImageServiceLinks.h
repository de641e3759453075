// ImageServiceLinks: the image service (Data::ImageManager) as the later
// subsystems call it: the preview panel's and the guided-tour interpreter's
// pictures (Location::IPreviewImages), the image scene objects' full
// pictures (ARScene::IVistaImageSource, registered when it wakes) and AR's
// cache releases (ARCalibration::IARImageCaches). The data layer cannot name those
// interfaces, so this component on the image service's node passes each
// call on. Without a service every picture is none and releases do nothing.
//
// Owner: the "ImageManager" node of the main scene (BuildFullscreenMedia).
// Thread rules: main thread only; completions as the service gives them.
#pragma once

#include "ar/calibration/ARCalibrationCollaborators.h"
#include "ar/scene/SceneObjectCollaborators.h"
#include "data/images/ImageManager.h"
#include "engine/Component.h"
#include "location/PreviewPanelCollaborators.h"

namespace Mirvel::App {

class ImageServiceLinks : public Engine::Component,
                          public Location::IPreviewImages,
                          public ARCalibration::IARImageCaches,
                          public ARScene::IVistaImageSource {
 public:
  Engine::WeakPtr<Data::ImageManager> images;

  // IVistaImageSource: through the service's full-image cache.
  void GetImageForObject(const std::shared_ptr<Data::SceneObjectRecord>& record, bool thumbnail, ImageDone done,
                         std::function<void(float progress)> onProgress) override;
  void RemoveImageFromCache(const std::string& path) override;

  void GetImageForObject(const Data::SceneObjectRecord& object, bool generateThumbnail, TextureDone done) override;
  // Trigger-warning images are skipped.
  void GetFirstThumbnailForScene(const Data::SceneRecord& scene, TextureDone done) override;
  void GetBlurredImageForObject(const Data::SceneObjectRecord& object, TextureDone done) override;

  void ClearFullImageCaches() override;
  void FreeCachedThumbnails() override;

 protected:
  void Awake() override;
};

}  // namespace Mirvel::App
