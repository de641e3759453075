/*
 * Maps a file name or extension to a MIME type by a linear search through a constant table. The
 * path function isolates the extension and hands it to the extension function, which ignores case
 * and falls back to the unknown type. Results are views of string literals, so they stay valid for
 * the whole run.
 */
#include "data/MimeTypes.h"

#include <array>
#include <cstddef>
#include <utility>

namespace Mirvel::Data {
namespace {

using Row = std::pair<std::string_view, std::string_view>;

// Values as registered with IANA where a registration exists; the rest are
// the names the common tables (browsers, web servers) agree on.
constexpr std::array kTable = {
    // images
    Row{"jpg", "image/jpeg"}, Row{"jpeg", "image/jpeg"}, Row{"png", "image/png"}, Row{"gif", "image/gif"},
    Row{"bmp", "image/bmp"}, Row{"webp", "image/webp"}, Row{"tif", "image/tiff"}, Row{"tiff", "image/tiff"},
    Row{"svg", "image/svg+xml"}, Row{"heic", "image/heic"}, Row{"tga", "image/x-tga"}, Row{"exr", "image/x-exr"},
    // videos
    Row{"mp4", "video/mp4"}, Row{"mov", "video/quicktime"}, Row{"m4v", "video/x-m4v"}, Row{"webm", "video/webm"},
    Row{"vp8", "video/vp8"}, Row{"avi", "video/x-msvideo"}, Row{"mkv", "video/x-matroska"},
    Row{"mpg", "video/mpeg"}, Row{"mpeg", "video/mpeg"}, Row{"3gp", "video/3gpp"}, Row{"ogv", "video/ogg"},
    // audio
    Row{"mp3", "audio/mpeg"}, Row{"ogg", "audio/ogg"}, Row{"oga", "audio/ogg"}, Row{"opus", "audio/opus"},
    Row{"m4a", "audio/mp4"}, Row{"aac", "audio/aac"}, Row{"wav", "audio/wav"}, Row{"flac", "audio/flac"},
    Row{"aif", "audio/aiff"}, Row{"aiff", "audio/aiff"}, Row{"mid", "audio/midi"}, Row{"midi", "audio/midi"},
    // 3D models
    Row{"glb", "model/gltf-binary"}, Row{"gltf", "model/gltf+json"}, Row{"obj", "model/obj"},
    Row{"stl", "model/stl"}, Row{"usdz", "model/vnd.usdz+zip"},
    // text and documents
    Row{"json", "application/json"}, Row{"txt", "text/plain"}, Row{"csv", "text/csv"}, Row{"xml", "application/xml"},
    Row{"html", "text/html"}, Row{"htm", "text/html"}, Row{"md", "text/markdown"}, Row{"pdf", "application/pdf"},
    Row{"zip", "application/zip"},
};

// Folds only ASCII A to Z, whatever the locale; other bytes pass through unchanged.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only the first argument is folded, so `lower` must already be lower case: a table key with a
// capital would never match. The size test keeps the index inside both views.
bool EqualsLower(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (Lower(text[i]) != lower[i]) return false;
  return true;
}

}  // namespace

std::string_view MimeTypeForExtension(std::string_view extension) {
  // Drops one dot at most: ".JPG" finds "jpg", while "..jpg" becomes ".jpg" and matches no row.
  if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
  if (extension.empty()) return kUnknownMimeType;
  for (const Row& row : kTable)
    if (EqualsLower(extension, row.first)) return row.second;
  return kUnknownMimeType;
}

std::string_view MimeTypeForPath(std::string_view path) {
  // The folder part goes first because the hidden-file test below needs the dot's position within
  // the name: "a/.png" gives ".png" with its dot at 0, hence the unknown type.
  const std::size_t slash = path.find_last_of("/\\");
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0) return kUnknownMimeType;
  // "Photo.JPG" has its dot at 5 and passes "JPG"; "photo." passes an empty view, which comes back
  // as the unknown type.
  return MimeTypeForExtension(name.substr(dot + 1));
}

}  // namespace Mirvel::Data
