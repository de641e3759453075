// Helpers shared by the fuzz targets: the input as text, a check that stops
// the run with a message (libFuzzer then keeps the input as a crash), one
// world per process for parsers that need one, and a memory file for
// readers that take a path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <sys/mman.h>
#include <unistd.h>

#include "engine/Log.h"
#include "engine/World.h"

namespace Mirvel::Fuzz {

inline std::string_view Text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

[[noreturn]] inline void Fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "fuzz check failed: %s\n%s\n", what, detail.c_str());
  std::abort();
}

#define MIRVEL_FUZZ_CHECK(condition, detail)                        \
  do {                                                              \
    if (!(condition)) ::Mirvel::Fuzz::Fail(#condition, (detail));   \
  } while (false)

// One quiet world for the whole run, current from the first call on. Its
// log is bounded, so millions of inputs cost no more memory than a few.
inline Engine::World& TheWorld() {
  static Engine::World* world = [] {
    auto* w = new Engine::World();
    w->MakeCurrent();
    return w;
  }();
  return *world;
}

// Forgets the log lines an input wrote when it ends. Kept lines would count
// as memory the input did not give back, and libFuzzer would then look for
// leaks after every such input, which costs more than the parser.
struct ForgetLogLines {
  ForgetLogLines() = default;
  ForgetLogLines(const ForgetLogLines&) = delete;
  ForgetLogLines& operator=(const ForgetLogLines&) = delete;
  ~ForgetLogLines() {
    Engine::Log::ProcessSink().Clear();
    if (Engine::World* world = Engine::World::Current()) world->GetLog().Clear();
  }
};

// Puts the bytes in a file (no flush to the disk: a fuzz run needs no
// durability, and thousands of flushes a second would be the whole run).
inline void WriteFile(const std::string& path, std::string_view bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) Fail("fopen", "cannot write " + path);
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) Fail("fwrite", path);
  std::fclose(file);
}

// The bytes in an anonymous memory file, reachable through a path
// ("/proc/self/fd/N") for readers that open files; closed with the object.
class MemoryFile {
 public:
  MemoryFile(const std::uint8_t* data, std::size_t size) {
    fd_ = ::memfd_create("mirvel-fuzz", MFD_CLOEXEC);
    if (fd_ < 0) Fail("memfd_create", "no memory file");
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = ::write(fd_, data + done, size - done);
      if (n <= 0) Fail("write", "the memory file cannot be filled");
      done += static_cast<std::size_t>(n);
    }
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  ~MemoryFile() { ::close(fd_); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  const std::string& Path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace Mirvel::Fuzz
