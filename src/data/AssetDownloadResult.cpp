/*
 * Gives an asset kind its enumerator's name; a value outside the enumeration, such as 9 cast to
 * AssetKind, comes out as its number, "9".
 */
#include "data/AssetDownloadResult.h"

namespace Mirvel::Data {

std::string AssetKindName(AssetKind kind) {
  switch (kind) {
    case AssetKind::Sprite: return "Sprite";
    case AssetKind::Texture: return "Texture";
    case AssetKind::VideoClip: return "VideoClip";
    case AssetKind::AudioClip: return "AudioClip";
    case AssetKind::SceneObject: return "SceneObject";
    case AssetKind::GltfModel: return "GltfModel";
  }
  return std::to_string(static_cast<int>(kind));
}

}  // namespace Mirvel::Data
