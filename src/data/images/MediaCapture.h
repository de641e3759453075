// MediaCapture: takes a still photo of the AR view. It draws what a camera
// sees (the camera image behind the placed objects, with the software
// renderer) at the camera's screen size, lays the watermark over it, and
// writes it as a JPEG of quality 50 into the persistent data folder, named
// from the local time "ddMMyyHHmmss", "_", a number from 0 to 999 and
// ".jpg". A file that exists is never replaced: a taken name is retried
// with another number. The owner (the capture view) gets the path and the
// photo, or the failure.
//
// A plain object owned by its caller. CapturePhoto returns at once; the
// encoding and the write run on a worker; the callback runs once, on the
// main thread, in a later frame (dropped when the world has gone).
// Thread rules: main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace Mirvel::Engine {
class Camera;
class Texture2D;
class World;
}  // namespace Mirvel::Engine

namespace Mirvel::Data {

enum class CaptureStatus { Success = 0, NoCamera = 1, EncodeFailed = 2, WriteFailed = 3 };

struct CapturedPhoto {
  CaptureStatus status = CaptureStatus::NoCamera;
  std::filesystem::path path;                  // set with Success
  std::shared_ptr<Engine::Texture2D> texture;  // the photo (also on a failed write)
  // The capture view treats this as the gamma-corrected photo; it is the same texture.
  std::shared_ptr<Engine::Texture2D> gammaCorrected;
  std::int64_t objectPixels = 0;  // pixels the scene's objects covered
  std::string error;              // why, when not Success
};

class MediaCapture {
 public:
  static constexpr int kJpegQuality = 50;
  static constexpr int kNameNumbers = 1000;  // the number in a name is below this

  // Laid over every photo, stretched to its size and blended by its alpha;
  // none: photos carry no watermark.
  std::shared_ptr<Engine::Texture2D> _watermarkTexture;
  bool isRecordingVideo = false;

  using Done = std::function<void(const CapturedPhoto&)>;
  // `cameraImage` is drawn behind the objects (opaque black without one).
  void CapturePhoto(const Engine::Camera& camera, const Engine::Texture2D* cameraImage, Done done);

  // The watermark stretched over `photo` and blended by its alpha.
  static void LayWatermark(Engine::Texture2D& photo, const Engine::Texture2D& watermark);

  // "ddMMyyHHmmss_N.jpg".
  static std::string PhotoFileName(int day, int month, int year, int hour, int minute, int second, int number);
  // Writes `bytes` to a new file named by `name(n)` in `folder` for the
  // first n of `numbers` whose file does not exist yet (never replacing
  // one); the path written, or empty. Blocking: for workers.
  static std::filesystem::path WriteNewFile(const std::filesystem::path& folder,
                                            const std::function<std::string(int)>& name, const std::string& bytes,
                                            const std::vector<int>& numbers, std::string& error);

 private:
  std::uint64_t captures_ = 0;
};

}  // namespace Mirvel::Data
