// QRCaptureBuffer: the last captured camera picture and the capture request
// flag, shared by the frame capture (main thread) and the QR decoding thread.
// Held by shared pointer, so the decoding thread keeps it alive even when
// the AR rig that captures into it is destroyed mid-scan.
//
// Ownership of the picture is a lease: TryLease is one atomic test-and-set,
// so at most one lease exists, and only its holder touches the picture. The
// capture may hold its lease across frames (while a conversion runs); no
// one ever waits for a lease.
// Thread rules: every member is safe from any thread; the picture only
// through a lease.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "ar/calibration/IQRCameraSource.h"

namespace Mirvel::ARCalibration {

class QRCaptureBuffer {
 public:
  struct Frame {
    std::vector<std::uint8_t> pixels;  // width x height x 4 bytes, rows as the conversion delivered them
    int width = 0;
    int height = 0;
    QRTextureFormat format = QRTextureFormat::RGBA32;
    bool bottomRowFirst = false;  // converted with a vertical mirror (texture layout)
  };

  // Move-only ownership of the picture; ends when destroyed or released.
  class Lease {
   public:
    Lease(Lease&& other) noexcept : buffer_(other.buffer_) { other.buffer_ = nullptr; }
    Lease& operator=(Lease&& other) noexcept;
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease() { Release(); }

    Frame& GetFrame() const { return buffer_->frame_; }
    // Harmless twice.
    void Release() noexcept;

   private:
    friend class QRCaptureBuffer;
    explicit Lease(QRCaptureBuffer* buffer) : buffer_(buffer) {}
    QRCaptureBuffer* buffer_;
  };

  QRCaptureBuffer() = default;
  QRCaptureBuffer(const QRCaptureBuffer&) = delete;
  QRCaptureBuffer& operator=(const QRCaptureBuffer&) = delete;

  // nullopt while someone else holds the lease. The holder must keep this
  // buffer alive until the lease ends.
  [[nodiscard]] std::optional<Lease> TryLease() noexcept;
  bool IsLeased() const noexcept { return leased_.load(); }

  // The picture is dropped now, or by the next lease if one is held (a
  // holder is never robbed), and a new capture is requested then.
  void DropPixels() noexcept;

  // The next camera frame is to be captured.
  void RequestCapture() noexcept { captureRequested_.store(true); }
  // Reads and clears the request.
  bool TakeCaptureRequest() noexcept { return captureRequested_.exchange(false); }
  bool IsCaptureRequested() const noexcept { return captureRequested_.load(); }

 private:
  std::atomic<bool> leased_{false};
  std::atomic<bool> dropPending_{false};
  std::atomic<bool> captureRequested_{false};
  Frame frame_;
};

}  // namespace Mirvel::ARCalibration
