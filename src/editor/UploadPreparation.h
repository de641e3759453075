// UploadPreparation: readies a picked file for a media upload. Images larger
// than 2048 pixels a side, and images that are no JPEG, are loaded scaled to
// at most 2048 on the longer side and written to a temporary file: PNG when
// the picked picture has an alpha channel, JPEG otherwise. Videos must be
// MP4. The temporary name is made by the caller (it needs the clock and a
// random number), so this runs on a worker.
//
// Pure function over files; safe on any thread.
#pragma once

#include <filesystem>
#include <string>

namespace Mirvel::Editor {

enum class UploadMediaType { Image, Video, Audio, Other };

struct PreparedUpload {
  enum class Status { Ready, ImageNotLoaded, VideoNotMp4 };
  Status status = Status::Ready;
  std::string file;          // what to upload (the picked file, or the temporary one)
  bool isTemporary = false;  // `file` was made here and is to be deleted after the upload
};

inline constexpr int kMaxUploadImageSide = 2048;

// By the extension's MIME type.
UploadMediaType MediaTypeOf(const std::string& path);
// `temporaryStem` is the temporary file's path without its extension
// ("png" or "jpg" is appended).
PreparedUpload PrepareUpload(const std::string& path, const std::filesystem::path& temporaryStem);
// "ddMMyyHHmmss_N" from the local time's parts and a number 0..999.
std::string TemporaryUploadStem(int year, int month, int day, int hour, int minute, int second, int number);

}  // namespace Mirvel::Editor
