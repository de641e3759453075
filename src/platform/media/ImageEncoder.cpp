/*
 * Both encoders take the same steps: check that the pixel count matches the size, repack the
 * pixels into unpadded bytes, and let stb_image_write pass the encoded data to a callback that
 * collects it in a string. A failed check or a failed write gives nullopt instead of a partial
 * file.
 */
#include "platform/media/ImageEncoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <stb_image_write.h>

namespace Mirvel::Platform::Media {
namespace {

// stb_image_write may call this several times for one image, so each piece is appended; context is
// the encoder's output string.
void Append(void* context, void* data, int size) {
  auto* out = static_cast<std::string*>(context);
  out->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

// FileRows indexes by width and height without checks of its own, so the span must hold exactly
// that many pixels.
bool Fits(std::span<const Engine::Color32> pixels, int width, int height) {
  return Engine::Texture2D::IsValidSize(width, height) &&
         pixels.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

// Top row first, `channels` bytes a pixel.
std::vector<std::uint8_t> FileRows(std::span<const Engine::Color32> pixels, int width, int height, int channels) {
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                                 static_cast<std::size_t>(channels));
  std::size_t o = 0;
  // Pixels are stored bottom row first, so the walk starts at the last row: with width 2 and
  // height 3, pixels 4 and 5 are written first.
  for (int y = height - 1; y >= 0; --y) {
    const Engine::Color32* row = pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    for (int x = 0; x < width; ++x) {
      rows[o++] = row[x].r;
      rows[o++] = row[x].g;
      rows[o++] = row[x].b;
      if (channels == 4) rows[o++] = row[x].a;
    }
  }
  return rows;
}

}  // namespace

std::optional<std::string> EncodePng(std::span<const Engine::Color32> pixels, int width, int height) {
  if (!Fits(pixels, width, height)) return std::nullopt;
  const std::vector<std::uint8_t> rows = FileRows(pixels, width, height, 4);
  std::string out;
  if (!stbi_write_png_to_func(Append, &out, width, height, 4, rows.data(), width * 4)) return std::nullopt;
  return out;
}

std::optional<std::string> EncodePng(const Engine::Texture2D& texture) {
  return EncodePng(texture.GpuPixels(), texture.Width(), texture.Height());
}

std::optional<std::string> EncodeJpeg(const Engine::Texture2D& texture, int quality) {
  const auto& pixels = texture.GpuPixels();
  if (!Fits(pixels, texture.Width(), texture.Height())) return std::nullopt;
  const std::vector<std::uint8_t> rows = FileRows(pixels, texture.Width(), texture.Height(), 3);
  std::string out;
  if (!stbi_write_jpg_to_func(Append, &out, texture.Width(), texture.Height(), 3, rows.data(),
                              std::clamp(quality, 1, 100)))
    return std::nullopt;
  return out;
}

}  // namespace Mirvel::Platform::Media
