// ImageEncoder: a texture's pixels as a PNG or JPEG file (stb_image_write),
// for the thumbnail cache, thumbnail uploads and photos of the AR view.
// Reads what a GPU read-back sees, so unreadable textures encode too; rows
// are written top row first, as image files hold them.
//
// Pure functions; safe on any thread for a texture nobody changes meanwhile.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "engine/Texture2D.h"

namespace Mirvel::Platform::Media {

// RGBA PNG; nothing for a texture without pixels.
std::optional<std::string> EncodePng(const Engine::Texture2D& texture);
// RGB JPEG (alpha dropped); quality is clamped into 1..100.
std::optional<std::string> EncodeJpeg(const Engine::Texture2D& texture, int quality);
// The same from pixels given bottom row first (width x height of them).
std::optional<std::string> EncodePng(std::span<const Engine::Color32> pixels, int width, int height);

}  // namespace Mirvel::Platform::Media
