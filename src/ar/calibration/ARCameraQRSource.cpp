/*
 * Adapts the AR framework's camera to the interface that QR scanning uses. A camera frame event is
 * raised again as frameReceived_, after which a listener can acquire an image. The image itself
 * moves into held_ under a new id, and the caller gets only that id and the size. ConvertAsync and
 * Dispose look the image up by id, so a handle is of use only until its entry is erased.
 */
#include "ar/calibration/ARCameraQRSource.h"

#include <memory>

#include "engine/World.h"
#include "platform/ar/ARCameraManager.h"

namespace Mirvel::ARCalibration {

namespace {

Platform::AR::CpuImageFormat FormatOf(QRTextureFormat format) {
  switch (format) {
    case QRTextureFormat::BGRA32: return Platform::AR::CpuImageFormat::BGRA32;
    case QRTextureFormat::ARGB32: return Platform::AR::CpuImageFormat::ARGB32;
    case QRTextureFormat::RGBA32: break;
  }
  return Platform::AR::CpuImageFormat::RGBA32;
}

// Framework states other than Ready and Disposed all collapse into Failed.
QRConversionStatus StatusOf(Platform::AR::AsyncConversionStatus status) {
  switch (status) {
    case Platform::AR::AsyncConversionStatus::Ready: return QRConversionStatus::Ready;
    case Platform::AR::AsyncConversionStatus::Disposed: return QRConversionStatus::Disposed;
    default: return QRConversionStatus::Failed;
  }
}

}  // namespace

// The camera manager must be set by now: without one there is no subscription, and it is tried
// again only at the next enable. The callback holds a plain this, so the token has to be removed
// before the component goes.
void ARCameraQRSource::OnEnable() {
  if (Platform::AR::ARCameraManager* camera = cameraManager.Get())
    frameToken_ = camera->OnFrameReceived.Subscribe([this](const Platform::AR::ARCameraFrameEventArgs&) {
      frameReceived_.Raise();
    });
}

void ARCameraQRSource::OnDisable() { frameToken_.Remove(); }

void ARCameraQRSource::OnDestroy() {
  frameToken_.Remove();
  held_.clear();  // each image disposes itself
}

// The result is empty both without a camera manager and when the framework yields no image;
// neither case uses up an id.
std::optional<QRCpuImage> ARCameraQRSource::TryAcquireLatestCpuImage() {
  Platform::AR::ARCameraManager* camera = cameraManager.Get();
  if (!camera) return std::nullopt;
  Platform::AR::XRCpuImage image;
  if (!camera->TryAcquireLatestCpuImage(image)) return std::nullopt;
  // The size is read before the image is moved away on the next line. Ids count up from 1 and are
  // not reused: after image 1 is disposed the next one is 2, so an old handle cannot reach a newer
  // image.
  const QRCpuImage handle{nextId_++, image.Width(), image.Height()};
  held_.emplace(handle.id, std::move(image));
  return handle;
}

void ARCameraQRSource::ConvertAsync(const QRCpuImage& image, const QRConversionParams& params, ConversionDone done) {
  const auto it = held_.find(image.id);
  if (it == held_.end() || !it->second.Valid()) {
    // The contract wants a later frame, never inside the call.
    (void)GetWorld().GetScheduler().NextFrame([done = std::move(done)] {
      QRConversion conversion;
      conversion.status = QRConversionStatus::Disposed;
      done(conversion);
    });
    return;
  }
  Platform::AR::ConversionParams converted;
  converted.inputRect = {params.inputX, params.inputY, params.inputWidth, params.inputHeight};
  converted.outputDimensions = {params.outputWidth, params.outputHeight};
  converted.outputFormat = FormatOf(params.outputFormat);
  converted.transformation =
      params.mirrorY ? Platform::AR::ImageTransformation::MirrorY : Platform::AR::ImageTransformation::None;
  // No owner flag: `done` must run even when this source is gone by then.
  it->second.ConvertAsync(converted, [self = Weak<ARCameraQRSource>(), format = params.outputFormat,
                                      done = std::move(done)](Platform::AR::AsyncConversionStatus status,
                                                              const Platform::AR::ConversionParams&,
                                                              std::span<const std::uint8_t> bytes) {
    QRConversion conversion;
    // If this source is gone, even a conversion that finished well is reported as Disposed, and
    // its bytes are not passed on.
    conversion.status = self.Get() ? StatusOf(status) : QRConversionStatus::Disposed;
    conversion.format = format;
    if (conversion.status == QRConversionStatus::Ready) conversion.bytes = bytes;
    done(conversion);
  });
}

// An unknown or already erased id has no effect, so disposing twice does no harm.
void ARCameraQRSource::Dispose(const QRCpuImage& image) { held_.erase(image.id); }

}  // namespace Mirvel::ARCalibration
