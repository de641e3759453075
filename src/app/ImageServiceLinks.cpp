/*
 * Forwards picture requests and cache releases to the image service through a weak handle checked
 * on every call. What it adds is fitting the callbacks: texture-only requesters have the sprite
 * dropped, while scene objects receive a texture and a sprite together. When the service is gone,
 * requests are answered at once with null, so no requester waits forever.
 */
#include "app/ImageServiceLinks.h"

#include "engine/Sprite.h"
#include "engine/Texture2D.h"

namespace Mirvel::App {
namespace {

// Adapts a texture-only completion to the service's two-part one. An empty `done` is accepted and
// the result is then discarded.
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

// This service call takes a texture-only completion, so `done` goes through without TextureOnly.
void ImageServiceLinks::GetBlurredImageForObject(const Data::SceneObjectRecord& object, TextureDone done) {
  if (Data::ImageManager* service = images.Get()) return service->GetBlurredImageForObject(object, std::move(done));
  if (done) done(nullptr);
}

// Registers a weak handle, so the registration doesn't keep this component alive. Scene objects
// can find it only once Awake has run.
void ImageServiceLinks::Awake() {
  ARScene::IVistaImageSource::Register(GetWorld(), Weak<ARScene::IVistaImageSource>());
}

void ImageServiceLinks::GetImageForObject(const std::shared_ptr<Data::SceneObjectRecord>& record, bool thumbnail,
                                          ImageDone done, std::function<void(float)> onProgress) {
  Data::ImageManager* service = images.Get();
  // A null record is answered like a missing service: immediately, and without any progress call.
  if (!service || !record) {
    if (done) done(nullptr, nullptr);
    return;
  }
  service->GetImageForObject(
      *record, thumbnail,
      [done = std::move(done)](std::shared_ptr<Engine::Texture2D> texture, std::shared_ptr<Engine::Sprite> sprite) {
        if (!done) return;
        // The order makes the result both or neither. A sprite alone supplies its texture first;
        // only then does a missing texture mean failure; a texture alone then gets a new sprite.
        // Testing for the texture first would turn a sprite-only answer into none.
        if (!texture && sprite) texture = sprite->Texture();
        if (!texture) return done(nullptr, nullptr);
        // The sprite must be made before the next line moves `texture` away.
        if (!sprite) sprite = Engine::Sprite::Create(texture);
        done(std::move(texture), std::move(sprite));
      },
      std::move(onProgress));
}

void ImageServiceLinks::RemoveImageFromCache(const std::string& path) {
  if (Data::ImageManager* service = images.Get()) service->RemoveImageFromCache(path);
}

void ImageServiceLinks::ClearFullImageCaches() {
  if (Data::ImageManager* service = images.Get()) service->ClearFullImageCaches();
}

void ImageServiceLinks::FreeCachedThumbnails() {
  if (Data::ImageManager* service = images.Get()) service->FreeThumbnails();
}

}  // namespace Mirvel::App
