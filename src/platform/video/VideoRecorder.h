// VideoRecorder: records frames handed to it into an MP4 file of its own.
// Start reserves a new file "Glimo_<ddMMyyHHmmss>_<n>.mp4" in the given
// folder (never replacing a file) and opens the writer; AddFrame queues a
// frame; Stop ends the file and reports it once on the main thread, with an
// empty path when nothing usable was recorded (the file is then removed).
// Encoding and writing run on the world's workers in frame order; the main
// thread never waits for them.
//
// Plain object owned by the capture view; main thread only. A recorder
// destroyed mid-recording drops its report (its worker finishes the file
// and removes it).
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Texture2D.h"

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::Platform::Video {

struct RecordedVideo {
  std::filesystem::path path;  // empty: nothing recorded
  std::int64_t frames = 0;
  std::string error;
};

class VideoRecorder {
 public:
  using Completed = std::function<void(const RecordedVideo&)>;
  ~VideoRecorder();

  bool IsRecording() const { return static_cast<bool>(session_); }
  // False (and no recording) when the file or the encoder cannot be set up.
  bool Start(Engine::World& world, const std::filesystem::path& folder, int width, int height, int framesPerSecond,
             std::string& error);
  // Pixels bottom row first; scaled to the recording's size.
  void AddFrame(std::vector<Engine::Color32> pixels, int width, int height);
  // Ends the recording; `completed` runs once, later, on the main thread.
  void Stop(Completed completed);
  std::int64_t FramesQueued() const { return queued_; }
  // False from a Stop until its worker has written the file (its report
  // then follows in the next frame). Main thread; a host may wait on it.
  bool StopFinished() const { return !stopping_ || stopping_->load(std::memory_order_acquire); }

  // "Glimo_ddMMyyHHmmss_N.mp4".
  static std::string VideoFileName(int day, int month, int year, int hour, int minute, int second, int number);

 private:
  struct Session;
  std::shared_ptr<Session> session_;
  Engine::World* world_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::int64_t queued_ = 0;
  std::shared_ptr<std::atomic<bool>> stopping_;
};

}  // namespace Mirvel::Platform::Video
