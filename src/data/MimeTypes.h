// MimeTypes: the MIME type of a file from its extension, from a fixed table
// of the media, model and text types the app handles (images, videos, audio,
// glTF, JSON, text and a few common documents). The extension is matched
// without letter case and with or without its leading "."; anything not in
// the table is "application/octet-stream".
// Plain functions over a constant table; safe on any thread.
#pragma once

#include <string_view>

namespace Mirvel::Data {

inline constexpr std::string_view kUnknownMimeType = "application/octet-stream";

// "jpg" / ".JPG" -> "image/jpeg"; "" or an unknown extension -> kUnknownMimeType.
std::string_view MimeTypeForExtension(std::string_view extension);

// The MIME type for the extension of the file name at the end of `path`
// (after the last "/" or "\\"); a name without extension, or a hidden-file
// name such as ".profile", is kUnknownMimeType.
std::string_view MimeTypeForPath(std::string_view path);

}  // namespace Mirvel::Data
