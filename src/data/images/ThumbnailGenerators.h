// Thumbnail generators: one per asset kind, each loading the asset through
// the content-source chain and turning it into a texture: an image scaled
// (its short side the requested size), an audio clip's waveform (the
// requested width, half the height), a content template's or glTF model's
// render (the requested size, see-through), a video's first frame (its
// display size, at most 1024 a side, never enlarged).
//
// A scene object's record thumbnails (RecordThumbnails) make one for its
// kind on the first request and keep it. Guarantees: every request is
// answered exactly once, on the main thread, in a later frame: Success
// with a texture, or Failure without one (the reason goes to the console).
// Renders of one generator run one at a time (a render older than 10 s no
// longer holds up the others); requests for one video while it loads share
// the load. The caller owns what is delivered. Thread rules: main thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/TourEnums.h"
#include "data/images/RenderQueue.h"

namespace Mirvel::Engine {
class Texture2D;
}

namespace Mirvel::Data {

class IGenerateThumbnail {
 public:
  enum class Results { Success = 0, Failure = 1 };
  using Done = std::function<void(Results, std::shared_ptr<Engine::Texture2D>)>;
  virtual ~IGenerateThumbnail() = default;
  virtual void GenerateThumbnail(const std::string& uuid, int width, int height, Done callback) = 0;
};

class ImageThumbnailGenerator : public IGenerateThumbnail {
 public:
  void GenerateThumbnail(const std::string& uuid, int width, int height, Done callback) override;
};

class AudioThumbnailGenerator : public IGenerateThumbnail {
 public:
  void GenerateThumbnail(const std::string& uuid, int width, int height, Done callback) override;
};

// Templates and glTF models; `gltf` picks what is loaded and how it is let go.
class ModelThumbnailGenerator : public IGenerateThumbnail {
 public:
  static constexpr double kStaleSeconds = 10.0;
  explicit ModelThumbnailGenerator(bool gltf) : gltf_(gltf) {}
  void GenerateThumbnail(const std::string& uuid, int width, int height, Done callback) override;

 private:
  bool gltf_;
  RenderQueue queue_{kStaleSeconds};
};

class PrefabThumbnailGenerator : public ModelThumbnailGenerator {
 public:
  PrefabThumbnailGenerator() : ModelThumbnailGenerator(false) {}
};

class GltfThumbnailGenerator : public ModelThumbnailGenerator {
 public:
  GltfThumbnailGenerator() : ModelThumbnailGenerator(true) {}
};

class VideoThumbnailGenerator : public IGenerateThumbnail {
 public:
  static constexpr int kMaxSide = 1024;
  // The requested size is not used.
  void GenerateThumbnail(const std::string& uuid, int width, int height, Done callback) override;

 private:
  // Callbacks waiting per video, shared with the replies.
  std::shared_ptr<std::map<std::string, std::vector<Done>>> waiting_ =
      std::make_shared<std::map<std::string, std::vector<Done>>>();
};

// The generator for an asset kind.
std::unique_ptr<IGenerateThumbnail> MakeThumbnailGenerator(ObjectAssetType type);

}  // namespace Mirvel::Data
