// IMediaPicker: the device's pickers for a file to upload: the gallery's
// media picker (images, videos, audio) and the file picker (by MIME types).
// Implemented by the device layer of the assembled app (DeviceMediaPicker,
// set on the content screen by BuildContentScreen); tests set their own.
// Without one, nothing can be picked and an upload ends at once.
//
// Each pick answers exactly once, on the main thread: the picked file's
// path, or none when the user cancelled. Thread rules: main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Mirvel::Editor {

class IMediaPicker {
 public:
  using Picked = std::function<void(std::optional<std::string> path)>;
  virtual ~IMediaPicker() = default;
  // A picker is open (a second one is refused).
  virtual bool IsBusy() const = 0;
  virtual void PickFromGallery(Picked done) = 0;
  virtual void PickFromFiles(const std::vector<std::string>& mimeTypes, Picked done) = 0;
};

}  // namespace Mirvel::Editor
