// AssetDownloadResult: one asset delivered by a content source through the
// content-source chain, plus the asset kinds a caller can ask for.
//
// Owner: the caller receives the result (std::shared_ptr); the engine objects
// in it stay owned as their source says (shared textures and clips: the last
// holder frees them; scene objects: a weak handle, none once destroyed).
// The clip and sprite types are small bases that the sources deriving them
// fill in. Thread rules: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "engine/Node.h"
#include "engine/Texture2D.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Data {

// What a load asks for; one per asset type LoadAsset accepts.
enum class AssetKind : int { Sprite = 0, Texture = 1, VideoClip = 2, AudioClip = 3, SceneObject = 4, GltfModel = 5 };

std::string AssetKindName(AssetKind kind);

// An image prepared for UI display; the texture holds its pixels.
class SpriteAsset {
 public:
  virtual ~SpriteAsset() = default;
  std::shared_ptr<Engine::Texture2D> texture;
};

// A decoded audio clip; the audio sources derive it with their samples.
class AudioClipAsset {
 public:
  virtual ~AudioClipAsset() = default;
  std::string name;
  double lengthSeconds = 0.0;
};

// A video clip the video player can open; sources derive it with their data.
class VideoClipAsset {
 public:
  virtual ~VideoClipAsset() = default;
  std::string name;
  double lengthSeconds = 0.0;
};

// Only a type argument: LoadAsset<GltfModelType> asks for a glTF model.
class GltfModelType {};

template <class T>
struct AssetKindOf;
template <>
struct AssetKindOf<SpriteAsset> : std::integral_constant<AssetKind, AssetKind::Sprite> {};
template <>
struct AssetKindOf<Engine::Texture2D> : std::integral_constant<AssetKind, AssetKind::Texture> {};
template <>
struct AssetKindOf<VideoClipAsset> : std::integral_constant<AssetKind, AssetKind::VideoClip> {};
template <>
struct AssetKindOf<AudioClipAsset> : std::integral_constant<AssetKind, AssetKind::AudioClip> {};
template <>
struct AssetKindOf<Engine::Node> : std::integral_constant<AssetKind, AssetKind::SceneObject> {};
template <>
struct AssetKindOf<GltfModelType> : std::integral_constant<AssetKind, AssetKind::GltfModel> {};

template <class T>
concept LoadableAsset = requires { AssetKindOf<T>::value; };

// A new result has an empty address, every reference none and every flag
// false; each source sets what it delivers.
class AssetDownloadResult {
 public:
  std::shared_ptr<SpriteAsset> sprite;
  std::shared_ptr<VideoClipAsset> videoClip;
  std::optional<std::string> videoPath;  // local file of a downloaded video
  std::shared_ptr<AudioClipAsset> audioClip;
  std::shared_ptr<Engine::Texture2D> texture;
  Engine::WeakPtr<Engine::Node> loadedObject;  // a content template or glTF model
  bool isFromCatalog = false;
  bool isFromWebCMS = false;
  std::string address;
  bool isTransparentVideo = false;
  bool isGltfModel = false;
};

}  // namespace Mirvel::Data
