// TextureScale: resize, duplicate and crop textures as the GPU would, with one
// read-back per call. The image service, the thumbnail cache and the video
// thumbnails use it to scale pictures and cut squares.
//
// Static helpers on shared textures. Resize and crop may replace the caller's
// texture object (passed by reference); the replaced one is left to its other
// holders. Each returns false, leaves the caller's texture as it was and logs
// why when the texture is missing or the sizes or rectangle do not fit.
//
// Thread rules: main thread only.
#pragma once

#include <memory>

#include "engine/Texture2D.h"

namespace Mirvel::Helpers {

class TextureScale {
 public:
  // The texture now has the target size, with a mip chain when `mipmap` is
  // set and the filter mode given. An unreadable texture is first replaced by
  // a readable duplicate (the caller then holds a new object). With
  // makeNoLongerReadable the result keeps no CPU copy.
  static bool TextureGPUResize(std::shared_ptr<Engine::Texture2D>& texture, int width, int height, bool mipmap = true,
                               Engine::FilterMode filterMode = Engine::FilterMode::Bilinear,
                               bool makeNoLongerReadable = true);
  // A new readable copy of the same size and format, with a mip chain when the
  // source has more than one mip level; the source is unchanged. Works on
  // unreadable textures. Null for a null source.
  static std::shared_ptr<Engine::Texture2D> DuplicateTexture(const std::shared_ptr<Engine::Texture2D>& source);
  // The texture now holds only the width x height block whose lower-left
  // corner is (x, y) (pixels counted from the bottom-left), as 32-bit ARGB
  // without mipmaps, readable. The block must lie inside the texture.
  static bool CropGPU(std::shared_ptr<Engine::Texture2D>& texture, int x, int y, int width, int height);
};

}  // namespace Mirvel::Helpers
