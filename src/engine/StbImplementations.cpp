// The one translation unit that compiles stb's implementations for the whole
// program (engine textures, platform image decoding and encoding). Other files
// include the stb headers without the *_IMPLEMENTATION macros.
#define STB_IMAGE_IMPLEMENTATION
// PNG and JPEG from outside go through libpng and libjpeg-turbo; stb decodes
// only the formats those do not cover, and never a side above the decoder's
// limit (ImageLimits::kMaxSide), as a second guard behind its header check.
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_ONLY_GIF
#define STBI_MAX_DIMENSIONS 8192
#define STB_IMAGE_WRITE_IMPLEMENTATION
// PNGs are deflated by zlib: stb's own compressor is several times slower,
// worst of all on the flat pictures thumbnails often are, and makes larger files.
#define STBIW_ZLIB_COMPRESS MirvelDeflate
#define STB_IMAGE_RESIZE_IMPLEMENTATION

#include <zlib.h>

#include <algorithm>
#include <cstdlib>

namespace {

// stb's contract: a buffer from malloc (stb frees it), or null on failure.
unsigned char* MirvelDeflate(unsigned char* data, int length, int* outLength, int level) {
  uLongf capacity = compressBound(static_cast<uLong>(length));
  auto* out = static_cast<unsigned char*>(std::malloc(capacity));
  if (!out) return nullptr;
  if (compress2(out, &capacity, data, static_cast<uLong>(length), std::clamp(level, 0, 9)) != Z_OK) {
    std::free(out);
    return nullptr;
  }
  *outLength = static_cast<int>(capacity);
  return out;
}

}  // namespace

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#endif
#include <stb_image.h>
#include <stb_image_resize.h>
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

// One fixed row filter (Paeth) and fast deflate: trying all five filters on
// every row cost more than the deflate itself and gains little on photos.
// Set before main, so no worker thread ever writes these globals.
const bool kPngWriterTuned = [] {
  stbi_write_force_png_filter = 4;
  stbi_write_png_compression_level = 1;
  return true;
}();

}  // namespace
