/*
 * Decides whether log calls are recorded, stores them, and shows what was stored. The static calls
 * look up the current world's store, pass the gate, write a line or value, and echo messages other
 * than values to the engine log. The component makes the store in Awake, refreshes the cached
 * values in Update, and from the timer set in Start runs UpdateWidgets, which moves dirty channels
 * into panels and text fields. The two sides meet only in the store, so logging needs no open
 * panel.
 */
#include "frame/Logger.h"

#include <cstdio>

#include "engine/Log.h"
#include "engine/Scheduler.h"
#include "engine/World.h"
#include "engine/ITextField.h"
#include "frame/LogController.h"
#include "frame/LogStore.h"

namespace Mirvel::General {

namespace {

using LogType = Logger::LogType;

bool IsLineType(LogType t) { return t == LogType::Logic || t == LogType::ARTracking || t == LogType::Scenes; }
bool IsValueType(LogType t) { return t == LogType::SceneID || t == LogType::StationID; }

std::string TimePrefix(const Engine::DateTime& t) {
  // "[12:34:56] " takes 11 characters and a terminator; snprintf cuts off longer text instead of
  // overrunning.
  char buf[16];
  std::snprintf(buf, sizeof buf, "[%02d:%02d:%02d] ", t.hour, t.minute, t.second);
  return buf;
}

bool GateOpen(LogStore* store) {
  if (!store) {
    // No world: only the build decides; the app state is gone with the world.
    return Logger::IsRecordingAllowed(Logger::CompiledBuildFlags(), [] { return std::optional<bool>(); });
  }
  // Passed as a callable so that AdminFlag, which may reach for the app state, runs only if the
  // build flags leave the decision to it.
  return Logger::IsRecordingAllowed(store->BuildFlags(), [store] { return store->AdminFlag(); });
}

LogBuildFlags BuildOf(const LogStore* store) { return store ? store->BuildFlags() : Logger::CompiledBuildFlags(); }

// A panel already being destroyed counts as absent, so the refresh does not hand it lines.
LogController* LivePanel(const Engine::WeakPtr<LogController>& slot) {
  LogController* panel = slot.Get();
  return panel && !panel->IsDestroying() ? panel : nullptr;
}

}  // namespace

// Both flags move together here; a debug build outside the editor arises only through
// SetBuildFlags.
LogBuildFlags Logger::CompiledBuildFlags() {
#ifdef NDEBUG
  return {false, false};
#else
  return {true, true};
#endif
}

// The editor records without asking and a release build refuses without asking. Otherwise the
// source decides: false closes the gate, while true or no answer opens it. An empty source closes
// it.
bool Logger::IsRecordingAllowed(LogBuildFlags build, const AdminFlagSource& admin) {
  if (build.developmentEditor) return true;
  if (!build.debugBuild) return false;
  if (!admin) return false;
  const std::optional<bool> flag = admin();
  return !flag.has_value() || *flag;
}

bool Logger::IsRecording() { return GateOpen(LogStore::OfCurrent().get()); }

LogBuildFlags Logger::GetBuildFlags() { return BuildOf(LogStore::OfCurrent().get()); }

void Logger::SetBuildFlags(LogBuildFlags flags) {
  // Without a current world there is nowhere to keep the setting, so it is dropped.
  if (auto store = LogStore::OfCurrent()) store->SetBuildFlags(flags);
}

void Logger::SetAdminFlagSource(AdminFlagSource source) {
  if (auto store = LogStore::OfCurrent()) store->SetAdminFlagSource(std::move(source));
}

void Logger::LogToUI(LogType logType, std::string_view message) noexcept {
  try {
    Engine::World* world = Engine::World::Current();
    // The shared_ptr keeps the store alive through this call even if its world leaves the table
    // meanwhile.
    const std::shared_ptr<LogStore> store = world ? LogStore::Of(*world) : nullptr;
    if (!GateOpen(store.get())) return;
    if (IsValueType(logType)) {
      if (store) store->SetValue(logType, std::string(message));
      return;  // values are never echoed
    }
    // Without a store, or for a type that is neither a line nor a value, nothing is kept but the
    // echo below still runs.
    if (store && IsLineType(logType)) {
      std::string line = TimePrefix(store->LocalNow(*world));
      line += message;
      store->Append(logType, std::move(line));
    }
    const LogBuildFlags build = BuildOf(store.get());
    if (build.developmentEditor || build.debugBuild) {
      // The echo is the line without its time prefix, i.e. the message.
      if (message.starts_with("Error"))
        Engine::Log::Error(message);
      else
        Engine::Log::Info(message);
    }
  } catch (...) {
    // Recording must never fail for the caller; a line lost to a failed
    // allocation is the only consequence.
  }
}

void Logger::LogFormatToUI(LogType logType, std::string_view format, std::initializer_list<LogArg> args) noexcept {
  LogFormatToUI(logType, format, std::span<const LogArg>(args.begin(), args.size()));
}

void Logger::LogFormatToUI(LogType logType, std::string_view format, std::span<const LogArg> args) noexcept {
  try {
    // Checked first to skip the formatting work when the gate is closed; LogToUI checks again
    // before it writes.
    if (!IsRecording()) return;
    LogToUI(logType, FormatLogText(format, args));
  } catch (...) {
  }
}

void Logger::LogToConsole(const LogArg& object) noexcept {
  try {
    if (!IsRecording()) return;
    Engine::Log::Info(object.Text());
  } catch (...) {
  }
}

void Logger::ForceUpdate() {
  if (auto store = LogStore::OfCurrent()) store->MarkAllDirty();
}

std::vector<std::string> Logger::Lines(LogType logType) {
  auto store = LogStore::OfCurrent();
  return store ? store->Lines(logType) : std::vector<std::string>{};
}

std::string Logger::ValueText(LogType logType) {
  auto store = LogStore::OfCurrent();
  return store ? store->Value(logType) : std::string();
}

bool Logger::IsDirty(LogType logType) {
  auto store = LogStore::OfCurrent();
  return store && store->IsDirty(logType);
}

std::string Logger::LogTypeName(LogType logType) {
  switch (logType) {
    case LogType::Logic: return "Logic";
    case LogType::ARTracking: return "ARTracking";
    case LogType::Scenes: return "Scenes";
    case LogType::SceneID: return "SceneID";
    case LogType::StationID: return "StationID";
  }
  // A number without a case above still gets a printable name.
  return std::to_string(static_cast<int>(logType));
}

Engine::WeakPtr<LogController>* Logger::PanelSlot(LogType logType) {
  switch (logType) {
    case LogType::Logic: return &LogicLogController;
    case LogType::ARTracking: return &ARTrackingLogController;
    case LogType::Scenes: return &ScenesLogController;
    default: return nullptr;
  }
}

void Logger::Awake() {
  // Makes this world's store on the main thread, before any worker writes.
  Store();
}

LogStore& Logger::Store() {
  // Made on demand, so the order in which Awake, Update and the timer first come here does not
  // matter.
  if (!store_) store_ = LogStore::Of(GetWorld());
  return *store_;
}

void Logger::Start() {
  // Unscaled: the log keeps showing lines while the game's time is paused.
  Own(GetWorld().GetScheduler().Every(
      0, [this] { UpdateWidgets(); }, 0.5, Anchor().Flag(), Engine::TimeMode::Unscaled));
}

void Logger::Update() { Store().RefreshForOtherThreads(GetWorld()); }

void Logger::UpdateWidgets() {
  if (!loggingEnabled) return;
  // Called to make sure store_ is set before it is copied below.
  Store();
  // Held for the call: a panel's handler may destroy this logger.
  const std::shared_ptr<LogStore> store = store_;
  // No answer counts as off here, though it counts as on for recording. Leaving before any take
  // keeps the dirty flags, so pending changes show once the flag is on.
  if (!store->AdminFlag().value_or(false)) return;

  for (LogType type : {LogType::ARTracking, LogType::Logic, LogType::Scenes}) {
    // PanelSlot is non-null for these three types, so it can be dereferenced directly. If no live
    // panel is found, the take below only clears the flag.
    LogController* panel = LivePanel(*PanelSlot(type));
    // The lines are copied out under the channel's lock and handed over
    // after it, so a panel that logs while it takes them cannot deadlock.
    auto taken = store->TakeDirtyLines(type, panel ? std::optional(panel->previousListSize) : std::nullopt,
                                       static_cast<std::size_t>(visibleMessageCount) + 1);
    // The list may be empty, for example after ForceUpdate with no new lines; the panel is still
    // called.
    if (taken && panel) panel->UpdateScrollerWithLogStrings(taken->lines, taken->firstIndex);
  }
  for (auto [type, field] : {std::pair{LogType::SceneID, &SceneIDText}, std::pair{LogType::StationID, &StationIDText}}) {
    // An unset field leaves the channel dirty, so the text is delivered once a field is assigned.
    Engine::ITextField* target = field->Get();
    if (auto text = store->TakeDirtyValue(type, target != nullptr)) target->SetText(*text);
  }
}

}  // namespace Mirvel::General
