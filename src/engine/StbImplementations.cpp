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
#define STB_IMAGE_RESIZE_IMPLEMENTATION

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
