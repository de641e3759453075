// QRCodeReader: looks for QR codes in the AR camera image while a station
// waits for its code. StartScanning enables the rig's QRFrameCaptureManager
// and, kThreadStartDelaySeconds later, a decoding thread that decodes the
// captured picture about three times a second and publishes the text of a
// newly found code in LastResult(); the main thread reads and clears it each
// frame (with isScanning).
//
// Guarantees: at most one decoding thread exists, and it is never detached:
// a restart joins a finished (or stale) thread before starting the next, and
// destruction stops and joins it. A code is published only while scanning
// and not stopping, and only when it differs from LastResult(), so the same
// code held in view is published once until LastResult() is cleared. A
// decoder failure counts as an attempt that found nothing. Each code is
// published once per scan while it stays the last one found, also after the
// main thread took it from LastResult() and turned it down (a code of no
// station, held in view, is not offered again three times a second).
// Example: StartScanning(); each frame, when LastResult() is not empty and
// isScanning, take the code, then isScanning = false and SetLastResult("").
// In a world that settles its workers each frame (a simulation on virtual
// time), the attempts are paced by the virtual clock instead: every
// kAttemptPause of virtual time one attempt runs on the worker pool, and its
// code is published in the next frame, so the same run finds the same code
// at the same virtual time on any machine.
// Owner: the single instance of the world. Thread rules: every method on the
// main thread; isScanning, isDecodingQR and LastResult() are shared with the
// decoding thread (atomic or locked), so any thread may read them.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "ar/calibration/QRCaptureBuffer.h"
#include "ar/calibration/QRFrameCaptureManager.h"
#include "engine/Scheduler.h"
#include "engine/WeakPtr.h"
#include "frame/Singleton.h"
#include "platform/qr/QrCodeDecoder.h"

namespace Mirvel::ARCalibration {

class QRCodeReader : public Helpers::Singleton<QRCodeReader> {
 public:
  static constexpr double kThreadStartDelaySeconds = 1.0;
  // Real time on the decoding thread.
  static constexpr std::chrono::milliseconds kAttemptPause{330};
  static constexpr std::chrono::milliseconds kEmptyBufferPoll{250};
  static constexpr std::chrono::milliseconds kLeasedBufferPoll{25};

  // Called on the decoding thread; must not touch the world.
  using Decoder = std::function<std::optional<std::string>(std::span<const std::uint8_t> pixels, int width, int height,
                                                           Platform::Qr::QrPixelLayout layout,
                                                           const Platform::Qr::QrDecodeOptions& options)>;

  QRCodeReader();
  ~QRCodeReader() override;

  // The rig's capture component, set by the rig; none: the first one in the
  // loaded scenes (also an inactive one).
  Engine::WeakPtr<QRFrameCaptureManager> frameCaptureManager;
  // The app runs in the editor: inverted codes are never searched there.
  bool runsInEditor = false;
  // zxing-cpp by default. A new decoding thread takes the one set then.
  Decoder decoder;

  // Scanning is on; a found code is published only while it is set. The
  // main thread may clear it to stop publication while the thread runs on.
  std::atomic<bool> isScanning{false};
  // The decoding thread is decoding a picture now.
  std::atomic<bool> isDecodingQR{false};

  // The text of the last published code; "" when none.
  std::string LastResult() const;
  void SetLastResult(std::string text);

  // Nothing while scanning. Reads useInvertedQRCodes from the active project
  // configuration now.
  void StartScanning();
  // Nothing while not scanning. Asks the decoding thread to end (it wakes at
  // once and ends after the attempt in progress) and disables the capture.
  void StopScanning();
  // Delivery from a decoder of the platform itself (none on this platform).
  void iOSDetectedQRCallback(const std::string& payload);

  // Codes published since this reader was made.
  std::uint64_t ResultsPublished() const { return published_.load(); }
  // Decoding loops running in this process now (for tests and diagnostics).
  static int RunningDecodingLoops();

 protected:
  void OnDestroyed() override;
  void OnQuit() override;

 private:
  QRFrameCaptureManager* FrameCapture() const;
  void StartDecodingThread();
  void StartPacedAttempts(std::shared_ptr<QRCaptureBuffer> buffer);
  void PacedAttempt(const std::shared_ptr<QRCaptureBuffer>& buffer);
  void StopAndJoinThread();
  void DecodingLoop(std::shared_ptr<QRCaptureBuffer> buffer, Decoder decode);
  // Under the state lock: when quitting was asked, marks the loop ended and
  // clears LastResult() with that decision.
  bool LoopEndsLocked();
  // False when the loop is to end.
  bool SleepUnlessQuit(std::chrono::milliseconds pause);
  void Publish(std::string text);

  std::thread qrThread_;
  // The buffer the thread serves (main thread only).
  std::shared_ptr<QRCaptureBuffer> threadBuffer_;
  Engine::ScheduleHandle pendingThreadStart_;
  // Paced attempts (main thread only).
  Engine::ScheduleHandle pacedAttempts_;
  bool pacedAttemptInFlight_ = false;
  std::atomic<bool> tryInverted_{false};
  std::atomic<std::uint64_t> published_{0};

  // Guards the fields below; the thread's end decision and a restart's
  // keep-or-replace decision are taken under it.
  mutable std::mutex stateMutex_;
  std::condition_variable wake_;
  bool shouldQuitThread_ = false;
  bool loopEnded_ = false;
  std::string lastResult_;
  // The last code published in this scan ("" at its start).
  std::string lastPublished_;
};

}  // namespace Mirvel::ARCalibration
