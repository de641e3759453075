// The thumbnails the image service makes itself: video frames, template and
// glTF renders, waveforms, and their upload beside the user's own CMS assets.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

#include "data/DecodedAudioClip.h"
#include "data/FileVideoClipAsset.h"
#include "data/UploadDownloadManager.h"
#include "data/WebUploadDownloadHandler.h"
#include "data/images/ImageManager.h"
#include "data/images/ThumbnailPictures.h"
#include "engine/Node.h"
#include "engine/Sprite.h"
#include "engine/Texture2D.h"
#include "engine/World.h"
#include "frame/Logger.h"
#include "platform/media/ImageEncoder.h"
#include "platform/render/ModelPreview.h"
#include "platform/storage/AtomicFile.h"

namespace Mirvel::Data {
namespace {

// An address without a slash counts as a CMS id, so "door42" passes while "rooms/door.png" and the
// empty string do not. Uploads of grabbed frames and renders hang on this test.
bool IsCmsId(const std::string& address) { return !address.empty() && address.find('/') == std::string::npos; }

// Callers may pass an empty callback, which is skipped. Called with the callback alone, it
// delivers (none, none), the agreed sign for no picture.
void Answer(const ImageManager::PictureDone& done, std::shared_ptr<Engine::Texture2D> texture = nullptr,
            std::shared_ptr<Engine::Sprite> sprite = nullptr) {
  if (done) done(std::move(texture), std::move(sprite));
}

// A name from the CMS becomes a file name only when it cannot leave the folder.
bool IsPlainFileName(const std::string& name) {
  // The test runs on the finished name, suffix and ".png" included, so the 200-character limit
  // covers those too. Separators, a colon, "." and ".." are refused because the name is joined to
  // the data folder.
  return !name.empty() && name.size() <= 200 && name.find_first_of("/\\:") == std::string::npos && name != "." &&
         name != ".." && name.find('\0') == std::string::npos;
}

// Splits at slashes and drops empty pieces: "/a//b/" gives "a" and "b", and an empty path gives an
// empty list. Callers can therefore compare whole folder names without caring about leading,
// doubled or trailing slashes.
std::vector<std::string> PathSegments(const std::string& path) {
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::size_t end = slash == std::string::npos ? path.size() : slash;
    if (end > start) segments.push_back(path.substr(start, end - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return segments;
}

}  // namespace

// ---- video frames -------------------------------------------------------------

void ImageManager::GetThumbnailForVideo(const std::string& videoPath, bool square, PictureDone done,
                                        OnHandlerProgress progress) {
  // A cached picture is delivered inside this call, without a sprite. The square and plain shapes
  // have separate caches, so a hit in one says nothing about the other.
  if (DeliverHit(square ? squareThumbnails_ : objectItemThumbnails_, videoPath, false, done, progress)) return;
  if (videoPath.empty()) return Answer(done);
  auto self = Weak<ImageManager>();
  GetThumbnailFromFile(
      videoPath, square,
      [self, videoPath, done, progress](std::shared_ptr<Engine::Texture2D> texture,
                                        std::shared_ptr<Engine::Sprite> sprite) {
        // The sprite tells whether a ready-made file was found, as the file lookup yields both
        // texture and sprite or neither. Without one, the frame has to be grabbed from the video.
        if (sprite) return Answer(done, std::move(texture), std::move(sprite));
        ImageManager* me = self.Get();
        if (!me) return Answer(done);
        // One grab per video however many ask meanwhile.
        me->thumbnailCreationCallbacks_[videoPath].push_back(done);
        // The callback has already been added to the waiting list, so a second request for the
        // same path can simply return here; EndVideoGrab will answer it. The key is the path
        // alone, so square and plain requests share one grab.
        if (std::find(me->thumbnailCreationInProgress_.begin(), me->thumbnailCreationInProgress_.end(), videoPath) !=
            me->thumbnailCreationInProgress_.end())
          return;
        // Marked before the load starts, so that even an answer arriving at once finds the entry
        // to remove. Every later exit of the grab must go through EndVideoGrab while the manager
        // lives, or this path would stay marked and further requests would wait without an answer.
        me->thumbnailCreationInProgress_.push_back(videoPath);
        UploadDownloadManager::LoadAsset(
            AssetKind::VideoClip, videoPath,
            [self, videoPath](std::shared_ptr<AssetDownloadResult> result) {
              if (ImageManager* again = self.Get()) again->GrabVideoFrame(videoPath, result);
            },
            [self, videoPath](UploadDownloadHandlerStatus, const UploadDownloadError&) {
              if (ImageManager* again = self.Get()) again->EndVideoGrab(videoPath, nullptr);
            },
            progress);
      });
}

// Finds a location the frame reader can open: the file behind the clip if it is file-backed,
// otherwise the path delivered with the result. With neither, the grab ends with no frame, so the
// waiting callbacks still get their answer.
void ImageManager::GrabVideoFrame(const std::string& videoPath, const std::shared_ptr<AssetDownloadResult>& result) {
  std::string location;
  if (result) {
    if (const auto* file = dynamic_cast<const FileVideoClipAsset*>(result->videoClip.get()))
      location = file->file.string();
    else if (result->videoPath)
      location = *result->videoPath;
  }
  if (location.empty()) return EndVideoGrab(videoPath, nullptr);
  const bool transparent = result->isTransparentVideo;
  auto self = Weak<ImageManager>();
  // The work function takes only a copy of the location and touches no manager state. Making the
  // texture and changing the lists is left to the second function, which looks the manager up
  // again because it may have gone meanwhile.
  GetWorld().PostWork([location] { return Thumbnails::ReadFirstVideoFrame(location); },
                      [self, videoPath, transparent](Engine::VideoOpenResult video) {
                        ImageManager* me = self.Get();
                        if (!me) return;
                        if (video.status != Engine::VideoOpenStatus::Ok)
                          General::Logger::LogToUI(General::Logger::LogType::Logic, "error loading video: " + video.error);
                        // A failed open is logged but still comes through here, so the path is
                        // unmarked and the waiting callbacks are answered.
                        me->EndVideoGrab(videoPath, Thumbnails::FrameTexture(video, transparent, kVideoFrameMaxSide));
                      },
                      Anchor().Flag());
}

// The common end of a grab, successful or not. A null frame is neither cached nor uploaded, so a
// later request for the video starts a fresh attempt.
void ImageManager::EndVideoGrab(const std::string& videoPath, std::shared_ptr<Engine::Texture2D> frame) {
  if (frame) {
    CacheThumbnailForVideo(frame, videoPath);
    // Uploaded under the plain name whichever shape was asked for, since one grab serves both.
    if (IsCmsId(videoPath)) UploadCMSThumbnail(frame, videoPath, false);
  }
  // The mark and the waiting list are cleared before any callback runs. A callback may ask for the
  // same video again, and that request must start anew instead of joining a finished grab or
  // changing the list being walked.
  std::erase(thumbnailCreationInProgress_, videoPath);
  std::vector<PictureDone> waiting;
  if (const auto it = thumbnailCreationCallbacks_.find(videoPath); it != thumbnailCreationCallbacks_.end()) {
    waiting = std::move(it->second);
    thumbnailCreationCallbacks_.erase(it);
  }
  for (const PictureDone& done : waiting) Answer(done, frame, nullptr);
}

// ---- template and glTF renders ---------------------------------------------

void ImageManager::GetThumbnailForPrefab(const std::string& assetAddress, bool square, PictureDone done,
                                         OnHandlerProgress progress) {
  auto self = Weak<ImageManager>();
  RunQueued(
      [self, assetAddress, square, progress](PictureDone finish) {
        // The request may have waited in the queue, hence the weak reference. Whatever happens,
        // finish has to be called: it answers the requester and also frees the queue for the next
        // render.
        if (ImageManager* me = self.Get()) return me->RenderModel(assetAddress, square, false, finish, progress);
        Answer(finish);
      },
      std::move(done));
}

void ImageManager::GetThumbnailForGltf(const std::string& assetAddress, bool square, PictureDone done,
                                       OnHandlerProgress progress) {
  auto self = Weak<ImageManager>();
  RunQueued(
      [self, assetAddress, square, progress](PictureDone finish) {
        // Same path as for templates; the true flag selects the glTF asset kind and has the loaded
        // node destroyed after the render.
        if (ImageManager* me = self.Get()) return me->RenderModel(assetAddress, square, true, finish, progress);
        Answer(finish);
      },
      std::move(done));
}

// Wraps the requester's callback so that answering also ends the queue entry. A start function
// must therefore call what it is given exactly once on each of its paths; one that never does
// holds up later renders until the queue's stale limit of 5 seconds.
void ImageManager::RunQueued(std::function<void(PictureDone)> start, PictureDone done) {
  // A waiting request left behind by a stuck render is answered with nothing.
  thumbnailQueue_.Run(
      [start = std::move(start), done](RenderQueue::Finish finish) {
        // The requester is answered first and the queue released afterwards, so this render still
        // holds the queue while the callback runs.
        start([done, finish](std::shared_ptr<Engine::Texture2D> texture, std::shared_ptr<Engine::Sprite> sprite) {
          Answer(done, std::move(texture), std::move(sprite));
          finish();
        });
      },
      [done] { Answer(done); });
}

void ImageManager::RenderModel(const std::string& address, bool square, bool gltf, PictureDone done,
                               OnHandlerProgress progress) {
  Cache& cache = square ? squareThumbnails_ : objectItemThumbnails_;
  // Looked up when the request's turn comes, not when it was made. If three requests for one
  // template are queued, the first renders and stores the picture, and the other two find it here.
  if (const auto it = cache.find(address); it != cache.end()) return Answer(done, it->second.texture, nullptr);
  if (address.empty()) return Answer(done);
  auto self = Weak<ImageManager>();
  GetThumbnailFromFile(address, square, [self, address, square, gltf, done, progress](
                                            std::shared_ptr<Engine::Texture2D> file, std::shared_ptr<Engine::Sprite> sprite) {
    if (sprite) return Answer(done, std::move(file), std::move(sprite));
    if (!self.Get()) return Answer(done);
    // Reached when no thumbnail file exists. Both kinds deliver their model as loadedObject, so
    // the rest of the path is shared.
    UploadDownloadManager::LoadAsset(
        gltf ? AssetKind::GltfModel : AssetKind::SceneObject, address,
        [self, address, square, gltf, done](std::shared_ptr<AssetDownloadResult> result) {
          ImageManager* me = self.Get();
          Engine::Node* model = result ? result->loadedObject.Get() : nullptr;
          if (!me || !model) return Answer(done);
          Platform::Render::ModelPreviewSettings settings;
          settings.readable = false;
          // The width is 512 either way: a square thumbnail is 512 by 512, a plain one 512 by 384,
          // which is 4:3.
          const int height = square ? thumbSizeSquare : thumbHeight;
          std::shared_ptr<Engine::Texture2D> render =
              Platform::Render::RenderModelPreview(*model, thumbWidth, height, settings);
          // Must follow the render, which draws from the delivered model. A glTF node is destroyed
          // as well; a template's is left to the release alone.
          UploadDownloadManager::ReleaseDelivered(*result);
          if (gltf) me->GetWorld().Destroy(model);
          // The cache is picked again through the manager just looked up, as a reference taken
          // before the load could outlive it.
          me->Store(square ? me->squareThumbnails_ : me->objectItemThumbnails_, address, render);
          if (IsCmsId(address)) me->UploadCMSThumbnail(render, address, square);
          Answer(done, render, nullptr);
        },
        [done](UploadDownloadHandlerStatus, const UploadDownloadError&) { Answer(done); }, progress);
  });
}

// ---- waveforms ----------------------------------------------------------------

void ImageManager::GetThumbnailForAudio(const std::string& assetAddress, PictureDone done, OnHandlerProgress progress) {
  // Audio uses the plain cache alone: waveforms have no square variant, and they are neither
  // looked up as files nor uploaded.
  if (const auto it = objectItemThumbnails_.find(assetAddress); it != objectItemThumbnails_.end())
    return Answer(done, it->second.texture, nullptr);
  if (assetAddress.empty()) return Answer(done);
  auto self = Weak<ImageManager>();
  UploadDownloadManager::LoadAsset(
      AssetKind::AudioClip, assetAddress,
      [self, assetAddress, done](std::shared_ptr<AssetDownloadResult> result) {
        ImageManager* me = self.Get();
        if (!me) return Answer(done);
        // A missing result or a clip of another type gives null here, which ends as (none, none).
        // The shared pointer keeps the samples alive until they are drawn in the next frame.
        auto clip = std::dynamic_pointer_cast<DecodedAudioClip>(result ? result->audioClip : nullptr);
        // Drawn in the next frame, so the load's frame does not carry it too.
        me->Own(me->GetWorld().GetScheduler().NextFrame(
            [self, assetAddress, done, clip] {
              ImageManager* again = self.Get();
              if (!again) return Answer(done);
              std::shared_ptr<Engine::Texture2D> wave;
              if (clip)
                wave = Thumbnails::DrawWaveform(clip->data, clip->samples, kWaveformWidth, kWaveformHeight,
                                                {0, 0, 0, 255}, false);
              again->Store(again->objectItemThumbnails_, assetAddress, wave);
              Answer(done, wave, nullptr);
            },
            me->Anchor().Flag()));
      },
      [done](UploadDownloadHandlerStatus, const UploadDownloadError&) { Answer(done); }, std::move(progress));
}

// ---- uploads beside the user's own CMS assets ------------------------------------

void ImageManager::UploadCMSThumbnail(const std::shared_ptr<Engine::Texture2D>& texture, const std::string& address,
                                      bool square) {
  // Uploading is an extra: the picture is already cached by the time this is called, so without a
  // CMS source, a texture or a signed-in user it just returns.
  auto web = UploadDownloadManager::FindHandler<WebUploadDownloadHandler>();
  const ILoginState* login = loginState.Get();
  if (!web || !texture || !login || !login->IsLoggedIn()) return;
  const std::string email = login->LoggedInEmail();
  const AssetListEntry entry = web->FindAssetListEntryForUuid(address);
  // The user's own asset lies in a folder named exactly as the e-mail: a path
  // that merely contains it (anna@... for na@...) is another user's.
  const std::vector<std::string> segments = PathSegments(entry.path);
  if (email.empty() || entry.name.empty() || std::find(segments.begin(), segments.end(), email) == segments.end())
    return;
  // The name GetThumbnailFromFile looks for: the asset's name without its
  // extension, so a later run finds the file beside the asset.
  const std::string fileName = GetThumbPath(std::filesystem::path(entry.name).filename().string(), square) + ".png";
  if (!IsPlainFileName(fileName)) return;
  // Encoded on a worker from a copy of the pixels: too slow for a frame, and
  // the texture stays the caller's to change.
  const Engine::PixelSpan view = texture->GpuPixels();
  std::vector<Engine::Color32> pixels(view.begin(), view.end());
  // The folder below the project's and the user's: whole segments only.
  std::string folder;
  // With project P and user folder U, the path "P/U/rooms/door.glb" leaves "rooms", and
  // "P/U/door.glb" leaves an empty folder. The asset's name is dropped only in last place, so a
  // folder that happens to bear the same name is kept.
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const bool last = i + 1 == segments.size();
    if (segments[i] == email || (!projectName.empty() && segments[i] == projectName) || (last && segments[i] == entry.name))
      continue;
    folder += (folder.empty() ? "" : "/") + segments[i];
  }
  const std::filesystem::path file = GetWorld().DataFolder() / fileName;
  // Held weakly, so that a pending encode does not keep the CMS source alive.
  std::weak_ptr<WebUploadDownloadHandler> weakWeb = web;
  GetWorld().PostWork(
      [file, pixels = std::move(pixels), width = texture->Width(), height = texture->Height()] {
        const std::optional<std::string> png = Platform::Media::EncodePng(pixels, width, height);
        // No picture to send: as quiet as a texture without pixels always was.
        if (!png) return std::optional<std::string>();
        // The result has three states: no value means there was no picture to encode, an empty
        // string means the file was written, and other text is the write error.
        return std::optional<std::string>(Platform::Storage::WriteAtomically(file, *png));
      },
      [weakWeb, file, folder, address](std::optional<std::string> written) {
        if (!written) return;
        const std::string& error = *written;
        auto source = weakWeb.lock();
        if (!source || !error.empty()) {
          General::Logger::LogToConsole("Uploading thumbnail for " + address + " failed: " +
                                        (error.empty() ? std::string("no CMS source") : error));
          return;
        }
        // Takes the error code form of remove, so a file that is already gone does not throw.
        auto removeFile = [file] {
          std::error_code ec;
          std::filesystem::remove(file, ec);
        };
        // The upload is given the file by path, so the temporary file has to stay until one of the
        // two callbacks reports the end; both then remove it.
        source->UploadAsset(
            file.string(), folder,
            [address, removeFile] {
              General::Logger::LogToConsole("Uploaded thumbnail for " + address);
              removeFile();
            },
            [address, removeFile](UploadDownloadHandlerStatus status, const UploadDownloadError& e) {
              General::Logger::LogToConsole("Uploading thumbnail for " + address + " failed: " +
                                            UploadDownloadHandlerStatusName(status) + " (" + e.ToString() + ")");
              removeFile();
            },
            {});
      },
      Anchor().Flag());
}

}  // namespace Mirvel::Data
