// ImageManager: the app's one image service. Given a scene object's record
// or an asset address it delivers a picture for the user interface or AR:
// an image object's full picture, or a thumbnail of any asset kind (an image
// scaled down, a video's first frame, a render of a content template or a
// glTF model, an audio clip's waveform). Everything comes through the
// content-source chain; ready-made thumbnail files beside the assets
// ("_thumbnail.png", "_256x256.png") are taken first.
//
// Three memory caches keyed by asset address: sceneVistas (full pictures,
// released as a whole when AR goes off), objectItemThumbnails and
// squareThumbnails (each trimmed back to 20 entries, the oldest first). The
// caches hold shared references: a released entry frees its picture once
// no one else holds it. Thumbnails made for the signed-in user's own CMS
// assets are uploaded beside them, where a later run finds them.
//
// Guarantees: every request's callback runs exactly once, on the main
// thread, possibly inside the call (cache hits); (none, none) means no
// picture. Requests for an object without any asset path answer at once.
// Owner: a single-instance component on the main scene's "ImageManager"
// node (BuildFullscreenMedia), reached through Instance().
// Thread rules: main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/AssetDownloadResult.h"
#include "data/ILoginState.h"
#include "data/images/RecordThumbnails.h"
#include "data/images/RenderQueue.h"
#include "data/IUploadDownloadHandler.h"
#include "engine/WeakPtr.h"
#include "frame/Singleton.h"

namespace Mirvel::Engine {
class Sprite;
class Texture2D;
enum class TextureFormat;
}  // namespace Mirvel::Engine

namespace Mirvel::Data {

class SceneObjectRecord;
class SceneRecord;
class StationRecord;

struct CachedTexture {
  std::shared_ptr<Engine::Texture2D> texture;
  float cacheTime = 0.0f;  // the world clock when stored
  // Order of storing: entries stored in one frame leave oldest first too.
  std::uint64_t order = 0;
};

class ImageManager : public Helpers::Singleton<ImageManager> {
 public:
  using PictureDone = std::function<void(std::shared_ptr<Engine::Texture2D>, std::shared_ptr<Engine::Sprite>)>;
  using TextureDone = std::function<void(std::shared_ptr<Engine::Texture2D>)>;
  using VideoDone = std::function<void(std::shared_ptr<VideoClipAsset>, std::optional<std::string>)>;
  using Cache = std::map<std::string, CachedTexture>;

  static constexpr std::size_t maxThumbnailCacheSize = 20;
  static constexpr const char* suffixThumb = "_thumbnail";
  static constexpr const char* suffix256 = "_256x256";
  static constexpr int kImageThumbnailHeight = 512;
  static constexpr int thumbWidth = 512;
  static constexpr int thumbHeight = 384;
  static constexpr int thumbSizeSquare = 512;
  // Largest side of a grabbed video frame kept as a thumbnail.
  static constexpr int kVideoFrameMaxSide = 2048;
  static constexpr int kWaveformWidth = 512;
  static constexpr int kWaveformHeight = 256;
  // A template render older than this no longer holds up new ones.
  static constexpr float kRenderQueueStaleSeconds = 5.0f;

  // Who is signed in (thumbnail uploads); without one nobody is.
  Engine::WeakPtr<ILoginState> loginState;
  // The project's top folder on the CMS, cut from upload folders.
  std::string projectName;
  // The tour records' thumbnails (memory, disk cache, thumbnail files, generators).
  RecordThumbnails recordThumbnails{[this](const std::string& path, RecordThumbnails::PictureDone done) {
    GetThumbnailFromFile(path, true, std::move(done));
  }};

