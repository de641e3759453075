/*
 * Runs QR decoding over the pictures that the capture component puts into a shared
 * QRCaptureBuffer. StartScanning turns the capture on and schedules StartDecodingThread, which
 * keeps a thread still looping, replaces it, or sets up paced attempts in a world that settles its
 * workers. Both ways lease the picture, decode it, free the lease, ask for the next picture and
 * hand a found text to Publish, which filters repeats. Ending a loop goes through
 * shouldQuitThread_ and loopEnded_, both under stateMutex_, so that a stop and a quick restart
 * agree on whether the old loop lives on.
 */
#include "ar/calibration/QRCodeReader.h"

#include "engine/Log.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/Logger.h"

namespace Mirvel::ARCalibration {

namespace {

std::atomic<int> runningLoops{0};

Platform::Qr::QrPixelLayout LayoutOf(QRTextureFormat format) {
  switch (format) {
    case QRTextureFormat::RGBA32: return Platform::Qr::QrPixelLayout::RGBA;
    case QRTextureFormat::BGRA32: return Platform::Qr::QrPixelLayout::BGRA;
    default: return Platform::Qr::QrPixelLayout::ARGB;
  }
}

void LogTracking(std::string_view text) { General::Logger::LogToUI(General::Logger::LogType::ARTracking, text); }

}  // namespace

QRCodeReader::QRCodeReader()
    : decoder([](std::span<const std::uint8_t> pixels, int width, int height, Platform::Qr::QrPixelLayout layout,
                 const Platform::Qr::QrDecodeOptions& options) {
        return Platform::Qr::DecodeQrCode(pixels, width, height, layout, options);
      }) {}

QRCodeReader::~QRCodeReader() { StopAndJoinThread(); }

int QRCodeReader::RunningDecodingLoops() { return runningLoops.load(); }

std::string QRCodeReader::LastResult() const {
  std::lock_guard lock(stateMutex_);
  return lastResult_;
}

void QRCodeReader::SetLastResult(std::string text) {
  std::lock_guard lock(stateMutex_);
  lastResult_ = std::move(text);
}

QRFrameCaptureManager* QRCodeReader::FrameCapture() const {
  if (QRFrameCaptureManager* capture = frameCaptureManager.Get()) return capture;
  return GetWorld().FindComponent<QRFrameCaptureManager>(true);
}

void QRCodeReader::StartScanning() {
  if (isScanning) return;
  LogTracking("starting to scan for QR codes");
  isScanning = true;
  const std::shared_ptr<General::ProjectConfiguration> settings = General::ActiveProjectConfiguration::Current();
  tryInverted_ = settings && settings->useInvertedQRCodes && !runsInEditor;
  if (QRFrameCaptureManager* capture = FrameCapture()) {
    capture->SetEnabled(true);
    capture->RequestCapture();
  }
  {
    // A thread still in its loop sees this before it decides to end, and so
    // goes on serving this scan.
    std::lock_guard lock(stateMutex_);
    shouldQuitThread_ = false;
    // Forgetting the last code lets a new scan publish the same code again.
    lastPublished_.clear();
  }
  Engine::Scheduler& scheduler = GetWorld().GetScheduler();
  // isScanning can be cleared from outside without StopScanning, so an earlier start may still be
  // pending here; two would call StartDecodingThread twice.
  scheduler.Abort(pendingThreadStart_);
  pendingThreadStart_ = scheduler.After(kThreadStartDelaySeconds, [this] { StartDecodingThread(); }, Anchor().Flag());
}

void QRCodeReader::StopScanning() {
  if (!isScanning) return;
  LogTracking("stopping to scan for QR codes");
  isScanning = false;
  isDecodingQR = false;
  // A thread that has not started yet would only run without a scan.
  GetWorld().GetScheduler().Abort(pendingThreadStart_);
  GetWorld().GetScheduler().Abort(pacedAttempts_);
  if (qrThread_.joinable()) {
    {
      // The flag changes under the lock that SleepUnlessQuit holds while testing it, so the
      // wake-up cannot fall between its test and its wait. The thread is not joined here, which
      // keeps the main thread from waiting for a decode in progress.
      std::lock_guard lock(stateMutex_);
      shouldQuitThread_ = true;
    }
    wake_.notify_all();
  }
  if (QRFrameCaptureManager* capture = FrameCapture()) capture->SetEnabled(false);
}

void QRCodeReader::iOSDetectedQRCallback(const std::string& payload) {
  isDecodingQR = false;
  if (payload.empty()) return;
  Engine::Log::Info("found QR code with value: " + payload);
  SetLastResult(payload);
}

void QRCodeReader::StartDecodingThread() {
  QRFrameCaptureManager* capture = FrameCapture();
  if (!capture) {
    Engine::Log::Warning("QRCodeReader: no QRFrameCaptureManager in the scene; add one to the AR rig to scan QR codes");
    return;
  }
  std::shared_ptr<QRCaptureBuffer> buffer = capture->Buffer();
  if (GetWorld().SettlesWorkersEachFrame()) return StartPacedAttempts(std::move(buffer));
  if (qrThread_.joinable()) {
    {
      std::lock_guard lock(stateMutex_);
      // Still looping for the rig that captures now: it serves this scan.
      if (!loopEnded_ && threadBuffer_ == buffer) return;
    }
    // Ended, or serving a rig that is gone: never two threads.
    StopAndJoinThread();
  }
  {
    std::lock_guard lock(stateMutex_);
    // Reset only when no old thread is left: StopAndJoinThread leaves shouldQuitThread_ set, and a
    // new loop that saw it would end at its first check.
    shouldQuitThread_ = false;
    loopEnded_ = false;
  }
  threadBuffer_ = buffer;
  // The loop gets its own copy of the decoder and its own share of the buffer, so a decoder set
  // later does not reach a running thread.
  qrThread_ = std::thread(&QRCodeReader::DecodingLoop, this, std::move(buffer), decoder);
}

void QRCodeReader::StartPacedAttempts(std::shared_ptr<QRCaptureBuffer> buffer) {
  Engine::Scheduler& scheduler = GetWorld().GetScheduler();
  scheduler.Abort(pacedAttempts_);
  {
    std::lock_guard lock(stateMutex_);
    shouldQuitThread_ = false;
    loopEnded_ = false;
  }
  // The scheduler counts in seconds: 330 ms becomes 0.33.
  const double pause = std::chrono::duration<double>(kAttemptPause).count();
  pacedAttempts_ = scheduler.Every(
      pause, [this, buffer] { PacedAttempt(buffer); }, 0.0, Anchor().Flag());
}

void QRCodeReader::PacedAttempt(const std::shared_ptr<QRCaptureBuffer>& buffer) {
  // An attempt that outlasts the pause makes the following ticks return here, so two paced
  // attempts never overlap. The completion below clears the flag, also when nothing was found.
  if (pacedAttemptInFlight_ || !isScanning) return;
  pacedAttemptInFlight_ = true;
  isDecodingQR = true;
  Platform::Qr::QrDecodeOptions options;
  options.autoRotate = true;
  options.tryHarder = true;
  options.tryInverted = tryInverted_;
  options.qrCodeOnly = true;
  Engine::WeakPtr<QRCodeReader> self = Weak<QRCodeReader>();
  GetWorld().PostWork(
      // The work touches only the buffer and the decoder: the reader may go meanwhile.
      [buffer, decode = decoder, options]() mutable -> std::optional<std::string> {
        std::optional<QRCaptureBuffer::Lease> lease = buffer->TryLease();
        if (!lease || lease->GetFrame().pixels.empty()) return std::nullopt;
        const QRCaptureBuffer::Frame& frame = lease->GetFrame();
        options.bottomRowFirst = frame.bottomRowFirst;
        std::optional<std::string> text;
        try {
          if (decode) text = decode(frame.pixels, frame.width, frame.height, LayoutOf(frame.format), options);
        } catch (...) {
          text.reset();
        }
        // The lease goes before the request: a camera frame that took the request while the
        // picture was still leased would use it up without capturing.
        lease.reset();
        buffer->RequestCapture();
        return text;
      },
      [self](std::optional<std::string> text) {
        QRCodeReader* reader = self.Get();
        if (!reader) return;
        reader->pacedAttemptInFlight_ = false;
        reader->isDecodingQR = false;
        if (text) reader->Publish(std::move(*text));
      },
      Anchor().Flag());
}

// Also used when no thread runs, where it does nothing. Blocks until the attempt in progress is
// over. The lock must be free again before the join, because the loop needs it to decide its end.
void QRCodeReader::StopAndJoinThread() {
  if (!qrThread_.joinable()) return;
  {
    std::lock_guard lock(stateMutex_);
    shouldQuitThread_ = true;
  }
  wake_.notify_all();
  qrThread_.join();
  threadBuffer_.reset();
}

void QRCodeReader::OnDestroyed() {
  GetWorld().GetScheduler().Abort(pendingThreadStart_);
  GetWorld().GetScheduler().Abort(pacedAttempts_);
  StopAndJoinThread();
}

void QRCodeReader::OnQuit() { StopAndJoinThread(); }

bool QRCodeReader::LoopEndsLocked() {
  if (shouldQuitThread_ && !loopEnded_) {
    loopEnded_ = true;
    // Cleared with the decision, not after it: a restart may come in
    // between, and its result must not be wiped by the loop that ends.
    lastResult_.clear();
  }
  // Once true, this stays true until StartDecodingThread resets it. A StartScanning that clears
  // shouldQuitThread_ after the decision therefore cannot revive the loop; the delayed start sees
  // loopEnded_ and replaces the thread.
  return loopEnded_;
}

bool QRCodeReader::SleepUnlessQuit(std::chrono::milliseconds pause) {
  std::unique_lock lock(stateMutex_);
  // The predicate covers a quit asked for before the wait began as well as spurious wake-ups.
  // After a plain timeout shouldQuitThread_ is false and the loop goes on.
  wake_.wait_for(lock, pause, [this] { return shouldQuitThread_; });
  return !LoopEndsLocked();
}

// Example: "A" is found and published, then the main thread clears lastResult_. The next "A" still
// equals lastPublished_ and is dropped; a "B" is published and takes its place, after which "A"
// would count as new again.
void QRCodeReader::Publish(std::string text) {
  std::lock_guard lock(stateMutex_);
  // After StopScanning the code is dropped, even when found just before.
  if (text == lastResult_ || text == lastPublished_ || !isScanning || shouldQuitThread_) return;
  lastPublished_ = text;
  lastResult_ = std::move(text);
  ++published_;
}

void QRCodeReader::DecodingLoop(std::shared_ptr<QRCaptureBuffer> buffer, Decoder decode) {
  ++runningLoops;
  for (;;) {
    {
      std::lock_guard lock(stateMutex_);
      if (LoopEndsLocked()) break;
    }
    std::optional<QRCaptureBuffer::Lease> lease = buffer->TryLease();
    if (!lease || lease->GetFrame().pixels.empty()) {
      // Chosen before the reset below, which would make both cases look alike: a lease on an empty
      // picture waits 250 ms for a capture, a refused lease only 25 ms because its holder may
      // finish soon.
      const std::chrono::milliseconds pause = lease ? kEmptyBufferPoll : kLeasedBufferPoll;
      lease.reset();
      if (!SleepUnlessQuit(pause)) break;
      continue;
    }

    isDecodingQR = true;
    const QRCaptureBuffer::Frame& frame = lease->GetFrame();
    Platform::Qr::QrDecodeOptions options;
    options.autoRotate = true;
    options.tryHarder = true;
    options.tryInverted = tryInverted_;
    options.qrCodeOnly = true;
    options.bottomRowFirst = frame.bottomRowFirst;
    std::optional<std::string> text;
    try {
      if (decode) text = decode(frame.pixels, frame.width, frame.height, LayoutOf(frame.format), options);
    } catch (...) {
      // A decoder error is an attempt that found nothing; the scan goes on.
      text.reset();
    }
    // frame refers into the leased picture and must not be used from here on. As in PacedAttempt,
    // the lease ends before the next capture is requested.
    lease.reset();
    isDecodingQR = false;
    if (text) Publish(std::move(*text));

    buffer->RequestCapture();
    if (!SleepUnlessQuit(kAttemptPause)) break;
  }
  // Keeps the next scan from decoding the last picture of this one.
  buffer->DropPixels();
  --runningLoops;
}

}  // namespace Mirvel::ARCalibration
