// IQRCameraSource: what QR scanning needs of the AR camera: a tick per camera
// frame, the latest camera image on the CPU, and an asynchronous conversion
// of that image into a 32-bit pixel buffer. The AR framework implements it
// on the rig's AR camera (usually as a component, so the capture holds it by
// weak handle); tests implement it with scripted pictures.
//
// Contract: an image handed out by TryAcquireLatestCpuImage belongs to the
// caller until it passes it to Dispose, exactly once. ConvertAsync calls
// `done` exactly once, on the main thread, in the same or a later frame,
// also when the source goes away first (then with Disposed); the bytes are
// valid only during that call. `done` may call Dispose.
// Thread rules: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "engine/Event.h"

namespace Mirvel::ARCalibration {

enum class QRTextureFormat { RGBA32 = 0, BGRA32 = 1, ARGB32 = 2 };

enum class QRConversionStatus { Ready = 0, Failed = 1, Disposed = 2 };

// "Ready", "Failed", "Disposed" (log texts).
std::string QRConversionStatusName(QRConversionStatus status);

// An acquired camera image, named by the source's id.
struct QRCpuImage {
  std::uint64_t id = 0;
  int width = 0;
  int height = 0;
};

struct QRConversionParams {
  // The part of the image to convert, in its pixels.
  int inputX = 0;
  int inputY = 0;
  int inputWidth = 0;
  int inputHeight = 0;
  int outputWidth = 0;
  int outputHeight = 0;
  QRTextureFormat outputFormat = QRTextureFormat::RGBA32;
  // Rows bottom up in the output (texture layout).
  bool mirrorY = false;
};

struct QRConversion {
  QRConversionStatus status = QRConversionStatus::Failed;
  QRTextureFormat format = QRTextureFormat::RGBA32;
  // With Ready: outputWidth x outputHeight x 4 bytes; else empty.
  std::span<const std::uint8_t> bytes;
};

class IQRCameraSource {
 public:
  using ConversionDone = std::function<void(const QRConversion&)>;

  virtual ~IQRCameraSource() = default;

  // Raised once per camera frame.
  virtual Engine::Event<>& OnFrameReceived() = 0;
  // The newest camera image, or nullopt when the camera has none yet.
  virtual std::optional<QRCpuImage> TryAcquireLatestCpuImage() = 0;
  virtual void ConvertAsync(const QRCpuImage& image, const QRConversionParams& params, ConversionDone done) = 0;
  virtual void Dispose(const QRCpuImage& image) = 0;
};

}  // namespace Mirvel::ARCalibration
