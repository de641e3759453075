// The console log: every diagnostic line of the app goes here. mirvel echoes
// it to standard error; tests read the lines back.
//
// Each world has its own sink (two worlds are two devices); a line written
// while no world is current goes to the process sink. A sink keeps its newest
// kMaxLines lines; older ones are dropped (and counted), so a run that logs
// without end holds a bounded amount of memory. Count and Dropped count every
// line written since the last Clear.
//
// Thread rules: any thread may write; the sink is guarded by a mutex.
#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Mirvel::Engine {

enum class LogLevel { Info, Warning, Error };

struct LogLine {
  LogLevel level;
  std::string text;
};

class ConsoleLog {
 public:
  static constexpr std::size_t kMaxLines = 20000;

  void Write(LogLevel level, std::string_view text);
  // The kept lines, oldest first.
  std::vector<LogLine> Lines() const;
  // True when some kept line contains the text.
  bool Contains(std::string_view text) const;
  // Lines of that level written since the last Clear, dropped ones included.
  std::size_t Count(LogLevel level) const;
  // Lines dropped to keep the bound since the last Clear.
  std::size_t Dropped() const;
  void Clear();
  // Echo every new line to standard error with its level.
  void SetEcho(bool echo);
  void SetPrefix(std::string prefix);

 private:
  mutable std::mutex mutex_;
  std::deque<LogLine> lines_;
  std::array<std::size_t, 3> counts_{};
  std::size_t dropped_ = 0;
  bool echo_ = false;
  std::string prefix_;
};

namespace Log {
// The sink of the current world, else the process sink.
ConsoleLog& Sink();
ConsoleLog& ProcessSink();
void Info(std::string_view text);
void Warning(std::string_view text);
void Error(std::string_view text);
}  // namespace Log

}  // namespace Mirvel::Engine
