// LogStore: the debug log's data for one world (one device): a growing line
// list per line channel and a text per value channel, each with its dirty
// flag under its own lock, plus that world's log settings and the local time
// its main thread last saw (for lines written on other threads).
//
// Owner: the world (kept as a world service, gone with it); Of() finds it
// from any thread through a small process-wide table. The thread that first
// asks for a world's store is taken as its main thread: the composition root
// and the Logger component do so at wake, in tests the test thread does.
// Thread rules: everything is safe from any thread except where noted.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "engine/Clock.h"
#include "frame/Logger.h"

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::General {

class LogStore {
 public:
  using LogType = Logger::LogType;

  // A line channel's lines from `firstIndex` on, copied out under its lock.
  struct NewLines {
    std::size_t firstIndex = 0;
    std::vector<std::string> lines;
  };

  explicit LogStore(Engine::World& world);
  LogStore(const LogStore&) = delete;
  LogStore& operator=(const LogStore&) = delete;

  // The world's store, made on first use (see the main-thread rule above).
  static std::shared_ptr<LogStore> Of(Engine::World& world);
  // The current world's store; nullptr while no world is current.
  static std::shared_ptr<LogStore> OfCurrent();

  // Line channels (Logic, ARTracking, Scenes); other types are ignored.
  void Append(LogType type, std::string line);
  std::vector<std::string> Lines(LogType type) const;
  std::size_t LineCount(LogType type) const;
  // Value channels (SceneID, StationID); other types are ignored.
  void SetValue(LogType type, std::string text);
  std::string Value(LogType type) const;
  bool IsDirty(LogType type) const;
  void MarkAllDirty();

  // For the refresh. A dirty line channel: clears its flag and, when `from`
  // is given, returns its lines from there on, at most the last `limit` of
  // them (the earlier ones would be dropped by the panel anyway). nullopt
  // when the channel is clean.
  std::optional<NewLines> TakeDirtyLines(LogType type, std::optional<std::size_t> from, std::size_t limit);
  // A dirty value channel, when `take` is set: clears its flag and returns
  // the text. nullopt (the flag stays) otherwise.
  std::optional<std::string> TakeDirtyValue(LogType type, bool take);

  bool OnMainThread() const { return std::this_thread::get_id() == mainThread_; }

  LogBuildFlags BuildFlags() const;
  void SetBuildFlags(LogBuildFlags flags);
  // Main thread only.
  void SetAdminFlagSource(Logger::AdminFlagSource source);
  // On the main thread: asks the source and remembers the answer. On other
  // threads: the answer the main thread last had (off until it asked).
  std::optional<bool> AdminFlag();
  // On the main thread: the world clock's local time (remembered). On other
  // threads: the local time the main thread last saw.
  Engine::DateTime LocalNow(Engine::World& world);
  // Main thread, each frame: refreshes what other threads read.
  void RefreshForOtherThreads(Engine::World& world);

 private:
  struct LineChannel {
    mutable std::mutex lock;
    std::vector<std::string> lines;
    bool dirty = false;
  };
  struct ValueChannel {
    mutable std::mutex lock;
    std::string text;
    bool dirty = false;
  };
  LineChannel* LineChannelOf(LogType type);
  const LineChannel* LineChannelOf(LogType type) const;
  ValueChannel* ValueChannelOf(LogType type);
  const ValueChannel* ValueChannelOf(LogType type) const;

  LineChannel logicLog_, arTrackingLog_, scenesLog_;
  ValueChannel sceneIdText_, stationIdText_;

  const std::thread::id mainThread_;
  std::atomic<bool> developmentEditor_;
  std::atomic<bool> debugBuild_;
  Logger::AdminFlagSource adminSource_;  // main thread only
  // Last answer of the admin source: 0 off, 1 on, 2 app state gone.
  std::atomic<int> adminSeen_{0};
  std::atomic<std::int64_t> localMillisSeen_{0};
};

}  // namespace Mirvel::General
