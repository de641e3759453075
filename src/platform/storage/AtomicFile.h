// Atomic, durable file writes: the new content goes to a temporary file
// beside the target (a name of its own per write, so two writers, in one
// process or two, never share one), is flushed to the disk, and is renamed
// over the target; then the folder is flushed too, so the rename itself
// survives a power cut. A failed or interrupted write never destroys the
// previous file; a crash can leave a temporary file behind, never a half
// target, and the first temporary name a later process takes in that folder
// removes what dead processes left there.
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
#include <string_view>
#include <thread>
#include <utility>

namespace Mirvel::Platform::Storage {

// Returns an empty text on success, else what went wrong.
std::string WriteAtomically(const std::filesystem::path& path, std::string_view bytes);
// The whole file, or nothing when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

// A name beside `path` that no other write uses: the path, this process's id,
// a counter and a random part, then `ending` ("<path>.<pid>-<n>-<hex>.tmp").
// Create it with O_EXCL all the same. The first call for a folder in a
// process removes that folder's left-over temporary files first.
std::filesystem::path TemporaryPathBeside(const std::filesystem::path& path, std::string_view ending = ".tmp");
// Removes the temporary files (names as above, any ending) that processes
// which no longer run left in `folder`; those of running processes stay.
// Returns how many were removed.
std::size_t RemoveLeftTemporaryFiles(const std::filesystem::path& folder);
// Flushes the folder's entries (a rename or a new file in it) to the disk.
// False when the folder cannot be opened or flushed.
bool SyncFolder(const std::filesystem::path& folder);

namespace internal {
// Faults a test can make the next writes to one target meet: the temporary
// file cannot be created, or the disk fills up half-way through it.
enum class WriteFault { None, CannotCreate, NoSpace };
// Until set back to None, every WriteAtomically to `target` fails so.
void SetWriteFaultForTesting(const std::filesystem::path& target, WriteFault fault);
}  // namespace internal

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
