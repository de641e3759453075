/*
 * Reads, replaces and deletes the database file under one mutex, and runs posted tasks one after
 * another on the worker pool. A delete raises the generation, so a write that was asked for
 * earlier finds its number out of date and leaves the file alone. The lane has a mutex of its own,
 * so posting a task does not wait for file work.
 */
#include "data/DatabaseFileStore.h"

#include <system_error>
#include <utility>

#include "engine/WorkerPool.h"
#include "platform/storage/AtomicFile.h"

namespace Mirvel::Data {

namespace fs = std::filesystem;

DatabaseFileStore::DatabaseFileStore(fs::path path, Engine::WorkerPool& workers)
    : path_(std::move(path)), workers_(workers) {}

fs::path DatabaseFileStore::UnreadableCopyPath() const { return path_.string() + ".unreadable"; }

DatabaseFileStore::ReadResult DatabaseFileStore::Read() const {
  std::lock_guard lock(ioMutex_);
  ReadResult result;
  std::error_code ec;
  const fs::file_status status = fs::status(path_, ec);
  // Tested before ec, because a missing file may set ec as well and would then count as
  // unreadable.
  if (status.type() == fs::file_type::not_found) {
    result.status = ReadStatus::Missing;
    return result;
  }
  result.status = ReadStatus::Unreadable;
  if (ec) {
    result.error = path_.string() + ": " + ec.message();
    return result;
  }
  if (status.type() != fs::file_type::regular) {
    result.error = path_.string() + " is not a file";
    return result;
  }
  std::optional<std::string> text = Platform::Storage::ReadWholeFile(path_);
  if (!text) {
    result.error = "cannot read " + path_.string();
    return result;
  }
  result.status = ReadStatus::Found;
  result.text = std::move(*text);
  return result;
}

DatabaseFileStore::WriteResult DatabaseFileStore::Write(const std::string& bytes, std::uint64_t generation,
                                                        bool keepPreviousUnreadable) {
  std::lock_guard lock(ioMutex_);
  WriteResult result;
  // Compared under the mutex that Delete holds while it counts up: a write asked for at generation
  // 4 that runs after a delete finds 5 and writes nothing.
  if (generation != generation_.load()) {
    result.status = WriteStatus::Superseded;
    return result;
  }
  if (keepPreviousUnreadable) {
    std::error_code ec;
    if (fs::exists(path_, ec)) {
      const fs::path copy = UnreadableCopyPath();
      // Written like the database itself: flushed, renamed into place.
      const std::optional<std::string> previous = Platform::Storage::ReadWholeFile(path_);
      const std::string error = previous ? Platform::Storage::WriteAtomically(copy, *previous)
                                         : "the file cannot be read";
      if (!error.empty()) {
        result.status = WriteStatus::Failed;
        result.error = "cannot keep the unreadable database as " + copy.string() + ": " + error;
        return result;
      }
      result.keptCopy = copy;
    }
  }
  result.error = Platform::Storage::WriteAtomically(path_, bytes);
  result.status = result.error.empty() ? WriteStatus::Written : WriteStatus::Failed;
  return result;
}

std::string DatabaseFileStore::Delete() {
  std::lock_guard lock(ioMutex_);
  // Counted up even when the removal then fails, so earlier writes are dropped in that case too.
  ++generation_;
  std::error_code ec;
  fs::remove(path_, ec);
  return ec ? "cannot delete " + path_.string() + ": " + ec.message() : std::string();
}

void DatabaseFileStore::PostInOrder(std::function<void()> task) {
  {
    std::lock_guard lock(laneMutex_);
    lane_.push_back(std::move(task));
    // A running drain takes this task as well; a second one would break the order.
    if (laneRunning_) return;
    laneRunning_ = true;
  }
  workers_.Post([self = shared_from_this()] { self->DrainInOrder(); });
}

void DatabaseFileStore::DrainInOrder() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(laneMutex_);
      if (lane_.empty()) {
        // Cleared under the same lock as the empty test; otherwise a task posted in between would
        // see the flag set and stay in the lane with nobody to run it.
        laneRunning_ = false;
        return;
      }
      task = std::move(lane_.front());
      lane_.pop_front();
    }
    // Run without the lock, so a task may post another one.
    task();
  }
}

}  // namespace Mirvel::Data
