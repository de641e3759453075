// FileVideoClipAsset: a video clip that is a file on the device, for the
// video player to open (built-in and catalog videos).
// Owner: the result that delivers it (shared). Plain data.
#pragma once

#include <filesystem>

#include "data/AssetDownloadResult.h"

namespace Mirvel::Data {

class FileVideoClipAsset : public VideoClipAsset {
 public:
  std::filesystem::path file;
};

}  // namespace Mirvel::Data
