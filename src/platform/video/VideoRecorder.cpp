/*
 * Turns queued pixel buffers into an MP4 through a session that the recorder shares with its
 * worker jobs. Start only fills in the session; the first job creates the file, AddFrame posts a
 * job that drains the queue, and Stop posts the job that closes the writer and carries the result
 * back to the main thread. Stop also lets go of the recorder's pointer, so from then on the posted
 * jobs keep the session alive. An error met on a worker stays in the session and surfaces in the
 * result of Stop.
 */
#include "platform/video/VideoRecorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <system_error>

#include "engine/Clock.h"
#include "engine/World.h"
#include "platform/video/Mp4Writer.h"

namespace Mirvel::Platform::Video {

namespace {
constexpr int kNameNumbers = 1000;

struct Frame {
  std::vector<Engine::Color32> pixels;
  int width = 0;
  int height = 0;
};
}  // namespace

// Shared between the recorder and the worker jobs; every job takes the
// mutex and works the queue in order, so frames reach the file in the
// order they were added whichever worker runs a job.
struct VideoRecorder::Session {
  std::mutex mutex;
  std::deque<Frame> frames;
  std::unique_ptr<Mp4Writer> writer;
  bool opened = false;
  bool failed = false;
  // Set by FinishLocked, so a frame job that gets the mutex after the finishing job leaves the
  // released writer alone.
  bool finished = false;
  bool discard = false;  // the owner went: the file is removed
  std::filesystem::path folder;
  Engine::DateTime when;
  int firstNumber = 0;
  int width = 0, height = 0, fps = 30;
  RecordedVideo result;

  // Reserves a new name (never replacing a file) and opens the writer.
  void OpenLocked() {
    opened = true;
    // Tries each number once, beginning at firstNumber and wrapping: from 998 the order is 998,
    // 999, 0, 1 and on to 997.
    for (int i = 0; i < kNameNumbers; ++i) {
      const int n = (firstNumber + i) % kNameNumbers;
      const std::filesystem::path path =
          folder / VideoFileName(when.day, when.month, when.year, when.hour, when.minute, when.second, n);
      // O_EXCL makes the check and the creation one step, so a name taken by someone else in
      // between comes back as EEXIST and the loop moves on.
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd < 0) {
        if (errno == EEXIST) continue;
        result.error = std::string("the video file could not be made: ") + std::strerror(errno);
        failed = true;
        return;
      }
      ::close(fd);
      result.path = path;
      break;
    }
    if (result.path.empty()) {
      if (result.error.empty()) result.error = "every name of this second is taken";
      failed = true;
      return;
    }
    writer = Mp4Writer::Open(result.path.string(), width, height, fps, result.error);
    if (!writer) failed = true;
  }

  // The caller holds the mutex. One call drains the whole queue, so a later job may find nothing
  // left to do.
  void WorkLocked() {
    if (!opened) OpenLocked();
    while (!frames.empty()) {
      Frame f = std::move(frames.front());
      frames.pop_front();
      // After a failure the queue is still emptied, which frees the pixels of frames that can no
      // longer be written.
      if (failed) continue;
      if (!writer->AddFrame(f.pixels.data(), f.width, f.height, result.error)) failed = true;
    }
  }

  RecordedVideo FinishLocked() {
    WorkLocked();
    finished = true;
    // Finish is called only for a writer that took at least one frame; a recording without frames
    // becomes an error below.
    if (!failed && writer && writer->FramesWritten() > 0 && !writer->Finish(result.error)) failed = true;
    // The count has to be read before the writer is released on the next line.
    if (writer) result.frames = writer->FramesWritten();
    writer.reset();
    if (!failed && result.frames == 0) {
      failed = true;
      result.error = "no frame was recorded";
    }
    if ((failed || discard) && !result.path.empty()) {
      // The error_code overload keeps a failed removal from throwing on the worker.
      std::error_code ec;
      std::filesystem::remove(result.path, ec);
      result.path.clear();
    }
    return result;
  }
};

// The year keeps its last two digits and the number is not padded: 5 March 2024, 14:07:09 with
// number 42 gives "Glimo_050324140709_42.mp4".
std::string VideoRecorder::VideoFileName(int day, int month, int year, int hour, int minute, int second, int number) {
  char text[64];
  std::snprintf(text, sizeof text, "Glimo_%02d%02d%02d%02d%02d%02d_%d.mp4", day, month, year % 100, hour, minute,
                second, number);
  return text;
}

VideoRecorder::~VideoRecorder() {
  *alive_ = false;
  if (session_ && world_) {
    {
      // The mark must be set before Stop posts the finishing job, which reads it to decide whether
      // the file goes. After an earlier Stop session_ is already null, so the file is kept and
      // just the report is dropped.
      std::lock_guard lock(session_->mutex);
      session_->discard = true;
    }
    Stop({});
  }
}

bool VideoRecorder::Start(Engine::World& world, const std::filesystem::path& folder, int width, int height,
                          int framesPerSecond, std::string& error) {
  if (session_) {
    error = "already recording";
    return false;
  }
  if (width < 2 || height < 2 || framesPerSecond <= 0) {
    error = "no frame size";
    return false;
  }
  world_ = &world;
  session_ = std::make_shared<Session>();
  session_->folder = folder;
  session_->when = world.GetClock().LocalNow();
  // The seed depends on the frame count alone: at frame 0 it is 17, the generator's first value is
  // 820607, and the first number tried is 607.
  std::minstd_rand random(static_cast<std::uint32_t>(world.GetClock().FrameCount() * 7919 + 17));
  session_->firstNumber = static_cast<int>(random() % kNameNumbers);
  session_->width = width;
  session_->height = height;
  session_->fps = framesPerSecond;
  queued_ = 0;
  return true;
}

void VideoRecorder::AddFrame(std::vector<Engine::Color32> pixels, int width, int height) {
  // The writer gets a bare pointer with the width and height, so the buffer must hold exactly that
  // many pixels: 8 for a 4 by 2 frame. Others are dropped and not counted.
  if (!session_ || pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) return;
  {
    std::lock_guard lock(session_->mutex);
    session_->frames.push_back({std::move(pixels), width, height});
  }
  ++queued_;
  world_->PostWork(
      [s = session_]() {
        std::lock_guard lock(s->mutex);
        if (!s->finished) s->WorkLocked();
      },
      [] {});
}

void VideoRecorder::Stop(Completed completed) {
  if (!session_) return;
  // Moving the pointer out ends IsRecording at once, and a new Start can build its own session
  // while this one is still finishing.
  std::shared_ptr<Session> s = std::move(session_);
  std::weak_ptr<bool> alive = alive_;
  // A new flag for each Stop, so a worker still busy with an earlier recording cannot mark this
  // one as finished.
  stopping_ = std::make_shared<std::atomic<bool>>(false);
  world_->PostWork(
      [s, done = stopping_]() {
        std::lock_guard lock(s->mutex);
        RecordedVideo video = s->FinishLocked();
        // Pairs with the acquire load in StopFinished: a thread that sees true also sees what the
        // worker wrote before it.
        done->store(true, std::memory_order_release);
        return video;
      },
      [alive, completed = std::move(completed)](RecordedVideo video) {
        if (!alive.lock() || !completed) return;
        completed(video);
      });
}

}  // namespace Mirvel::Platform::Video
