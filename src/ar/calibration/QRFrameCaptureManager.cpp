/*
 * Fills the shared QRCaptureBuffer from the AR camera, one picture per request. OnCameraFrame
 * takes the request and the lease, acquires an image and starts an asynchronous conversion; the
 * lease stays in captureLease_ until the conversion callback has copied the pixels or failed. A
 * watchdog covers the stretch in which no image has been acquired yet. Resize drops the picture
 * whenever the screen dimensions change.
 */
#include "ar/calibration/QRFrameCaptureManager.h"

#include <algorithm>

#include "engine/Log.h"
#include "engine/Screen.h"
#include "engine/World.h"
#include "ui/DetectDeviceOrientationChange.h"

namespace Mirvel::ARCalibration {

std::string QRConversionStatusName(QRConversionStatus status) {
  switch (status) {
    case QRConversionStatus::Ready: return "Ready";
    case QRConversionStatus::Failed: return "Failed";
    case QRConversionStatus::Disposed: return "Disposed";
  }
  return std::to_string(static_cast<int>(status));
}

void QRFrameCaptureManager::Start() {
  if (auto* orientation = UI::DetectDeviceOrientationChange::Instance())
    Listen(orientation->OnDimensionsChanged, [this] { Resize(); });
  Resize();
}

void QRFrameCaptureManager::OnEnable() {
  IQRCameraSource* camera = cameraManager.Get();
  if (!camera) return;
  frameToken_ = camera->OnFrameReceived().Subscribe([this] { OnCameraFrame(); });
  // The request makes the first camera frame after enabling a capture, without waiting for the
  // decoder to ask.
  RequestCapture();
}

// Only stops new captures; a conversion under way still delivers its picture and frees the lease.
void QRFrameCaptureManager::OnDisable() { frameToken_.Remove(); }

void QRFrameCaptureManager::OnDestroy() {
  GetWorld().GetScheduler().Abort(watchdog_);
  captureLease_.reset();
}

void QRFrameCaptureManager::Resize() {
  const Engine::Screen& screen = Engine::Screen::Of(GetWorld());
  pixelBufferWidth = useScaling ? screen.Width() / 2 : screen.Width();
  pixelBufferHeight = useScaling ? screen.Height() / 2 : screen.Height();
  // A picture of the old orientation is of no use; the drop also asks for a capture.
  buffer_->DropPixels();
}

// Ends a capture that brought no picture. Were the lease kept, the next OnCameraFrame would take
// the request, find the buffer leased and give up.
void QRFrameCaptureManager::ReleaseAndRequest() {
  captureLease_.reset();
  RequestCapture();
}

void QRFrameCaptureManager::OnCameraFrame() {
  if (!buffer_->TakeCaptureRequest()) return;
  std::optional<QRCaptureBuffer::Lease> lease = buffer_->TryLease();
  // Leased by the decoder (or by our own conversion still running): the
  // decoder asks again after its attempt.
  if (!lease) return;
  captureLease_ = std::move(lease);

  Engine::Scheduler& scheduler = GetWorld().GetScheduler();
  scheduler.Abort(watchdog_);
  watchdog_ = scheduler.After(kWatchdogSeconds, [this] { ReleaseAndRequest(); }, Anchor().Flag());

  IQRCameraSource* camera = cameraManager.Get();
  const std::optional<QRCpuImage> image = camera ? camera->TryAcquireLatestCpuImage() : std::nullopt;
  // No image yet: the watchdog retries.
  if (!image) return;
  // From here the conversion callback ends the lease. A watchdog left running would free it under
  // a conversion that takes longer than kWatchdogSeconds.
  scheduler.Abort(watchdog_);

  QRConversionParams params;
  params.inputWidth = image->width;
  params.inputHeight = image->height;
  // Halving rounds down: 1920 x 1440 becomes 960 x 720, and a width of 1081 becomes 540.
  params.outputWidth = useScaling ? image->width >> 1 : image->width;
  params.outputHeight = useScaling ? image->height >> 1 : image->height;
  params.outputFormat = QRTextureFormat::RGBA32;
  params.mirrorY = true;
  pixelBufferWidth = params.outputWidth;
  pixelBufferHeight = params.outputHeight;

  // The callback holds only weak pointers, since the component or the camera may be gone when the
  // conversion ends. It carries the output size itself because pixelBufferWidth and
  // pixelBufferHeight may have been changed by a Resize meanwhile.
  camera->ConvertAsync(*image, params,
                       [self = Weak<QRFrameCaptureManager>(), source = cameraManager, image = *image,
                        width = params.outputWidth, height = params.outputHeight,
                        mirrored = params.mirrorY](const QRConversion& conversion) {
                         if (QRFrameCaptureManager* me = self.Get()) {
                           if (conversion.status == QRConversionStatus::Ready && me->captureLease_) {
                             QRCaptureBuffer::Frame& frame = me->captureLease_->GetFrame();
                             // Same size as last time: reuse the array.
                             if (frame.pixels.size() == conversion.bytes.size())
                               std::copy(conversion.bytes.begin(), conversion.bytes.end(), frame.pixels.begin());
                             else
                               frame.pixels.assign(conversion.bytes.begin(), conversion.bytes.end());
                             frame.width = width;
                             frame.height = height;
                             frame.format = conversion.format;
                             frame.bottomRowFirst = mirrored;
                             // Hands the picture to the decoder, which can lease it only now. No
                             // new capture is requested here; the decoder does that after its
                             // attempt.
                             me->captureLease_.reset();
                           } else {
                             Engine::Log::Warning("ConvertAsync image request failed with status " +
                                                  QRConversionStatusName(conversion.status));
                             me->ReleaseAndRequest();
                           }
                         }
                         // Outside the check for the component, so the image is given back even
                         // when the component no longer exists.
                         if (IQRCameraSource* owner = source.Get()) owner->Dispose(image);
                       });
}

}  // namespace Mirvel::ARCalibration
