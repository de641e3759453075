/*
 * Replaces files by writing a temporary sibling, flushing it and renaming it over the target, and
 * reads whole files back. WriteAtomically takes its name from TemporaryPathBeside, whose first use
 * in a folder sweeps out temporary files of processes that have ended; WriterOf parses the same
 * name pattern, so the two must change together. AtomicFileWriter feeds WriteAtomically from one
 * thread: Write fills a queue, Run empties it and Flush waits until nothing is queued or being
 * written, under one mutex that Run releases during disk work.
 */
#include "platform/storage/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <system_error>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Mirvel::Platform::Storage {

namespace {

std::mutex faultsMutex;
std::map<std::filesystem::path, internal::WriteFault>& Faults() {
  static std::map<std::filesystem::path, internal::WriteFault> faults;
  return faults;
}

internal::WriteFault FaultFor(const std::filesystem::path& target) {
  std::lock_guard lock(faultsMutex);
  auto& faults = Faults();
  if (faults.empty()) return internal::WriteFault::None;
  auto it = faults.find(target);
  return it == faults.end() ? internal::WriteFault::None : it->second;
}

// A write may take only part of the bytes: if 4 of 10 go out, the view shrinks to the last 6 and
// the loop goes on. An interrupted call is retried; a result of 0 counts as failure, so the loop
// cannot spin.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string Reason(int error) { return std::strerror(error); }

bool AllOf(std::string_view text, bool (*test)(char)) {
  if (text.empty()) return false;
  for (const char c : text)
    if (!test(c)) return false;
  return true;
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f'); }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }

// The process id in a name TemporaryPathBeside made
// ("<name>.<pid>-<n>-<8 hex>.<ending>"), or 0 for any other name.
pid_t WriterOf(std::string_view name) {
  // Cuts from the right, since the target's own name may hold dots. In "a.json.12-0-0123abcd.tmp"
  // the last two dots enclose "12-0-0123abcd", and its dashes split off pid 12, counter 0 and
  // eight hex digits.
  const std::size_t endingDot = name.rfind('.');
  if (endingDot == std::string_view::npos || !AllOf(name.substr(endingDot + 1), IsLower)) return 0;
  const std::size_t partDot = name.rfind('.', endingDot == 0 ? 0 : endingDot - 1);
  if (partDot == std::string_view::npos || partDot == 0) return 0;
  const std::string_view part = name.substr(partDot + 1, endingDot - partDot - 1);
  const std::size_t first = part.find('-');
  const std::size_t second = first == std::string_view::npos ? first : part.find('-', first + 1);
  if (second == std::string_view::npos) return 0;
  const std::string_view pid = part.substr(0, first);
  const std::string_view random = part.substr(second + 1);
  // At most nine digits keep the pid within 999999999, which a 32-bit pid_t holds and stol reads
  // without throwing.
  if (!AllOf(pid, IsDigit) || pid.size() > 9 || !AllOf(part.substr(first + 1, second - first - 1), IsDigit) ||
      random.size() != 8 || !AllOf(random, IsHex))
    return 0;
  return static_cast<pid_t>(std::stol(std::string(pid)));
}

// Signal 0 only probes. EPERM means the process exists but may not be signalled by us, so its
// files stay.
bool IsRunning(pid_t pid) { return pid == ::getpid() || ::kill(pid, 0) == 0 || errno == EPERM; }

// The first temporary name a process takes in a folder clears it of what
// crashed writers left there; later names in that folder skip the scan.
void ClearFolderOnce(const std::filesystem::path& target) {
  static std::mutex mutex;
  static std::set<std::filesystem::path> cleared;
  std::error_code ec;
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  folder = std::filesystem::absolute(folder, ec).lexically_normal();
  {
    // The folder is marked first and scanned without the lock, so other threads need not wait; a
    // file they create meanwhile carries this process's id and is kept by IsRunning.
    std::lock_guard lock(mutex);
    if (!cleared.insert(folder).second) return;
  }
  RemoveLeftTemporaryFiles(folder);
}

}  // namespace

std::size_t RemoveLeftTemporaryFiles(const std::filesystem::path& folder) {
  std::size_t removed = 0;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const pid_t writer = WriterOf(it->path().filename().native());
    if (writer <= 0 || IsRunning(writer)) continue;
    std::error_code status;
    if (!it->is_regular_file(status)) continue;
    if (std::filesystem::remove(it->path(), status)) ++removed;
  }
  return removed;
}

