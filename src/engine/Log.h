// The console log: every diagnostic line of the app goes here. mirvel echoes
// it to standard error; tests read the lines back.
//
// Each world has its own sink (two worlds are two devices); a line written
// while no world is current goes to the process sink.
//
// Thread rules: any thread may write; the sink is guarded by a mutex.
#pragma once

#include <cstddef>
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
  void Write(LogLevel level, std::string_view text);
  std::vector<LogLine> Lines() const;
  // True when some line contains the text.
  bool Contains(std::string_view text) const;
  std::size_t Count(LogLevel level) const;
  void Clear();
  // Echo every new line to standard error with its level.
  void SetEcho(bool echo);
  void SetPrefix(std::string prefix);

 private:
  mutable std::mutex mutex_;
  std::vector<LogLine> lines_;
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
