#include "app/ImageServiceLinks.h"

#include "engine/Sprite.h"
#include "engine/Texture2D.h"

namespace Mirvel::App {
namespace {

Data::ImageManager::PictureDone TextureOnly(Location::IPreviewImages::TextureDone done) {
  return [done = std::move(done)](std::shared_ptr<Engine::Texture2D> texture, std::shared_ptr<Engine::Sprite>) {
    if (done) done(std::move(texture));
  };
}

}  // namespace

void ImageServiceLinks::GetImageForObject(const Data::SceneObjectRecord& object, bool generateThumbnail,
                                          TextureDone done) {
  if (Data::ImageManager* service = images.Get())
    return service->GetImageForObject(object, generateThumbnail, TextureOnly(std::move(done)));
  if (done) done(nullptr);
}

void ImageServiceLinks::GetFirstThumbnailForScene(const Data::SceneRecord& scene, TextureDone done) {
  if (Data::ImageManager* service = images.Get())
    return service->GetFirstThumbnailForScene(&scene, TextureOnly(std::move(done)), true);
  if (done) done(nullptr);
}

void ImageServiceLinks::GetBlurredImageForObject(const Data::SceneObjectRecord& object, TextureDone done) {
  if (Data::ImageManager* service = images.Get()) return service->GetBlurredImageForObject(object, std::move(done));
  if (done) done(nullptr);
}

void ImageServiceLinks::ClearFullImageCaches() {
  if (Data::ImageManager* service = images.Get()) service->ClearFullImageCaches();
}

void ImageServiceLinks::FreeCachedThumbnails() {
  if (Data::ImageManager* service = images.Get()) service->FreeThumbnails();
}

}  // namespace Mirvel::App
