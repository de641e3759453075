/*
 * Decides whether a picked file can be uploaded as it is, must be converted first, or is refused.
 * The extension alone picks the media type, and only images have their content read. An image
 * passes through a header check, then a decode, a scaled copy, an encode and a write, and a
 * failure at any of these steps ends with ImageNotLoaded and the picked path still in the result.
 * The caller deletes the file only when isTemporary is set, which happens last, after a successful
 * write.
 */
#include "editor/UploadPreparation.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "data/MimeTypes.h"
#include "engine/Texture2D.h"
#include "platform/media/ImageDecoder.h"
#include "platform/media/ImageEncoder.h"

namespace Mirvel::Editor {

namespace {

// What the engine's JPEG encoder uses by default.
constexpr int kJpegQuality = 75;

std::string LowerExtension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// A file that can't be opened gives an empty vector, which is then left to the header check.
std::vector<std::uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A PNG's colour type (IHDR byte 25): 4 grey with alpha, 6 RGBA.
bool HasAlphaChannel(const std::vector<std::uint8_t>& bytes, Platform::Media::ImageFormat format) {
  // Reading index 25 needs at least 26 bytes. Formats other than PNG count as having no alpha and
  // so end up as JPEG.
  if (format != Platform::Media::ImageFormat::Png || bytes.size() < 26) return false;
  return bytes[25] == 4 || bytes[25] == 6;
}

bool WriteAll(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

UploadMediaType MediaTypeOf(const std::string& path) {
  const std::string_view mime = Data::MimeTypeForPath(path);
  if (mime.starts_with("image/")) return UploadMediaType::Image;
  if (mime.starts_with("video/")) return UploadMediaType::Video;
  if (mime.starts_with("audio/")) return UploadMediaType::Audio;
  return UploadMediaType::Other;
}

PreparedUpload PrepareUpload(const std::string& path, const std::filesystem::path& temporaryStem) {
  PreparedUpload prepared;
  prepared.file = path;
  const std::string ext = LowerExtension(path);
  const UploadMediaType type = MediaTypeOf(path);
  if (type == UploadMediaType::Video) {
    if (ext != ".mp4") prepared.status = PreparedUpload::Status::VideoNotMp4;
    return prepared;
  }
  if (type != UploadMediaType::Image) return prepared;
  const std::vector<std::uint8_t> bytes = ReadAll(path);
  // The header alone settles small JPEGs, which saves decoding their pixels, yet one with an
  // unreadable header is still refused.
  const Platform::Media::ImageHeader header = Platform::Media::ReadImageHeader(bytes);
  if (header.status != Platform::Media::ImageDecodeStatus::Ok) {
    prepared.status = PreparedUpload::Status::ImageNotLoaded;
    return prepared;
  }
  const bool large = header.width > kMaxUploadImageSide || header.height > kMaxUploadImageSide;
  if (!large && (ext == ".jpg" || ext == ".jpeg")) return prepared;
  const Platform::Media::DecodedImage decoded = Platform::Media::DecodeImageBytes(bytes);
  if (decoded.status != Platform::Media::ImageDecodeStatus::Ok || !decoded.texture) {
    prepared.status = PreparedUpload::Status::ImageNotLoaded;
    return prepared;
  }
  const Engine::Texture2D& picture = *decoded.texture;
  const int longer = std::max(picture.Width(), picture.Height());
  // For 4096 x 3000 the scale is 0.5 and the result 2048 x 1500. Smaller pictures keep scale 1.0,
  // so a small PNG is encoded again at its own size.
  const double scale = longer > kMaxUploadImageSide ? static_cast<double>(kMaxUploadImageSide) / longer : 1.0;
  // Adding 0.5 rounds to the nearest pixel, and the lower bound of 1 keeps very thin pictures
  // alive: 5000 x 1 would otherwise get height 0.
  const int width = std::max(1, static_cast<int>(picture.Width() * scale + 0.5));
  const int height = std::max(1, static_cast<int>(picture.Height() * scale + 0.5));
  Engine::Texture2D scaled(width, height, picture.GpuScaledCopy(width, height, Engine::FilterMode::Bilinear));
  const bool alpha = HasAlphaChannel(bytes, header.format);
  const std::optional<std::string> encoded =
      alpha ? Platform::Media::EncodePng(scaled) : Platform::Media::EncodeJpeg(scaled, kJpegQuality);
  std::filesystem::path target = temporaryStem;
  target += alpha ? ".png" : ".jpg";
  if (!encoded || !WriteAll(target, *encoded)) {
    std::error_code ignored;
    // Drops a partly written file; the error code overload keeps a missing file from throwing.
    std::filesystem::remove(target, ignored);
    prepared.status = PreparedUpload::Status::ImageNotLoaded;
    return prepared;
  }
  prepared.file = target.string();
  prepared.isTemporary = true;
  return prepared;
}

// Day 7, month 3, year 2031 at 9:05:02 with number 42 gives "070331090502_42"; the number is not
// padded.
std::string TemporaryUploadStem(int year, int month, int day, int hour, int minute, int second, int number) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d%02d%02d%02d%02d%02d_%d", day, month, year % 100, hour, minute, second,
                number);
  return text;
}

}  // namespace Mirvel::Editor
