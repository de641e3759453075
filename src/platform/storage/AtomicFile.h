// Atomic file writes: the new content goes to a temporary file beside the
// target, which is then renamed over it, so a failed or interrupted write
// never destroys the previous file.
//
// AtomicFileWriter does the same on its own background thread, in order; when
// several writes to one path are waiting, only the newest is written.
//
// Thread rules: WriteAtomically is a blocking call for workers; the writer's
// Write/Flush may be called from any thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace Mirvel::Platform::Storage {

// Returns an empty text on success, else what went wrong.
std::string WriteAtomically(const std::filesystem::path& path, const std::string& bytes);
// The whole file, or nothing when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

class AtomicFileWriter {
 public:
  AtomicFileWriter();
  ~AtomicFileWriter();  // writes everything still queued
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  void Write(std::filesystem::path path, std::string bytes);
  // Blocks until everything queued so far is on disk.
  void Flush();
  // Text of the last failed write, or empty.
  std::string LastError() const;

 private:
  void Run();
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::pair<std::filesystem::path, std::string>> queue_;
  bool busy_ = false;
  bool stopping_ = false;
  std::string lastError_;
  std::thread thread_;
};

}  // namespace Mirvel::Platform::Storage