std::filesystem::path TemporaryPathBeside(const std::filesystem::path& path, std::string_view ending) {
  ClearFolderOnce(path);
  static std::atomic<std::uint64_t> counter{0};
  thread_local std::mt19937_64 random(std::random_device{}() ^
                                      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  char text[96];
  // The mask keeps the random part at exactly eight hex digits, the length WriterOf demands.
  std::snprintf(text, sizeof(text), ".%d-%llu-%08llx", static_cast<int>(::getpid()),
                static_cast<unsigned long long>(counter.fetch_add(1)),
                static_cast<unsigned long long>(random() & 0xffffffffu));
  std::filesystem::path temp = path;
  temp += text;
  temp += std::string(ending);
  return temp;
}

bool SyncFolder(const std::filesystem::path& folder) {
  const std::filesystem::path name = folder.empty() ? std::filesystem::path(".") : folder;
  const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int result = ::fsync(fd);
  // Some file systems cannot flush a folder; their renames are as durable as they get.
  if (result != 0 && (errno == EINVAL || errno == EROFS)) result = 0;
  ::close(fd);
  return result == 0;
}

void internal::SetWriteFaultForTesting(const std::filesystem::path& target, WriteFault fault) {
  std::lock_guard lock(faultsMutex);
  if (fault == WriteFault::None)
    Faults().erase(target);
  else
    Faults()[target] = fault;
}

std::string WriteAtomically(const std::filesystem::path& path, std::string_view bytes) {
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  const internal::WriteFault fault = FaultFor(path);
  const std::filesystem::path temp = TemporaryPathBeside(path);
  const int fd = fault == internal::WriteFault::CannotCreate
                     ? (errno = EISDIR, -1)
                     : ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return "cannot create " + temp.string() + ": " + Reason(errno);
  bool written = false;
  if (fault == internal::WriteFault::NoSpace) {
    // Half the bytes go out, then errno is set last, so the failure takes the same clean-up path
    // as a full disk.
    WriteAll(fd, bytes.substr(0, bytes.size() / 2));
    errno = ENOSPC;
  } else {
    written = WriteAll(fd, bytes);
  }
  // Saved at once, because fsync, close and remove may overwrite errno.
  const int writeError = errno;
  // The data must be on disk before the rename, or a power cut could leave the target's name on an
  // incomplete file.
  const bool flushed = written && ::fsync(fd) == 0;
  const int flushError = errno;
  const bool closed = ::close(fd) == 0;
  if (!written || !flushed || !closed) {
    std::filesystem::remove(temp, ec);
    return "cannot write " + temp.string() + ": " + Reason(!written ? writeError : flushError);
  }
  // Both names lie in one folder, so the rename replaces the target in one step: readers see the
  // old file or the new one.
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    return "cannot replace " + path.string() + ": " + ec.message();
  }
  SyncFolder(path.parent_path());
  return {};
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  std::string bytes;
  // One read of the size the file has now; a file that grew meanwhile (or
  // one without a size, a pipe) is read on to its end.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
    bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
  else
    bytes.resize(64 * 1024);
  std::size_t filled = 0;
  for (;;) {
    // A read into zero bytes of room returns 0 and would pass for the end of the file, so a full
    // buffer doubles first. The spare byte added above spares a file of unchanged size that
    // growth.
    if (filled == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  ::close(fd);
  bytes.resize(filled);
  return bytes;
}

// thread_ is declared last, so the mutex, conditions and queue exist before Run touches them.
AtomicFileWriter::AtomicFileWriter() : thread_([this] { Run(); }) {}

AtomicFileWriter::~AtomicFileWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void AtomicFileWriter::Write(std::filesystem::path path, std::string bytes) {
  {
    std::lock_guard lock(mutex_);
    // A waiting entry keeps its place and takes the new bytes. The item being written has already
    // left the queue, so a new write to its path is queued behind it.
    for (auto& item : queue_)
      if (item.first == path) {
        item.second = std::move(bytes);
        return;
      }
    queue_.emplace_back(std::move(path), std::move(bytes));
  }
  wake_.notify_one();
}

void AtomicFileWriter::Flush() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

std::string AtomicFileWriter::LastError() const {
  std::lock_guard lock(mutex_);
  return lastError_;
}

void AtomicFileWriter::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    // The queue is tested, not stopping_, so a stop first writes what is still waiting.
    if (queue_.empty()) return;
    auto item = std::move(queue_.front());
    queue_.pop_front();
    // Set before the lock is released: with the queue empty, busy_ is all that tells Flush a write
    // is still under way.
    busy_ = true;
    lock.unlock();
    std::string error = WriteAtomically(item.first, item.second);
    lock.lock();
    busy_ = false;
    if (!error.empty()) lastError_ = error;
    if (queue_.empty()) idle_.notify_all();
  }
}

}  // namespace Mirvel::Platform::Storage
