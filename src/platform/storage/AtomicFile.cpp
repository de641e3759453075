#include "platform/storage/AtomicFile.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

#include <unistd.h>

namespace Mirvel::Platform::Storage {

std::string WriteAtomically(const std::filesystem::path& path, const std::string& bytes) {
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  const std::filesystem::path temp = path.string() + ".tmp";
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return "cannot create " + temp.string();
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  const bool flushed = std::fflush(f) == 0 && ::fsync(fileno(f)) == 0;
  const bool closed = std::fclose(f) == 0;
  if (!written || !flushed || !closed) {
    std::filesystem::remove(temp, ec);
    return "cannot write " + temp.string();
  }
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    return "cannot replace " + path.string();
  }
  return {};
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return ss.str();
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