  // The object's picture: its image (full, or a thumbnail with
  // generateThumbnail), else a video frame, template render, glTF render or
  // waveform; (none, none) for an object without any of these paths.
  void GetImageForObject(const SceneObjectRecord& object, bool generateThumbnail, PictureDone done,
                         OnHandlerProgress progress = {});
  void GetThumbnailForImage(const std::string& imagePath, bool generateThumbnail, bool square, PictureDone done,
                            OnHandlerProgress progress = {});
  void GetThumbnailForVideo(const std::string& videoPath, bool square, PictureDone done,
                            OnHandlerProgress progress = {});
  void GetThumbnailForPrefab(const std::string& assetAddress, bool square, PictureDone done,
                             OnHandlerProgress progress = {});
  // A glTF model's render, as a template's (it shares the render queue).
  void GetThumbnailForGltf(const std::string& assetAddress, bool square, PictureDone done,
                           OnHandlerProgress progress = {});
  void GetThumbnailForAudio(const std::string& assetAddress, PictureDone done, OnHandlerProgress progress = {});
  // A ready-made thumbnail file beside the asset: (texture, sprite), or (none, none).
  void GetThumbnailFromFile(const std::string& assetAddress, bool square, PictureDone done,
                            OnHandlerProgress progress = {});
  // The scene's first image object (skipping trigger warnings when asked),
  // else its first template, else its first video.
  void GetFirstThumbnailForScene(const SceneRecord* scene, PictureDone done, bool excludeTriggerWarning);
  void GetStationThumbnail(std::shared_ptr<const StationRecord> station,
                           std::function<void(std::shared_ptr<const StationRecord>, std::shared_ptr<Engine::Texture2D>)> done);
  void GetFullImageForObject(const SceneObjectRecord& object, TextureDone done);
  // The full picture: no blurred variant is made.
  void GetBlurredImageForObject(const SceneObjectRecord& object, TextureDone done);
  void GetHomeModeThumbnail(const SceneRecord& scene, TextureDone done);
  void GetVideoForObjectRecord(const SceneObjectRecord& object, VideoDone done);
  // Kept as the video's plain thumbnail unless it has one.
  void CacheThumbnailForVideo(std::shared_ptr<Engine::Texture2D> texture, const std::string& videoAddress);

  void ClearFullImageCaches();
  // Empties both thumbnail caches (AR coming on: the map's panels are away).
  void FreeThumbnails();
  void RemoveImageFromCache(const std::string& imageAddress);

  static std::string GetTextureKey(const SceneObjectRecord& object);
  // door.png -> door_thumbnail (door_256x256 with square), keeping a folder.
  static std::string GetThumbPath(const std::string& address, bool square);
  // A copy in `format` whose colours are taken from linear to gamma space.
  static std::shared_ptr<Engine::Texture2D> GetGammaCorrectedImage(const Engine::Texture2D& texture,
                                                                   Engine::TextureFormat format);

  const Cache& SceneVistas() const { return sceneVistas_; }
  const Cache& ObjectItemThumbnails() const { return objectItemThumbnails_; }
  const Cache& SquareThumbnails() const { return squareThumbnails_; }
  std::size_t QueuedRenders() const { return thumbnailQueue_.Waiting(); }

 private:
  void LoadImagesForSceneObject(const SceneObjectRecord& object, bool generateThumbnail, PictureDone done,
                                OnHandlerProgress progress);
  void LoadFullImage(const std::string& imagePath, bool generateThumbnail, bool square, PictureDone done,
                     OnHandlerProgress progress);
  void LoadCmsThumbnail(const std::string& id, PictureDone done, OnHandlerProgress progress);
  void LoadThumbnailFile(const std::string& assetAddress, const std::string& fileAddress, bool square,
                         bool plainAfterSquare, PictureDone done, OnHandlerProgress progress);
  // A hit delivers and returns true; a gone texture's entry is dropped.
  bool DeliverHit(Cache& cache, const std::string& address, bool withSprite, const PictureDone& done,
                  const OnHandlerProgress& progress);
  void Store(Cache& cache, const std::string& address, std::shared_ptr<Engine::Texture2D> texture);
  void LimitThumbnailCache();
  float Now() const;

  // Video frames (ImageManagerThumbnails.cpp).
  void GrabVideoFrame(const std::string& videoPath, const std::shared_ptr<AssetDownloadResult>& result);
  void EndVideoGrab(const std::string& videoPath, std::shared_ptr<Engine::Texture2D> frame);
  // Template and glTF renders, one at a time.
  void RunQueued(std::function<void(PictureDone)> start, PictureDone done);
  void RenderModel(const std::string& address, bool square, bool gltf, PictureDone done, OnHandlerProgress progress);
  void UploadCMSThumbnail(const std::shared_ptr<Engine::Texture2D>& texture, const std::string& address, bool square);

  Cache sceneVistas_;
  Cache objectItemThumbnails_;
  Cache squareThumbnails_;

  RenderQueue thumbnailQueue_{kRenderQueueStaleSeconds};
  std::uint64_t storeOrder_ = 0;
  std::vector<std::string> thumbnailCreationInProgress_;
  std::map<std::string, std::vector<PictureDone>> thumbnailCreationCallbacks_;
};

}  // namespace Mirvel::Data
