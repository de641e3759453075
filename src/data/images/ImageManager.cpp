/*
 * Finds, shrinks and caches the pictures shown for scene objects, scenes and stations. A look-up
 * starts in the in-memory caches, which are keyed by the picture's own address, goes on to a
 * ready-made thumbnail file or the CMS, and for content paths ends with loading the full picture
 * and shrinking it. Answers come through callbacks, where a null texture means that no picture was
 * found; a cache hit calls back before the look-up returns, so callers must be ready for both
 * timings. Loads that need the manager afterwards hold it weakly and check it when they finish.
 */
#include "data/images/ImageManager.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "data/CatalogAssetDownloadHandler.h"
#include "data/FileVideoClipAsset.h"
#include "data/SceneObjectRecord.h"
#include "data/SceneRecord.h"
#include "data/StationRecord.h"
#include "data/UploadDownloadManager.h"
#include "data/WebUploadDownloadHandler.h"
#include "data/images/ThumbnailPictures.h"
#include "engine/Sprite.h"
#include "engine/Texture2D.h"
#include "engine/World.h"
#include "frame/Logger.h"
#include "frame/TextureScale.h"

namespace Mirvel::Data {
namespace {

// The slash alone decides: "photos/hall.jpg" is a content path, while an address without one is
// taken as the id of a CMS asset.
bool IsContentPath(const std::string& address) { return address.find('/') != std::string::npos; }

// A result may carry a bare texture or a sprite that wraps one; the bare texture wins. Null covers
// both a missing result and a result without a picture, so callers need one test.
std::shared_ptr<Engine::Texture2D> TextureOf(const std::shared_ptr<AssetDownloadResult>& result) {
  if (!result) return nullptr;
  if (result->texture) return result->texture;
  return result->sprite ? result->sprite->texture : nullptr;
}

// The caches keep textures, not sprites, so a sprite is built for the answer that needs it.
std::shared_ptr<Engine::Sprite> SpriteFor(const std::shared_ptr<Engine::Texture2D>& texture) {
  return texture ? Engine::Sprite::Create(texture) : nullptr;
}

// Called with the callback alone, it gives the empty answer that stands for failure throughout. An
// empty callback is tolerated here, so callers need not test it.
void Answer(const ImageManager::PictureDone& done, std::shared_ptr<Engine::Texture2D> texture = nullptr,
            std::shared_ptr<Engine::Sprite> sprite = nullptr) {
  if (done) done(std::move(texture), std::move(sprite));
}

// Turns a failed load into the empty answer. Status and error text are dropped, so the receiver
// sees just a null texture.
OnHandlerFailed AnswerNone(ImageManager::PictureDone done) {
  return [done = std::move(done)](UploadDownloadHandlerStatus, const UploadDownloadError&) { Answer(done); };
}

}  // namespace

// Narrowed to float, so stores close together can get the same time; the order number in Store
// tells them apart.
float ImageManager::Now() const { return static_cast<float>(GetWorld().GetClock().Time()); }

// ---- look-ups -------------------------------------------------------------

bool ImageManager::DeliverHit(Cache& cache, const std::string& address, bool withSprite, const PictureDone& done,
                              const OnHandlerProgress& progress) {
  // True means that done has already been called, so the caller must return without answering
  // again. False means that nothing was reported and the search may go on.
  const auto it = cache.find(address);
  if (it == cache.end()) return false;
  // An entry without a texture counts as a miss and is removed, so that a later load can fill the
  // address again.
  if (!it->second.texture) {
    cache.erase(it);
    return false;
  }
  // Takes its own reference first: the callbacks below may store or clear pictures, which could
  // remove the entry that the iterator points to.
  const std::shared_ptr<Engine::Texture2D> texture = it->second.texture;
  if (progress) progress(1.0f);
  Answer(done, texture, withSprite ? SpriteFor(texture) : nullptr);
  return true;
}

// Storing under a known address replaces the picture and renews its age. The full pictures in
// sceneVistas_ are exempt from the size limit and stay until they are removed or cleared.
void ImageManager::Store(Cache& cache, const std::string& address, std::shared_ptr<Engine::Texture2D> texture) {
  cache[address] = CachedTexture{std::move(texture), Now(), ++storeOrder_};
  if (&cache != &sceneVistas_) LimitThumbnailCache();
}

// Each thumbnail cache is held to the limit by itself, so together they may keep twice that
// number. Age counts from the store, since a hit does not renew it: a thumbnail in frequent use
// can still be the next to go. Of two entries stored at time 12.0 with orders 7 and 8, the one
// with order 7 goes first.
void ImageManager::LimitThumbnailCache() {
  for (Cache* cache : {&objectItemThumbnails_, &squareThumbnails_}) {
    while (cache->size() > maxThumbnailCacheSize) {
      const auto oldest = std::min_element(cache->begin(), cache->end(), [](const auto& a, const auto& b) {
        if (a.second.cacheTime != b.second.cacheTime) return a.second.cacheTime < b.second.cacheTime;
        return a.second.order < b.second.order;
      });
      // Only the reference goes: a picture a content source or a view still
      // holds lives on with them.
      cache->erase(oldest);
    }
  }
}

void ImageManager::GetImageForObject(const SceneObjectRecord& object, bool generateThumbnail, PictureDone done,
                                     OnHandlerProgress progress) {
  LoadImagesForSceneObject(object, generateThumbnail, std::move(done), std::move(progress));
}

// The first path that is set decides, in the order image, video, prefab, audio, glTF; if its load
// fails, the later paths are not tried. generateThumbnail reaches the image branch alone, so an
// object without an image is answered through the thumbnail look-ups even when the full picture
// was asked for.
void ImageManager::LoadImagesForSceneObject(const SceneObjectRecord& object, bool generateThumbnail, PictureDone done,
                                            OnHandlerProgress progress) {
  if (!object.imagePath.empty())
    return GetThumbnailForImage(object.imagePath, generateThumbnail, false, std::move(done), std::move(progress));
  if (!object.videoPath.empty()) return GetThumbnailForVideo(object.videoPath, false, std::move(done), std::move(progress));
  if (!object.prefabPath.empty())
    return GetThumbnailForPrefab(object.prefabPath, false, std::move(done), std::move(progress));
  if (!object.audioPath.empty()) return GetThumbnailForAudio(object.audioPath, std::move(done), std::move(progress));
  // A glTF-only record answers too, with its render.
  if (!object.gltfPath.empty()) return GetThumbnailForGltf(object.gltfPath, false, std::move(done), std::move(progress));
  Answer(done);
}

// The square flag matters only together with generateThumbnail; it picks the cache and the
// ready-made file to look for, and a full picture is the same for both.
void ImageManager::GetThumbnailForImage(const std::string& imagePath, bool generateThumbnail, bool square,
                                        PictureDone done, OnHandlerProgress progress) {
  if (!generateThumbnail) {
    if (DeliverHit(sceneVistas_, imagePath, true, done, progress)) return;
    return LoadFullImage(imagePath, false, false, std::move(done), std::move(progress));
  }
  // A hit here brings a texture and a null sprite, so receivers have to judge success by the
  // texture.
  if (DeliverHit(square ? squareThumbnails_ : objectItemThumbnails_, imagePath, false, done, progress)) return;
  // A picture small enough to be its own thumbnail is kept with the full ones.
  if (const auto small = sceneVistas_.find(imagePath); small != sceneVistas_.end() && small->second.texture &&
                                                       small->second.texture->Width() <= kImageThumbnailHeight &&
                                                       small->second.texture->Height() <= kImageThumbnailHeight) {
    // LoadFullImage puts a picture that needs no shrinking into sceneVistas_, even when a
    // thumbnail was asked for. A 400 x 300 picture is therefore found here the second time, not in
    // the thumbnail caches.
    if (DeliverHit(sceneVistas_, imagePath, true, done, progress)) return;
  }
  // For an id the CMS supplies the thumbnail, so neither the file search nor the shrinking below
  // is used.
  if (!IsContentPath(imagePath)) return LoadCmsThumbnail(imagePath, std::move(done), std::move(progress));
  auto self = Weak<ImageManager>();
  GetThumbnailFromFile(
      imagePath, square,
      [self, imagePath, square, done, progress](std::shared_ptr<Engine::Texture2D> texture,
                                                std::shared_ptr<Engine::Sprite> sprite) {
        // The sprite can serve as the sign of success here because LoadThumbnailFile sends one
        // along with the texture it loaded.
        if (sprite) return Answer(done, std::move(texture), std::move(sprite));
        // No ready-made file, so the thumbnail is made from the full picture. The same progress
        // callback serves both loads and may start again from a low value.
        if (ImageManager* me = self.Get()) return me->LoadFullImage(imagePath, true, square, done, progress);
        Answer(done);
      },
      progress);
}

void ImageManager::LoadCmsThumbnail(const std::string& id, PictureDone done, OnHandlerProgress progress) {
  auto web = UploadDownloadManager::FindHandler<WebUploadDownloadHandler>();
  // Without the web handler there is nobody to ask for an id, and the caller gets the empty answer
  // at once.
  if (!web) return Answer(done);
  web->DownloadThumbnail(
      AssetKind::Texture, id,
      [done](std::shared_ptr<AssetDownloadResult> result) {
        std::shared_ptr<Engine::Texture2D> texture = TextureOf(result);
        Answer(done, texture, SpriteFor(texture));
      },
      [done, id](UploadDownloadHandlerStatus status, const UploadDownloadError& error) {
        // This failure is logged because the callback cannot carry the reason; there is no second
        // try with the full picture.
        General::Logger::LogToConsole("Error: Failed to load CMS thumbnail for " + id + " (" +
                                      UploadDownloadHandlerStatusName(status) + ", " + error.ToString() + ")");
        Answer(done);
      },
      std::move(progress));
}

void ImageManager::LoadFullImage(const std::string& imagePath, bool generateThumbnail, bool square, PictureDone done,
                                 OnHandlerProgress progress) {
  auto self = Weak<ImageManager>();
  UploadDownloadManager::LoadAsset(
      AssetKind::Sprite, imagePath,
      [self, imagePath, generateThumbnail, square, done](std::shared_ptr<AssetDownloadResult> result) {
        std::shared_ptr<Engine::Texture2D> texture = TextureOf(result);
        ImageManager* me = self.Get();
        // With the manager gone there is no cache to fill, and the answer is empty even if the
        // picture arrived.
        if (!me || !texture) return Answer(done);
        const int w = texture->Width();
        const int h = texture->Height();
        // One side above the limit is enough to shrink. A picture within it on both sides falls
        // through and is kept and answered as a full one, with a sprite.
        if (generateThumbnail && (w > kImageThumbnailHeight || h > kImageThumbnailHeight)) {
          // 512 high with the aspect kept, but never larger than the picture: one
          // already lower than that (a wide panorama) is shrunk to 512 wide.
          std::shared_ptr<Engine::Texture2D> copy;
          // Height is tested first: 2048 x 1024 becomes 1024 x 512, so a thumbnail may be wider
          // than 512. A 4096 x 400 panorama takes the other branch and becomes 512 x 50.
          if (h > kImageThumbnailHeight) {
            copy = Thumbnails::ScaledCopy(texture, kImageThumbnailHeight, true);
          } else {
            const glm::ivec2 size = Thumbnails::ShrinkToFit(w, h, kImageThumbnailHeight);
            copy = Thumbnails::ResizedCopy(texture, size.x, size.y, true);
          }
          // Stored under the address of the full picture, which is the key GetThumbnailForImage
          // looks up. The full picture itself is not cached on this path.
          me->Store(square ? me->squareThumbnails_ : me->objectItemThumbnails_, imagePath, copy);
          return Answer(done, copy, nullptr);
        }
        me->Store(me->sceneVistas_, imagePath, texture);
        Answer(done, texture, SpriteFor(texture));
      },
      AnswerNone(done), std::move(progress));
}

// ---- ready-made thumbnail files --------------------------------------------

std::string ImageManager::GetThumbPath(const std::string& address, bool square) {
  // The result has no extension, as one caller appends ".png" and the other passes "png"
  // separately. "photos/hall.jpg" gives "photos/hall" plus the suffix; "hall.jpg" gives "hall"
  // plus the suffix, without a leading slash. Only the last extension is dropped, so "a/b.c.jpg"
  // keeps "b.c".
  const std::filesystem::path path(address);
  const std::string name = path.stem().generic_string() + (square ? suffix256 : suffixThumb);
  const std::string folder = path.parent_path().generic_string();
  return folder.empty() ? name : folder + "/" + name;
}

void ImageManager::GetThumbnailFromFile(const std::string& assetAddress, bool square, PictureDone done,
                                        OnHandlerProgress progress) {
  if (assetAddress.empty()) return Answer(done);
  // A content path has its thumbnail beside it, so the file name can be worked out from the
  // address. Only this case allows the plain thumbnail to stand in for a missing square one.
  if (IsContentPath(assetAddress))
    return LoadThumbnailFile(assetAddress, GetThumbPath(assetAddress, square) + ".png", square, true, std::move(done),
                             std::move(progress));
  auto web = UploadDownloadManager::FindHandler<WebUploadDownloadHandler>();
  if (!web) return Answer(done);
  // An id says nothing about names, so its row in the asset list supplies the name and folder from
  // which the thumbnail's own id is found. An empty name is taken as "not listed".
  const AssetListEntry entry = web->FindAssetListEntryForUuid(assetAddress);
  if (entry.name.empty()) return Answer(done);
  const std::optional<std::string> id =
      web->FindUuidForAsset(GetThumbPath(entry.name, square), "png", entry.folder.value_or(""));
  if (!id) return Answer(done);
  LoadThumbnailFile(assetAddress, *id, square, false, std::move(done), std::move(progress));
}

// Two addresses are at work: fileAddress is what gets loaded, assetAddress is the key it is cached
// under, so that later look-ups by the picture's address find it.
void ImageManager::LoadThumbnailFile(const std::string& assetAddress, const std::string& fileAddress, bool square,
                                     bool plainAfterSquare, PictureDone done, OnHandlerProgress progress) {
  auto self = Weak<ImageManager>();
  auto failed = [self, assetAddress, square, plainAfterSquare, done]() {
    ImageManager* me = self.Get();
    // The second try asks for the plain file with square false, so if that fails too it ends here
    // and cannot loop.
    if (!me || !square || !plainAfterSquare) return Answer(done);
    me->GetThumbnailFromFile(assetAddress, false,
                             [self, assetAddress, done](std::shared_ptr<Engine::Texture2D> texture,
                                                        std::shared_ptr<Engine::Sprite> sprite) {
                               ImageManager* again = self.Get();
                               // The plain thumbnail also goes into the square cache. Otherwise
                               // each later request for a square one would first try the missing
                               // file again.
                               if (again && sprite) again->Store(again->squareThumbnails_, assetAddress, texture);
                               Answer(done, std::move(texture), std::move(sprite));
                             });
  };
  UploadDownloadManager::LoadAsset(
      AssetKind::Sprite, fileAddress,
      [self, assetAddress, square, done, failed](std::shared_ptr<AssetDownloadResult> result) {
        std::shared_ptr<Engine::Texture2D> texture = TextureOf(result);
        ImageManager* me = self.Get();
        // A load that reports success but brings no picture is treated like a failure, including
        // the second try.
        if (!texture) return failed();
        // Here a vanished manager costs just the caching; the loaded picture is still delivered.
        if (me) me->Store(square ? me->squareThumbnails_ : me->objectItemThumbnails_, assetAddress, texture);
        Answer(done, texture, SpriteFor(texture));
      },
      [failed](UploadDownloadHandlerStatus, const UploadDownloadError&) { failed(); }, std::move(progress));
}

// ---- scenes and stations ----------------------------------------------------

void ImageManager::GetFirstThumbnailForScene(const SceneRecord* scene, PictureDone done, bool excludeTriggerWarning) {
  if (!scene) return Answer(done);
  const SceneObjectRecord* pick = nullptr;
  const auto& objects = scene->objects.Items();
  // Kind goes before position when picking: for the objects video, prefab, image the last one is
  // chosen. The later loops do nothing once pick is set.
  for (const auto& o : objects)
    if (o && !o->imagePath.empty() && !(excludeTriggerWarning && o->needsTriggerWarning)) {
      pick = o.get();
      break;
    }
  for (const auto& o : objects)
    if (!pick && o && !o->prefabPath.empty()) pick = o.get();
  for (const auto& o : objects)
    if (!pick && o && !o->videoPath.empty()) pick = o.get();
  if (!pick) return Answer(done);
  LoadImagesForSceneObject(*pick, true, std::move(done), {});
}

// The station is handed back with the texture, so a caller with several requests running can match
// the answers. The station's own thumbnail object comes first, then the objects of its scenes.
void ImageManager::GetStationThumbnail(
    std::shared_ptr<const StationRecord> station,
    std::function<void(std::shared_ptr<const StationRecord>, std::shared_ptr<Engine::Texture2D>)> done) {
  auto deliver = [station, done](std::shared_ptr<Engine::Texture2D> texture) {
    if (done) done(station, std::move(texture));
  };
  if (!station) return deliver(nullptr);
  auto self = Weak<ImageManager>();
  if (auto web = UploadDownloadManager::FindHandler<WebUploadDownloadHandler>(); web && !web->AssetListDownloadResult()) {
    // Once, when the list has come.
    auto token = std::make_shared<Engine::EventToken>();
    *token = web->OnAssetListDownloaded().Subscribe([self, station, done, token]() mutable {
      // The handler owns the token of its own subscription, which keeps it subscribed until the
      // list arrives. Moving the token into a local ends that ownership when the handler returns,
      // so it runs once.
      auto keep = std::move(*token);
      // Starts over from the top, now that ids can be looked up in the list.
      if (ImageManager* me = self.Get()) me->GetStationThumbnail(station, done);
      else if (done) done(station, nullptr);
    });
    return;
  }
  // The first suitable object of the first scene that has one.
  auto fromScenes = [self, station, deliver]() {
    ImageManager* me = self.Get();
    if (!me) return deliver(nullptr);
    // Scenes and their objects are taken in order, and the first object with a prefab, image or
    // video path settles it, whether or not its picture loads. Within one object the prefab goes
    // first, unlike in LoadImagesForSceneObject.
    for (const auto& scene : station->scenes) {
      if (!scene) continue;
      for (const auto& o : scene->objects.Items()) {
        if (!o) continue;
        auto pass = [deliver](std::shared_ptr<Engine::Texture2D> t, std::shared_ptr<Engine::Sprite>) { deliver(t); };
        if (!o->prefabPath.empty()) return me->GetThumbnailForPrefab(o->prefabPath, true, pass);
        if (!o->imagePath.empty()) return me->GetThumbnailForImage(o->imagePath, true, true, pass);
        if (!o->videoPath.empty()) return me->GetThumbnailForVideo(o->videoPath, false, pass);
      }
    }
    deliver(nullptr);
  };
  const SceneObjectRecord* thumb = station->thumbnailObject.get();
  // A thumbnail object with nothing but audio or glTF counts as none, and the scenes are searched
  // instead.
  if (!thumb || (thumb->imagePath.empty() && thumb->videoPath.empty() && thumb->prefabPath.empty()))
    return fromScenes();
  const std::string prefab = thumb->prefabPath;
  const std::string image = thumb->imagePath;
  const std::string video = thumb->videoPath;
  // The kinds are tried one after another, each when the one before has answered without a
  // texture; the scenes are the last resort. The paths are captured as copies because the
  // callbacks may run after this method has returned.
  GetThumbnailForPrefab(prefab, true, [self, image, video, deliver, fromScenes](std::shared_ptr<Engine::Texture2D> t,
                                                                             std::shared_ptr<Engine::Sprite>) {
    // Tests the texture, not the sprite, as a cached thumbnail comes without a sprite.
    if (t) return deliver(t);
    ImageManager* me = self.Get();
    if (!me) return deliver(nullptr);
    me->GetThumbnailForImage(image.empty() ? std::string() : image, true, true,
                             [self, video, deliver, fromScenes](std::shared_ptr<Engine::Texture2D> t2,
                                                                std::shared_ptr<Engine::Sprite>) {
                               if (t2) return deliver(t2);
                               ImageManager* again = self.Get();
                               if (!again || video.empty()) return fromScenes();
                               again->GetThumbnailForVideo(video, false,
                                                           [deliver, fromScenes](std::shared_ptr<Engine::Texture2D> t3,
                                                                                 std::shared_ptr<Engine::Sprite>) {
                                                             if (t3) return deliver(t3);
                                                             fromScenes();
                                                           });
                             });
  });
}

// ---- full pictures and videos ----------------------------------------------

void ImageManager::GetFullImageForObject(const SceneObjectRecord& object, TextureDone done) {
  // Full size applies to objects with an image; for the other kinds the answer is their thumbnail.
  LoadImagesForSceneObject(object, false,
                           [done](std::shared_ptr<Engine::Texture2D> t, std::shared_ptr<Engine::Sprite>) {
                             if (done) done(std::move(t));
                           },
                           {});
}

void ImageManager::GetBlurredImageForObject(const SceneObjectRecord& object, TextureDone done) {
  GetFullImageForObject(object, std::move(done));
}

// Nothing is cached here, so each call asks the download manager again.
void ImageManager::GetHomeModeThumbnail(const SceneRecord& scene, TextureDone done) {
  if (scene.homeModeThumbnail.empty()) {
    if (done) done(nullptr);
    return;
  }
  UploadDownloadManager::LoadAsset(
      AssetKind::Sprite, scene.homeModeThumbnail,
      [done](std::shared_ptr<AssetDownloadResult> result) {
        if (done) done(TextureOf(result));
      },
      [done](UploadDownloadHandlerStatus, const UploadDownloadError&) {
        if (done) done(nullptr);
      });
}

// The answer holds a clip or a path, not both, and the clip is preferred. Both are empty when the
// object has no video or the load failed, so the receiver must handle that third case.
void ImageManager::GetVideoForObjectRecord(const SceneObjectRecord& object, VideoDone done) {
  auto answer = [done](std::shared_ptr<VideoClipAsset> clip, std::optional<std::string> path) {
    if (done) done(std::move(clip), std::move(path));
  };
  if (object.videoPath.empty()) return answer(nullptr, std::nullopt);
  UploadDownloadManager::LoadAsset(
      AssetKind::VideoClip, object.videoPath,
      [answer](std::shared_ptr<AssetDownloadResult> result) {
        if (result && result->videoClip) return answer(result->videoClip, std::nullopt);
        // Neither a clip nor a path is answered too, with nothing.
        answer(nullptr, result ? result->videoPath : std::nullopt);
      },
      [answer](UploadDownloadHandlerStatus, const UploadDownloadError&) { answer(nullptr, std::nullopt); });
}

// The first thumbnail stored for a video stays: a later call changes neither the picture nor its
// age.
void ImageManager::CacheThumbnailForVideo(std::shared_ptr<Engine::Texture2D> texture, const std::string& videoAddress) {
  if (objectItemThumbnails_.contains(videoAddress)) return;
  Store(objectItemThumbnails_, videoAddress, std::move(texture));
}

// ---- releasing ---------------------------------------------------------------

void ImageManager::ClearFullImageCaches() {
  // The catalog's pictures go back to it; the others die with their last holder.
  if (auto catalog = UploadDownloadManager::FindHandler<CatalogAssetDownloadHandler>())
    for (const auto& [address, cached] : sceneVistas_) catalog->ReleasePicture(address);
  // Has to follow the loop above, which needs the addresses to give the catalog its pictures back.
  sceneVistas_.clear();
  // Comes last, because pictures still referenced by the cache would count as in use.
  UploadDownloadManager::ReleaseUnusedAssets();
}

// Pictures small enough to serve as their own thumbnails are in sceneVistas_ and stay.
void ImageManager::FreeThumbnails() {
  objectItemThumbnails_.clear();
  squareThumbnails_.clear();
}

// Removes the full picture only; thumbnails made from it remain in their caches.
void ImageManager::RemoveImageFromCache(const std::string& imageAddress) { sceneVistas_.erase(imageAddress); }

// Follows the order in which LoadImagesForSceneObject picks a path, so the key matches the address
// that its picture is cached under. An object with just audio or glTF gets an empty key.
std::string ImageManager::GetTextureKey(const SceneObjectRecord& object) {
  if (!object.imagePath.empty()) return object.imagePath;
  if (!object.videoPath.empty()) return object.videoPath;
  return object.prefabPath;
}

std::shared_ptr<Engine::Texture2D> ImageManager::GetGammaCorrectedImage(const Engine::Texture2D& texture,
                                                                        Engine::TextureFormat format) {
  // Works on its own copy of the pixels, so the source texture stays as it was.
  std::vector<Engine::Color32> pixels = texture.GpuPixels();
  auto encode = [](std::uint8_t v) {
    const double c = v / 255.0;
    // The sRGB encoding curve, which brightens dark values most: 1 becomes 13, 128 becomes 188,
    // and 0 and 255 stay. With 8-bit input only 0 takes the straight part, since 1/255 is already
    // above 0.0031308.
    const double g = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
    return static_cast<std::uint8_t>(std::lround(std::clamp(g, 0.0, 1.0) * 255.0));
  };
  // Alpha is copied unchanged, as it is coverage and not a light value.
  for (Engine::Color32& p : pixels) p = {encode(p.r), encode(p.g), encode(p.b), p.a};
  auto out = std::make_shared<Engine::Texture2D>(texture.Width(), texture.Height(), std::move(pixels), format, false);
  out->Apply(false, false);
  return out;
}

}  // namespace Mirvel::Data
