#include "ar/calibration/QRCaptureBuffer.h"

namespace Mirvel::ARCalibration {

QRCaptureBuffer::Lease& QRCaptureBuffer::Lease::operator=(Lease&& other) noexcept {
  if (this != &other) {
    Release();
    buffer_ = other.buffer_;
    other.buffer_ = nullptr;
  }
  return *this;
}

void QRCaptureBuffer::Lease::Release() noexcept {
  if (!buffer_) return;
  buffer_->leased_.store(false);
  buffer_ = nullptr;
}

std::optional<QRCaptureBuffer::Lease> QRCaptureBuffer::TryLease() noexcept {
  if (leased_.exchange(true)) return std::nullopt;
  // A drop asked for while another held the lease is honoured here, before
  // anyone reads the stale picture.
  if (dropPending_.exchange(false)) {
    frame_ = Frame{};
    captureRequested_.store(true);
  }
  return Lease(this);
}

void QRCaptureBuffer::DropPixels() noexcept {
  dropPending_.store(true);
  // Taking the lease performs the drop; a held lease leaves it to the next one.
  const std::optional<Lease> lease = TryLease();
  captureRequested_.store(true);
}

}  // namespace Mirvel::ARCalibration
