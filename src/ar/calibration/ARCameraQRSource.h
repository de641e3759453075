// ARCameraQRSource: the AR camera as QR scanning sees it (IQRCameraSource on
// top of the AR framework's ARCameraManager): one tick per camera frame, the
// latest CPU image, and its asynchronous conversion. Images are held here,
// by id, until the capture gives them back with Dispose; whatever is still
// held when this component goes is disposed then.
//
// Row order: the framework's CPU image is top row first and its vertical
// mirror puts the bottom row first, which is exactly what mirrorY asks for,
// so the capture's flag is passed through unchanged.
// Owner: the AR camera's node on the rig. Thread rules: main thread only.
#pragma once

#include <cstdint>
#include <map>

#include "ar/calibration/IQRCameraSource.h"
#include "engine/Component.h"
#include "engine/WeakPtr.h"
#include "platform/ar/XRCpuImage.h"

namespace Mirvel::Platform::AR {
class ARCameraManager;
}

namespace Mirvel::ARCalibration {

class ARCameraQRSource : public Engine::Component, public IQRCameraSource {
 public:
  // Set by the rig template before the component wakes.
  Engine::WeakPtr<Platform::AR::ARCameraManager> cameraManager;

  Engine::Event<>& OnFrameReceived() override { return frameReceived_; }
  std::optional<QRCpuImage> TryAcquireLatestCpuImage() override;
  void ConvertAsync(const QRCpuImage& image, const QRConversionParams& params, ConversionDone done) override;
  void Dispose(const QRCpuImage& image) override;

  std::size_t HeldImageCount() const { return held_.size(); }

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  Engine::Event<> frameReceived_;
  Engine::EventToken frameToken_;
  std::map<std::uint64_t, Platform::AR::XRCpuImage> held_;
  std::uint64_t nextId_ = 1;
};

}  // namespace Mirvel::ARCalibration
