// CatalogAsset: what a load of the remote asset catalog delivers, by kind:
// a texture (also for sprites), a decoded audio clip, a video clip (a file
// on the device for the video player to open) or a scene object (a content
// template: an inactive node the caller instantiates).
//
// Owner: the catalog, for as long as a load handle of it is valid. Textures
// and clips are shared, so a caller may keep them longer; a scene object is
// a weak handle that reads as none once the last handle is released (its
// bundle is unloaded then). Thread rules: main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/Node.h"
#include "engine/Texture2D.h"
#include "engine/WeakPtr.h"
#include "platform/catalog/CatalogDocument.h"

namespace Mirvel::Platform::Catalog {

struct CatalogAudioClip {
  std::string name;
  int channels = 0;
  int frequency = 0;               // samples per second per channel
  std::int64_t samples = 0;        // sample frames per channel
  std::vector<float> interleaved;  // channels x samples values in -1..1
  double LengthSeconds() const { return frequency > 0 ? static_cast<double>(samples) / frequency : 0.0; }
};

struct CatalogVideoClip {
  std::string name;
  std::filesystem::path file;  // the catalog's own file (local catalogs) or its cached download
};

struct CatalogAsset {
  CatalogAssetKind kind = CatalogAssetKind::Texture;
  std::string address;
  std::shared_ptr<Engine::Texture2D> texture;
  std::shared_ptr<const CatalogAudioClip> audioClip;
  std::shared_ptr<const CatalogVideoClip> videoClip;
  Engine::WeakPtr<Engine::Node> sceneObject;
};

}  // namespace Mirvel::Platform::Catalog
