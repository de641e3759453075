/*
 * Holds each world's log data, written from any thread and drained by the refresh. Of finds or
 * makes the store through a process-wide table. Append and SetValue change a channel and raise its
 * dirty flag under that channel's lock; the TakeDirty calls read and clear under the same lock, so
 * a write falls either before a take or after it with the flag raised again. The admin answer and
 * local time are asked for on the main thread and cached in atomics for other threads.
 */
#include "frame/LogStore.h"

#include <algorithm>
#include <utility>

#include "engine/World.h"
#include "frame/AppStatus.h"

namespace Mirvel::General {

namespace {

// Worlds and their stores. Workers look stores up here rather than in the
// world's service table, which only the main thread may touch. Never
// destroyed, so a world that outlives static destruction can still leave it.
struct Registry {
  std::mutex lock;
  std::vector<std::pair<const Engine::World*, std::shared_ptr<LogStore>>> entries;
};
Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

// The caller must hold r.lock. The returned shared_ptr keeps the store alive even if its entry is
// erased right afterwards.
std::shared_ptr<LogStore> Find(Registry& r, const Engine::World* world) {
  for (const auto& [w, store] : r.entries)
    if (w == world) return store;
  return nullptr;
}

// A world service: when the world goes, its store leaves the table (before
// the world's memory can be reused by another world).
struct LogStoreLifetime {
  const Engine::World* world = nullptr;
  ~LogStoreLifetime() {
    if (!world) return;
    Registry& r = TheRegistry();
    std::lock_guard lock(r.lock);
    std::erase_if(r.entries, [this](const auto& e) { return e.first == world; });
  }
};

// nullopt means there is no app state, which is kept apart from "not an admin" because
// Logger::IsRecordingAllowed treats the two differently.
std::optional<bool> DefaultAdminFlag() {
  AppStatus* status = AppStatus::Instance();
  if (!status) return std::nullopt;
  return status->IsAdmin();
}

std::int64_t LocalMillis(const Engine::Clock& clock) {
  // Shifts UTC so that FromUnixMillis yields local clock fields: an offset of 120 minutes adds
  // 7200000 ms.
  return clock.UnixMillisNow() + static_cast<std::int64_t>(clock.UtcOffsetMinutes()) * 60000;
}

}  // namespace

// Reading the clock here gives a line from another thread a usable time even before the first
// frame refreshes it.
LogStore::LogStore(Engine::World& world)
    : mainThread_(std::this_thread::get_id()),
      developmentEditor_(Logger::CompiledBuildFlags().developmentEditor),
      debugBuild_(Logger::CompiledBuildFlags().debugBuild),
      localMillisSeen_(LocalMillis(world.GetClock())) {}

std::shared_ptr<LogStore> LogStore::Of(Engine::World& world) {
  Registry& r = TheRegistry();
  {
    std::lock_guard lock(r.lock);
    if (auto found = Find(r, &world)) return found;
  }
  // Built outside the lock, so the table is not blocked while the constructor reads the world's
  // clock.
  auto store = std::make_shared<LogStore>(world);
  {
    std::lock_guard lock(r.lock);
    // Another thread may have added a store since the first look; its store wins and the one made
    // here is dropped.
    if (auto found = Find(r, &world)) return found;
    r.entries.emplace_back(&world, store);
  }
  // Reached only by the call that added the entry. It touches the world's service table, so the
  // first Of for a world belongs on the main thread.
  world.Service<LogStoreLifetime>().world = &world;
  return store;
}

std::shared_ptr<LogStore> LogStore::OfCurrent() {
  Engine::World* world = Engine::World::Current();
  return world ? Of(*world) : nullptr;
}

LogStore::LineChannel* LogStore::LineChannelOf(LogType type) {
  switch (type) {
    case LogType::Logic: return &logicLog_;
    case LogType::ARTracking: return &arTrackingLog_;
    case LogType::Scenes: return &scenesLog_;
    default: return nullptr;
  }
}
const LogStore::LineChannel* LogStore::LineChannelOf(LogType type) const {
  return const_cast<LogStore*>(this)->LineChannelOf(type);
}
LogStore::ValueChannel* LogStore::ValueChannelOf(LogType type) {
  switch (type) {
    case LogType::SceneID: return &sceneIdText_;
    case LogType::StationID: return &stationIdText_;
    default: return nullptr;
  }
}
const LogStore::ValueChannel* LogStore::ValueChannelOf(LogType type) const {
  return const_cast<LogStore*>(this)->ValueChannelOf(type);
}

void LogStore::Append(LogType type, std::string line) {
  LineChannel* c = LineChannelOf(type);
  if (!c) return;
  std::lock_guard lock(c->lock);
  // Lines are only ever added, so an index remembered by a panel keeps meaning the same line.
  c->lines.push_back(std::move(line));
  c->dirty = true;
}

std::vector<std::string> LogStore::Lines(LogType type) const {
  const LineChannel* c = LineChannelOf(type);
  if (!c) return {};
  std::lock_guard lock(c->lock);
  return c->lines;
}

std::size_t LogStore::LineCount(LogType type) const {
  const LineChannel* c = LineChannelOf(type);
  if (!c) return 0;
  std::lock_guard lock(c->lock);
  return c->lines.size();
}

void LogStore::SetValue(LogType type, std::string text) {
  ValueChannel* c = ValueChannelOf(type);
  if (!c) return;
  std::lock_guard lock(c->lock);
  c->text = std::move(text);
  c->dirty = true;
}

std::string LogStore::Value(LogType type) const {
  const ValueChannel* c = ValueChannelOf(type);
  if (!c) return {};
  std::lock_guard lock(c->lock);
  return c->text;
}

bool LogStore::IsDirty(LogType type) const {
  if (const LineChannel* c = LineChannelOf(type)) {
    std::lock_guard lock(c->lock);
    return c->dirty;
  }
  if (const ValueChannel* c = ValueChannelOf(type)) {
    std::lock_guard lock(c->lock);
    return c->dirty;
  }
  return false;
}

void LogStore::MarkAllDirty() {
  // One lock at a time, so no lock order is needed between channels.
  for (LineChannel* c : {&logicLog_, &arTrackingLog_, &scenesLog_}) {
    std::lock_guard lock(c->lock);
    c->dirty = true;
  }
  for (ValueChannel* c : {&sceneIdText_, &stationIdText_}) {
    std::lock_guard lock(c->lock);
    c->dirty = true;
  }
}

std::optional<LogStore::NewLines> LogStore::TakeDirtyLines(LogType type, std::optional<std::size_t> from,
                                                            std::size_t limit) {
  LineChannel* c = LineChannelOf(type);
  if (!c) return std::nullopt;
  std::lock_guard lock(c->lock);
  if (!c->dirty) return std::nullopt;
  // Cleared while the lock is held, so a line appended meanwhile sets it again.
  c->dirty = false;
  NewLines out;
  // With no panel to feed, the flag is cleared and nothing is copied; LogLogic::AddLogView marks
  // the channels dirty again when a panel opens.
  if (!from) return out;
  const std::size_t count = c->lines.size();
  std::size_t start = std::min(*from, count);
  if (count - start > limit) start = count - limit;
  out.firstIndex = start;
  out.lines.assign(c->lines.begin() + static_cast<std::ptrdiff_t>(start), c->lines.end());
  return out;
}

std::optional<std::string> LogStore::TakeDirtyValue(LogType type, bool take) {
  ValueChannel* c = ValueChannelOf(type);
  // Returning before the flag is touched keeps the text pending until there is a field to show it.
  if (!c || !take) return std::nullopt;
  std::lock_guard lock(c->lock);
  if (!c->dirty) return std::nullopt;
  c->dirty = false;
  return c->text;
}

LogBuildFlags LogStore::BuildFlags() const { return {developmentEditor_.load(), debugBuild_.load()}; }

void LogStore::SetBuildFlags(LogBuildFlags flags) {
  developmentEditor_.store(flags.developmentEditor);
  debugBuild_.store(flags.debugBuild);
}

void LogStore::SetAdminFlagSource(Logger::AdminFlagSource source) { adminSource_ = std::move(source); }

std::optional<bool> LogStore::AdminFlag() {
  if (OnMainThread()) {
    const std::optional<bool> flag = adminSource_ ? adminSource_() : DefaultAdminFlag();
    // Packs the three possible answers into one int, so other threads read them in a single atomic
    // load.
    adminSeen_.store(!flag ? 2 : (*flag ? 1 : 0));
    return flag;
  }
  // Starts at 0, so where the flag decides, other threads record nothing until the main thread has
  // asked once.
  const int seen = adminSeen_.load();
  if (seen == 2) return std::nullopt;
  return seen == 1;
}

Engine::DateTime LogStore::LocalNow(Engine::World& world) {
  if (OnMainThread()) {
    const std::int64_t now = LocalMillis(world.GetClock());
    localMillisSeen_.store(now);
    return Engine::Clock::FromUnixMillis(now);
  }
  return Engine::Clock::FromUnixMillis(localMillisSeen_.load());
}

void LogStore::RefreshForOtherThreads(Engine::World& world) {
  if (!OnMainThread()) return;
  localMillisSeen_.store(LocalMillis(world.GetClock()));
  // Only a debug build outside the editor looks at the flag; asking in other
  // builds would make an AppStatus in worlds that have none.
  const LogBuildFlags build = BuildFlags();
  // Called for its side effect: the answer is stored in adminSeen_ and the return value is not
  // needed.
  if (!build.developmentEditor && build.debugBuild) AdminFlag();
}

}  // namespace Mirvel::General
