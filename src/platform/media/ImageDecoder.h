// ImageDecoder: turns an encoded image file from outside (CMS images and
// thumbnails, bundle assets, catalog textures, onboarding media) into a
// texture: PNG with libpng, JPEG with libjpeg-turbo, and BMP, TGA and GIF's
// first frame with stb_image (which is built without its PNG and JPEG code).
//
// The size comes first: ReadImageHeader reads only the header, and Decode*
// refuses a picture beyond the limits (at most ImageLimits::kMaxSide pixels a
// side and kMaxPixels in all) or claiming more pixels than its bytes can hold,
// before any pixel is allocated, so no file can cost more memory or time than
// a picture of the limits. Damaged data is refused, never padded out.
//
// Pure functions, safe on worker threads; the texture is handed to the main
// thread with the reply.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "engine/Texture2D.h"

namespace Mirvel::Platform::Media {

enum class ImageDecodeStatus {
  Ok = 0,
  ReadFailed = 1,  // the file could not be read (missing, unreadable)
  NotAnImage = 2,  // the bytes are no image we can decode, or damaged
  TooLarge = 3,    // the header claims a picture beyond the limits
};

enum class ImageFormat { Unknown, Png, Jpeg, Bmp, Tga, Gif };

// What the content pipeline takes: 8192 a side fits a marker photo or a
// panorama, 32 Mi pixels (8192 x 4096, 128 MiB of RGBA) keeps a few decodes
// at once within a phone's memory.
struct ImageLimits {
  static constexpr int kMaxSide = 8192;
  static constexpr std::int64_t kMaxPixels = 32LL * 1024 * 1024;

  int maxSide = kMaxSide;
  std::int64_t maxPixels = kMaxPixels;

  bool Allow(std::int64_t width, std::int64_t height) const;
};

struct ImageHeader {
  ImageDecodeStatus status = ImageDecodeStatus::NotAnImage;  // Ok when the size below is known
  ImageFormat format = ImageFormat::Unknown;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::string error;  // why, when not Ok
};

struct DecodedImage {
  ImageDecodeStatus status = ImageDecodeStatus::NotAnImage;
  std::shared_ptr<Engine::Texture2D> texture;  // set only with Ok: readable, RGBA32, with mip chain
  std::string error;                            // why, when not Ok
};

// The format and the size the header claims; reads no pixel data and
// allocates nothing for it. Limits are not applied here.
ImageHeader ReadImageHeader(std::span<const std::uint8_t> bytes);

DecodedImage DecodeImageBytes(std::span<const std::uint8_t> bytes, const ImageLimits& limits = {});
DecodedImage DecodeImageFile(const std::filesystem::path& file, const ImageLimits& limits = {});

}  // namespace Mirvel::Platform::Media
