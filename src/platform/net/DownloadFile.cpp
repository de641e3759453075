/*
 * Writes a download to a temporary file beside the target, then renames it over the target. Open
 * creates the file, Write appends to it and Commit puts it in place. Each failure path in Commit,
 * and the destructor, goes through Discard, which uses file_ and temporary_ to tell what is left
 * to clean up.
 */
#include "platform/net/DownloadFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "platform/storage/AtomicFile.h"

namespace Mirvel::Platform::Net::internal {

DownloadFile::DownloadFile(std::filesystem::path target) : target_(std::move(target)) {}

DownloadFile::~DownloadFile() { Discard(); }

bool DownloadFile::Open(std::string& error) {
  if (target_.empty() || !target_.has_filename()) {
    error = "the download path names no file";
    return false;
  }
  for (int attempt = 0; attempt < 8 && !file_; ++attempt) {
    temporary_ = Storage::TemporaryPathBeside(target_, ".part");
    // "x": never open a file that is already there.
    file_ = std::fopen(temporary_.c_str(), "wbx");
    // Only a name already taken is worth another attempt, up to eight in all; other errors end the
    // loop.
    if (!file_ && errno != EEXIST) break;
  }
  if (!file_) {
    error = "cannot create a file beside " + target_.filename().string() + ": " + std::strerror(errno);
    temporary_.clear();
    return false;
  }
  return true;
}

bool DownloadFile::Write(const char* data, std::size_t size) {
  if (!file_) return false;
  if (size > 0 && std::fwrite(data, 1, size, file_) != size) return false;
  written_ += size;
  return true;
}

bool DownloadFile::Commit(std::string& error) {
  if (!file_) {
    error = "the download file is not open";
    return false;
  }
  // The data must reach the disk before the rename, or a crash could leave the target's name on
  // incomplete content.
  bool ok = std::fflush(file_) == 0 && ::fsync(::fileno(file_)) == 0;
  // fclose stands first so that it runs even when the flush failed; otherwise the handle would
  // leak.
  ok = (std::fclose(file_) == 0) && ok;
  file_ = nullptr;
  if (!ok) {
    error = std::string("cannot finish writing the download: ") + std::strerror(errno);
    Discard();
    return false;
  }
  std::error_code ec;
  std::filesystem::rename(temporary_, target_, ec);
  if (ec) {
    error = "cannot move the download into place: " + ec.message();
    Discard();
    return false;
  }
  // With the path cleared, the destructor's Discard has nothing to remove.
  temporary_.clear();
  Storage::SyncFolder(target_.parent_path());
  return true;
}

void DownloadFile::Discard() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temporary_.empty()) {
    std::error_code ec;
    std::filesystem::remove(temporary_, ec);
    temporary_.clear();
  }
}

bool WriteFileAtomically(const std::filesystem::path& target, const std::string& content, std::string& error) {
  DownloadFile file(target);
  if (!file.Open(error)) return false;
  if (!file.Write(content.data(), content.size())) {
    error = "cannot write the download";
    return false;
  }
  return file.Commit(error);
}

}  // namespace Mirvel::Platform::Net::internal
