// ImageDecoder: turns an encoded image file (PNG, JPEG, BMP, TGA, GIF's first
// frame) into a texture, with stb_image. Pure functions, safe on worker
// threads; the texture is handed to the main thread with the reply.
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
  ReadFailed = 1,   // the file could not be read (missing, unreadable)
  NotAnImage = 2,   // the bytes are no image we can decode, or too large for a texture
};

struct DecodedImage {
  ImageDecodeStatus status = ImageDecodeStatus::NotAnImage;
  std::shared_ptr<Engine::Texture2D> texture;  // set only with Ok: readable, RGBA32, with mip chain
  std::string error;                            // why, when not Ok
};

DecodedImage DecodeImageBytes(std::span<const std::uint8_t> bytes);
DecodedImage DecodeImageFile(const std::filesystem::path& file);

}  // namespace Mirvel::Platform::Media
