/*
 * Makes thumbnails from the assets themselves, with one generator for each kind. Each loads its
 * asset through UploadDownloadManager, draws or scales a picture, and reports through Succeed or
 * Fail, so a missing texture becomes a Failure. Model renders pass through a RenderQueue and must
 * give their turn back on every outcome. Video requests for the same id share one load, and the
 * frame is read on a worker.
 */
#include "data/images/ThumbnailGenerators.h"

#include <cmath>

#include "data/DecodedAudioClip.h"
#include "data/FileVideoClipAsset.h"
#include "data/UploadDownloadManager.h"
#include "data/images/ThumbnailPictures.h"
#include "engine/Node.h"
#include "engine/Texture2D.h"
#include "engine/World.h"
#include "frame/Logger.h"
#include "platform/render/ModelPreview.h"

namespace Mirvel::Data {
namespace {

using Results = IGenerateThumbnail::Results;
using Done = IGenerateThumbnail::Done;

// An empty `why` skips the log line, for failures that are expected or already logged.
void Fail(const Done& done, const std::string& why) {
  if (!why.empty()) General::Logger::LogToConsole(why);
  if (done) done(Results::Failure, nullptr);
}

void Succeed(const Done& done, std::shared_ptr<Engine::Texture2D> texture) {
  if (!texture) return Fail(done, {});
  if (done) done(Results::Success, std::move(texture));
}

// Builds the failure handler for LoadAsset. It owns its copies of the callback and text, as it may
// run long after the request returned.
OnHandlerFailed FailWith(Done done, std::string what) {
  return [done = std::move(done), what = std::move(what)](UploadDownloadHandlerStatus status,
                                                          const UploadDownloadError& error) {
    Fail(done, what + ": " + UploadDownloadHandlerStatusName(status) + " (" + error.ToString() + ")");
  };
}

// Later, so that even an answer from memory never runs inside the request.
void Later(std::function<void()> fn) {
  if (Engine::World* world = Engine::World::Current()) {
    (void)world->GetScheduler().NextFrame(std::move(fn));
    return;
  }
  fn();
}

}  // namespace

void ImageThumbnailGenerator::GenerateThumbnail(const std::string& uuid, int width, int height, Done callback) {
  UploadDownloadManager::LoadAsset(
      AssetKind::Texture, uuid,
      [callback, width, height](std::shared_ptr<AssetDownloadResult> result) {
        std::shared_ptr<Engine::Texture2D> source =
            result ? (result->texture ? result->texture : (result->sprite ? result->sprite->texture : nullptr)) : nullptr;
        // The height is checked here because the ratio below divides by it.
        if (!source || source->Height() <= 0) return Fail(callback, "ImageThumbnailGenerator: no texture");
        // The shape is kept by lengthening one side beyond the size asked for. For 512 x 512, a
        // 1920 x 1080 picture has a ratio of 1.78 and becomes 910 x 512, and a 1080 x 1920 one
        // becomes 512 x 910.
        const double a = static_cast<double>(source->Width()) / source->Height();
        int w = width, h = height;
        if (a > 1)
          w = static_cast<int>(a * h);
        else
          h = static_cast<int>(w / a);
        Succeed(callback, Thumbnails::ResizedCopy(source, std::max(1, w), std::max(1, h), false));
      },
      FailWith(callback, "ImageThumbnailGenerator: " + uuid));
}

void AudioThumbnailGenerator::GenerateThumbnail(const std::string& uuid, int width, int height, Done callback) {
  UploadDownloadManager::LoadAsset(
      AssetKind::AudioClip, uuid,
      [callback, width, height](std::shared_ptr<AssetDownloadResult> result) {
        // A missing result, a missing clip and a clip of another class all end up null here and
        // fail alike.
        auto clip = std::dynamic_pointer_cast<DecodedAudioClip>(result ? result->audioClip : nullptr);
        if (!clip) return Fail(callback, "AudioThumbnailGenerator: no audio clip");
        Later([callback, clip, width, height] {
          // The waveform takes half the height asked for: a request for 512 x 512 draws 512 x 256.
          Succeed(callback, Thumbnails::DrawWaveform(clip->data, clip->samples, width, height / 2, {0, 0, 0, 255}, true));
        });
      },
      FailWith(callback, "AudioThumbnailGenerator: " + uuid));
}

// The render waits its turn in the queue. If it is abandoned there, its callback gets a Failure
// without a log line.
void ModelThumbnailGenerator::GenerateThumbnail(const std::string& uuid, int width, int height, Done callback) {
  // Copied so that the queued work does not need the generator object when its turn comes.
  const bool gltf = gltf_;
  queue_.Run(
      [uuid, width, height, callback, gltf](RenderQueue::Finish finish) {
        // The load and render outcomes below go through this, so each one also calls finish. A
        // path that skipped it would hold up the queue until the time limit. The caller is
        // answered first, because finish may start the next render at once.
        auto answer = [callback, finish](Results r, std::shared_ptr<Engine::Texture2D> t) {
          if (callback) callback(r, std::move(t));
          finish();
        };
        UploadDownloadManager::LoadAsset(
            gltf ? AssetKind::GltfModel : AssetKind::SceneObject, uuid,
            [answer, width, height, gltf](std::shared_ptr<AssetDownloadResult> result) {
              Engine::Node* model = result ? result->loadedObject.Get() : nullptr;
              if (!model) return Fail(answer, "ModelThumbnailGenerator: nothing to render");
              Platform::Render::ModelPreviewSettings settings;
              settings.readable = true;
              // Rendering comes before the release and Destroy below, after which the model must
              // not be used.
              auto render = Platform::Render::RenderModelPreview(*model, width, height, settings);
              UploadDownloadManager::ReleaseDelivered(*result);
              if (gltf) model->GetWorld().Destroy(model);
              Succeed(answer, std::move(render));
            },
            FailWith(answer, "ModelThumbnailGenerator: " + uuid));
      },
      [callback] { Fail(callback, {}); });
}

// The size asked for is ignored; the frame is limited by kMaxSide instead.
void VideoThumbnailGenerator::GenerateThumbnail(const std::string& uuid, int, int, Done callback) {
  // The load's callbacks share the map, so it stays alive even if this generator goes first.
  auto waiting = waiting_;
  auto [entry, fresh] = waiting->try_emplace(uuid);
  entry->second.push_back(std::move(callback));
  // An entry that was already there means a load for this id is running, and its end will answer
  // this callback as well.
  if (!fresh) return;
  // Ends the shared load for every waiting callback. The reason is logged once, and only without a
  // frame, so callers may pass a text in either case. Succeed turns a null frame into a Failure
  // for each.
  auto end = [waiting, uuid](std::shared_ptr<Engine::Texture2D> frame, const std::string& why) {
    std::vector<Done> all;
    if (auto it = waiting->find(uuid); it != waiting->end()) {
      // The callbacks are taken out and the entry erased before any of them runs, so one that asks
      // for the same id again starts a new load.
      all = std::move(it->second);
      waiting->erase(it);
    }
    if (!frame && !why.empty()) General::Logger::LogToConsole(why);
    for (const Done& done : all) Succeed(done, frame);
  };
  UploadDownloadManager::LoadAsset(
      AssetKind::VideoClip, uuid,
      [end](std::shared_ptr<AssetDownloadResult> result) {
        std::string location;
        if (result) {
          // A clip backed by a file gives its own path; the result's videoPath is used only for
          // other clips.
          if (const auto* file = dynamic_cast<const FileVideoClipAsset*>(result->videoClip.get()))
            location = file->file.string();
          else if (result->videoPath)
            location = *result->videoPath;
        }
        Engine::World* world = Engine::World::Current();
        if (location.empty() || !world) return end(nullptr, "VideoThumbnailGenerator: Object is not a video clip");
        // Read now, because the result itself is not passed on to the worker or its completion.
        const bool transparent = result->isTransparentVideo;
        // Opening and decoding the video would hold up a frame, so the worker does that, and the
        // texture is made in the completion.
        world->PostWork([location] { return Thumbnails::ReadFirstVideoFrame(location); },
                        [end, transparent](Engine::VideoOpenResult video) {
                          end(Thumbnails::FrameTexture(video, transparent, kMaxSide),
                              "VideoThumbnailGenerator: Error loading video: " + video.error);
                        });
      },
      [end](UploadDownloadHandlerStatus status, const UploadDownloadError& error) {
        end(nullptr, "VideoThumbnailGenerator: " + UploadDownloadHandlerStatusName(status) + " (" + error.ToString() + ")");
      });
}

// A type not listed gets no generator. RecordThumbnails still tries the cache and the thumbnail
// file for it before it answers Failure.
std::unique_ptr<IGenerateThumbnail> MakeThumbnailGenerator(ObjectAssetType type) {
  switch (type) {
    case ObjectAssetType::Prefab: return std::make_unique<PrefabThumbnailGenerator>();
    case ObjectAssetType::Image: return std::make_unique<ImageThumbnailGenerator>();
    case ObjectAssetType::Video:
    case ObjectAssetType::VideoLoop: return std::make_unique<VideoThumbnailGenerator>();
    case ObjectAssetType::Audio: return std::make_unique<AudioThumbnailGenerator>();
    case ObjectAssetType::Gltf: return std::make_unique<GltfThumbnailGenerator>();
  }
  return nullptr;
}

}  // namespace Mirvel::Data
