#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/storage/AtomicFile.h"

namespace Mirvel::Platform::Storage {
namespace {

namespace fs = std::filesystem;

struct Folder {
  explicit Folder(const std::string& name)
      : path(fs::temp_directory_path() / ("mirvel-" + name + "-" + std::to_string(::getpid()))) {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~Folder() { fs::remove_all(path); }
  fs::path path;
};

int TemporaryFilesIn(const fs::path& folder) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator(folder)) count += entry.path().extension() == ".tmp";
  return count;
}

void Touch(const fs::path& file) { std::ofstream(file) << "left"; }

// A process id that no process has now: a child that has ended and been reaped.
pid_t EndedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

// Runs `work` in a process of its own, as a fresh start of the app would.
int InNewProcess(void (*work)(const fs::path&), const fs::path& target) {
  const pid_t child = ::fork();
  if (child == 0) {
    work(target);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(AtomicFileLeftovers, OnlyTheTemporaryFilesOfEndedWritersAreRemoved) {
  Folder folder("leftovers");
  const std::string dead = std::to_string(EndedProcess());
  const std::string alive = std::to_string(::getppid());
  const fs::path left = folder.path / ("tour.json." + dead + "-3-0123abcd.tmp");
  const fs::path download = folder.path / ("photo.jpg." + dead + "-0-ffffffff.part");
  const fs::path running = folder.path / ("tour.json." + alive + "-1-0123abcd.tmp");
  const fs::path own = folder.path / ("tour.json." + std::to_string(::getpid()) + "-1-0123abcd.tmp");
  const fs::path others[] = {folder.path / "notes.tmp", folder.path / ("tour.json." + dead + "-3-0123ABCD.tmp"),
                             folder.path / ("tour.json." + dead + "-x-0123abcd.tmp"),
                             folder.path / ("." + dead + "-3-0123abcd.tmp"), folder.path / "tour.json"};
  for (const fs::path& file : {left, download, running, own}) Touch(file);
  for (const fs::path& file : others) Touch(file);

  EXPECT_EQ(RemoveLeftTemporaryFiles(folder.path), 2u);
  EXPECT_FALSE(fs::exists(left));
  EXPECT_FALSE(fs::exists(download));
  EXPECT_TRUE(fs::exists(running));
  EXPECT_TRUE(fs::exists(own));
  for (const fs::path& file : others) EXPECT_TRUE(fs::exists(file)) << file;
  EXPECT_EQ(RemoveLeftTemporaryFiles(folder.path / "missing"), 0u);
}

// A writer killed in the middle of its saves leaves its temporary file; the
// next start of the app removes it with its first save there and keeps the
// temporary file of a writer that still runs.
TEST(AtomicFileLeftovers, AKilledWriterLeavesNothingAfterTheNextStart) {
  Folder folder("killed-writer");
  const fs::path target = folder.path / "tour.json";
  const fs::path running = folder.path / ("tour.json." + std::to_string(::getpid()) + "-9-0123abcd.tmp");
  Touch(running);

  int left = 0;
  for (int round = 0; round < 20 && left == 0; ++round) {
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
      const std::string bytes(4 * 1024 * 1024, 'w');
      for (;;) WriteAtomically(target, bytes);
    }
    // Killed while one of its temporary files is there (bounded wait).
    for (int i = 0; i < 20000 && TemporaryFilesIn(folder.path) < 2; ++i) ::usleep(500);
    ::kill(writer, SIGKILL);
    int status = 0;
    ::waitpid(writer, &status, 0);
    left = TemporaryFilesIn(folder.path) - 1;
  }
  ASSERT_GT(left, 0) << "no kill met a write in progress";

  EXPECT_EQ(InNewProcess([](const fs::path& t) { ::_exit(WriteAtomically(t, "fresh").empty() ? 0 : 1); }, target), 0);
  EXPECT_EQ(*ReadWholeFile(target), "fresh");
  EXPECT_EQ(TemporaryFilesIn(folder.path), 1);
  EXPECT_TRUE(fs::exists(running));
}

}  // namespace
}  // namespace Mirvel::Platform::Storage
