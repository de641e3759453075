// QRFrameCaptureManager: on request, grabs the AR camera's latest image and
// converts it (asynchronously, in the AR framework) into the shared capture
// buffer the QR decoding thread reads. Lives on the AR rig; QRCodeReader
// enables it while scanning and disables it when scanning stops.
//
// One capture per request: the decoding thread asks after each attempt, a
// screen-size change asks (and drops the stale picture), and a capture that
// got no image or whose conversion failed asks again (no image: after
// kWatchdogSeconds). A request that finds the buffer leased by the decoder
// is dropped; the decoder asks again after its attempt. Every image acquired
// is disposed on every path.
// Owner: the AR rig. Thread rules: main thread only; Buffer() is the one
// thing handed to the decoding thread.
#pragma once

#include <memory>
#include <optional>

#include "ar/calibration/IQRCameraSource.h"
#include "ar/calibration/QRCaptureBuffer.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Scheduler.h"
#include "engine/WeakPtr.h"

namespace Mirvel::ARCalibration {

class QRFrameCaptureManager : public Engine::Component {
 public:
  static constexpr double kWatchdogSeconds = 1.0;

  // The rig's AR camera; set in the scene before this component becomes
  // active (read when it does). None: nothing is captured.
  Engine::WeakPtr<IQRCameraSource> cameraManager;
  // Capture at half the width and height (slower devices).
  bool useScaling = false;
  // Size of the picture asked for last (the screen size after a resize).
  int pixelBufferWidth = 0;
  int pixelBufferHeight = 0;

  const std::shared_ptr<QRCaptureBuffer>& Buffer() const { return buffer_; }
  // The next camera frame is captured.
  void RequestCapture() { buffer_->RequestCapture(); }
  bool ShouldCaptureOnNextFrame() const { return buffer_->IsCaptureRequested(); }

 protected:
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  void Resize();
  void OnCameraFrame();
  void OnConverted(const QRConversion& conversion);
  void ReleaseAndRequest();

  // Declared before the lease that points into it.
  std::shared_ptr<QRCaptureBuffer> buffer_ = std::make_shared<QRCaptureBuffer>();
  // Held from the start of a capture until its conversion ends.
  std::optional<QRCaptureBuffer::Lease> captureLease_;
  Engine::EventToken frameToken_;
  Engine::ScheduleHandle watchdog_;
};

}  // namespace Mirvel::ARCalibration
