#include "platform/media/ImageDecoder.h"

#include <climits>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace Mirvel::Platform::Media {

namespace {

DecodedImage Refuse(ImageDecodeStatus status, std::string why) {
  DecodedImage out;
  out.status = status;
  out.error = std::move(why);
  return out;
}

std::string StbReason() {
  const char* reason = stbi_failure_reason();
  return reason ? reason : "unknown reason";
}

}  // namespace

DecodedImage DecodeImageBytes(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return Refuse(ImageDecodeStatus::NotAnImage, "no bytes to decode");
  if (bytes.size() > static_cast<std::size_t>(INT_MAX))
    return Refuse(ImageDecodeStatus::NotAnImage, "the encoded image is larger than 2 GiB");
  const int length = static_cast<int>(bytes.size());

  // The header alone tells the size, so a small file that claims a huge
  // picture is refused before anything is allocated for it.
  int width = 0;
  int height = 0;
  int channels = 0;
  if (!stbi_info_from_memory(bytes.data(), length, &width, &height, &channels))
    return Refuse(ImageDecodeStatus::NotAnImage, "not an image we can decode (" + StbReason() + ")");
  if (!Engine::Texture2D::IsValidSize(width, height))
    return Refuse(ImageDecodeStatus::NotAnImage, "the image is " + std::to_string(width) + " x " +
                                                     std::to_string(height) + "; a texture side may be at most " +
                                                     std::to_string(Engine::Texture2D::kMaxSize));

  int loadedWidth = 0;
  int loadedHeight = 0;
  stbi_uc* pixels = stbi_load_from_memory(bytes.data(), length, &loadedWidth, &loadedHeight, &channels, 4);
  if (!pixels) return Refuse(ImageDecodeStatus::NotAnImage, "the image data is damaged (" + StbReason() + ")");
  if (loadedWidth != width || loadedHeight != height) {
    stbi_image_free(pixels);
    return Refuse(ImageDecodeStatus::NotAnImage, "the image header and its data disagree about its size");
  }

  // stb hands rows top first; textures keep the bottom row first.
  std::vector<Engine::Color32> rows(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    const stbi_uc* source = pixels + static_cast<std::size_t>(height - 1 - y) * static_cast<std::size_t>(width) * 4;
    Engine::Color32* target = rows.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    for (int x = 0; x < width; ++x, source += 4) target[x] = {source[0], source[1], source[2], source[3]};
  }
  stbi_image_free(pixels);

  auto texture = std::make_shared<Engine::Texture2D>(width, height, Engine::TextureFormat::RGBA32, true);
  texture->SetPixels32(rows);
  DecodedImage out;
  out.status = ImageDecodeStatus::Ok;
  out.texture = std::move(texture);
  return out;
}

DecodedImage DecodeImageFile(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec))
    return Refuse(ImageDecodeStatus::ReadFailed, "cannot read " + file.string() + ": no such file");
  std::ifstream in(file, std::ios::binary);
  if (!in) return Refuse(ImageDecodeStatus::ReadFailed, "cannot open " + file.string());
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return Refuse(ImageDecodeStatus::ReadFailed, "cannot read " + file.string());
  DecodedImage out = DecodeImageBytes(bytes);
  if (out.texture) out.texture->name = file.stem().string();
  if (!out.error.empty()) out.error = file.filename().string() + ": " + out.error;
  return out;
}

}  // namespace Mirvel::Platform::Media
