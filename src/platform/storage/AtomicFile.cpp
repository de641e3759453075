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
#include <sstream>
#include <system_error>

#include <fcntl.h>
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

}  // namespace

std::filesystem::path TemporaryPathBeside(const std::filesystem::path& path, std::string_view ending) {
  static std::atomic<std::uint64_t> counter{0};
  thread_local std::mt19937_64 random(std::random_device{}() ^
                                      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  char text[96];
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
    WriteAll(fd, bytes.substr(0, bytes.size() / 2));
    errno = ENOSPC;
  } else {
    written = WriteAll(fd, bytes);
  }
  const int writeError = errno;
  const bool flushed = written && ::fsync(fd) == 0;
  const int flushError = errno;
  const bool closed = ::close(fd) == 0;
  if (!written || !flushed || !closed) {
    std::filesystem::remove(temp, ec);
    return "cannot write " + temp.string() + ": " + Reason(!written ? writeError : flushError);
  }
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
    if (queue_.empty()) return;
    auto item = std::move(queue_.front());
    queue_.pop_front();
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
