// DownloadFile: where a download to a file is written while it runs: a new
// temporary file beside the target, renamed over the target only by Commit,
// so a failed or cancelled download never leaves a partial file at the target
// and never destroys the file already there.
// Owner: the one transfer (or fake answer) writing it. Lifetime: the
// destructor removes the temporary file unless Commit succeeded.
// Thread rules: one thread at a time; used by the clients in this folder only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace Mirvel::Platform::Net::internal {

class DownloadFile {
 public:
  explicit DownloadFile(std::filesystem::path target);
  ~DownloadFile();
  DownloadFile(const DownloadFile&) = delete;
  DownloadFile& operator=(const DownloadFile&) = delete;

  // Creates the temporary file; false (with `error` set) when it cannot.
  bool Open(std::string& error);
  bool Write(const char* data, std::size_t size);
  std::uint64_t Written() const { return written_; }
  // Flushes, closes and renames over the target; on failure the temporary
  // file is removed and the target left as it was.
  bool Commit(std::string& error);
  // Removes the temporary file; harmless when there is none.
  void Discard();

 private:
  std::filesystem::path target_;
  std::filesystem::path temporary_;
  std::FILE* file_ = nullptr;
  std::uint64_t written_ = 0;
};

// Writes `content` to `target` through a DownloadFile.
bool WriteFileAtomically(const std::filesystem::path& target, const std::string& content, std::string& error);

}  // namespace Mirvel::Platform::Net::internal
