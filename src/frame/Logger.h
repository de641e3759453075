// Logger: the in-app debug log. Any code, on any thread, hands it lines with
// the static LogToUI: three line channels kept for the whole run and two
// value channels (current scene and station id). A Logger component in the
// main scene refreshes the open log panels and the two id fields each frame.
// The statics work on the current world's store (one per device, LogStore).
//
// Gate: lines are kept only in the development editor, or in a debug build
// while the admin flag is on or the app state is gone; see
// IsRecordingAllowed. Thread rules: statics from any thread (see LogStore for
// the main-thread rule); the component, its fields and the setters: main only.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Component.h"
#include "engine/ITextField.h"
#include "engine/WeakPtr.h"
#include "frame/LogFormat.h"

namespace Mirvel::General {

class LogController;
class LogStore;

// What kind of build the app is. By default both read the compiler's debug
// flag once (a build without NDEBUG counts as a debug build and, as our host
// is the development tool, as the development editor too); tests and the
// host override them per world with Logger::SetBuildFlags.
struct LogBuildFlags {
  bool developmentEditor = false;
  bool debugBuild = false;
  friend bool operator==(const LogBuildFlags&, const LogBuildFlags&) = default;
};

class Logger : public Engine::Component {
 public:
  enum class LogType : int { Logic = 0, ARTracking = 1, Scenes = 2, SceneID = 3, StationID = 4 };

  // The most rows a panel keeps before it drops its oldest (so it shows at most 1001).
  static constexpr int visibleMessageCount = 1000;
  // "[HH:mm:ss] ".
  static constexpr std::size_t timePrefixLength = 11;

  // The admin flag as the gate reads it; nullopt when the app state no longer
  // exists (the app is shutting down).
  using AdminFlagSource = std::function<std::optional<bool>()>;

  // Records a line ("[HH:mm:ss] " + message, local time of the world clock)
  // or replaces a value (SceneID, StationID: the message as it is), and
  // echoes line channels to the console ("Error..." as an error). A type
  // outside the five is only echoed. Never fails for the caller; dropped
  // silently while the gate is closed.
  static void LogToUI(LogType logType, std::string_view message) noexcept;
  // Formats (see FormatLogText) and records, only while the gate is open.
  static void LogFormatToUI(LogType logType, std::string_view format, std::initializer_list<LogArg> args = {}) noexcept;
  static void LogFormatToUI(LogType logType, std::string_view format, std::span<const LogArg> args) noexcept;
  // Writes the object's text to the console, only while the gate is open.
  static void LogToConsole(const LogArg& object) noexcept;
  // Marks all five channels dirty, so the next refresh redraws every view.
  static void ForceUpdate();

  // The one rule behind LogToUI, LogFormatToUI and LogToConsole. `admin` is
  // asked only in a debug build outside the editor; an empty source reads as
  // the flag off.
  static bool IsRecordingAllowed(LogBuildFlags build, const AdminFlagSource& admin);
  // The rule applied to the current world's settings.
  static bool IsRecording();
  static LogBuildFlags CompiledBuildFlags();
  // The current world's flags (CompiledBuildFlags until set).
  static LogBuildFlags GetBuildFlags();
  static void SetBuildFlags(LogBuildFlags flags);
  // The current world's admin flag. By default AppStatus's IsAdmin (which
  // reads false in this app) and nullopt once AppStatus is gone; an empty
  // source puts that default back. Main thread only.
  static void SetAdminFlagSource(AdminFlagSource source);

  // The current world's channels, read under their locks.
  static std::vector<std::string> Lines(LogType logType);
  static std::string ValueText(LogType logType);
  static bool IsDirty(LogType logType);
  // "Logic", "ARTracking", "Scenes", "SceneID", "StationID"; the number for other values.
  static std::string LogTypeName(LogType logType);

  // Set in the scene; a panel writes itself into its channel's slot when it
  // is initialised. A destroyed panel or field counts as none.
  Engine::WeakPtr<LogController> LogicLogController;
  Engine::WeakPtr<LogController> ARTrackingLogController;
  Engine::WeakPtr<LogController> ScenesLogController;
  Engine::WeakPtr<Engine::ITextField> SceneIDText;
  Engine::WeakPtr<Engine::ITextField> StationIDText;
  // Set when a panel is initialised or by the composition root.
  bool loggingEnabled = false;

  // The slot of a line channel; nullptr for the value types.
  Engine::WeakPtr<LogController>* PanelSlot(LogType logType);

  // The refresh (run every frame from 0.5 s after Start): with loggingEnabled
  // and the admin flag on, hands the dirty line channels to their panels
  // (ARTracking, Logic, Scenes) and writes the dirty values into their fields.
  void UpdateWidgets();

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;

 private:
  // This world's store, found once: the registry's entry for a world stays
  // the same while the world lives, and finding it takes the registry's lock.
  LogStore& Store();
  std::shared_ptr<LogStore> store_;
};

}  // namespace Mirvel::General
