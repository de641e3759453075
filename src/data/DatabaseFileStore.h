// DatabaseFileStore: the local database file and the one ordered lane in
// which it is written and read off the main thread. Writes are atomic (a
// temporary file renamed over the old one): a failed write, a full disk or a
// crash never leaves a damaged or empty file where a good one was.
//
// Owner: the database manager, through a std::shared_ptr that posted tasks
// share, so a task still queued when the manager goes finishes safely; no
// longer than the world whose workers it uses. Thread rules: any thread;
// Read, Write and Delete block on one mutex; PostInOrder runs tasks in order.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace Mirvel::Engine {
class WorkerPool;
}

namespace Mirvel::Data {

class DatabaseFileStore : public std::enable_shared_from_this<DatabaseFileStore> {
 public:
  enum class ReadStatus {
    Found,       // `text` holds the whole file
    Missing,     // no file: the normal case on a first start
    Unreadable,  // a file is there but cannot be read; `error` says why
  };
  struct ReadResult {
    ReadStatus status = ReadStatus::Missing;
    std::string text;
    std::string error;
  };

  enum class WriteStatus {
    Written,
    Failed,      // the previous file is untouched; `error` says why
    Superseded,  // the file was deleted after this write was asked for; nothing written
  };
  struct WriteResult {
    WriteStatus status = WriteStatus::Failed;
    std::string error;
    // Where the unreadable previous file was kept, when Write was asked to keep it.
    std::filesystem::path keptCopy;
  };

  // `workers` runs the tasks of PostInOrder; it must outlive every task.
  DatabaseFileStore(std::filesystem::path path, Engine::WorkerPool& workers);
  DatabaseFileStore(const DatabaseFileStore&) = delete;
  DatabaseFileStore& operator=(const DatabaseFileStore&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // Beside the file: where an unreadable database is kept before a save
  // replaces it.
  std::filesystem::path UnreadableCopyPath() const;

  // The file as it is now. Blocking.
  ReadResult Read() const;
  // Replaces the file atomically with `bytes`, unless the file was deleted
  // since `generation` was read (Generation()). With `keepPreviousUnreadable`
  // the file there now is first copied to UnreadableCopyPath(); when that
  // copy fails nothing is written. Blocking.
  WriteResult Write(const std::string& bytes, std::uint64_t generation, bool keepPreviousUnreadable);
  // Deletes the file (a missing one is fine) and makes every write asked for
  // before this call a no-op; waits for a write already under way. Returns
  // the empty text, or what went wrong. Blocking.
  std::string Delete();
  // Changes with every Delete.
  std::uint64_t Generation() const { return generation_.load(); }

  // Runs `task` on a worker once every task posted before it has finished.
  void PostInOrder(std::function<void()> task);

 private:
  void DrainInOrder();

  const std::filesystem::path path_;
  Engine::WorkerPool& workers_;
  mutable std::mutex ioMutex_;
  std::atomic<std::uint64_t> generation_{0};

  std::mutex laneMutex_;
  std::deque<std::function<void()>> lane_;
  bool laneRunning_ = false;
};

}  // namespace Mirvel::Data
