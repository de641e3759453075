#include "engine/Log.h"

#include <cstdio>

#include "engine/InputNesting.h"
#include "engine/World.h"

namespace Mirvel::Engine {

void ConsoleLog::Write(LogLevel level, std::string_view raw) {
  // Lines quote outside text (server keys, names, paths): a newline or an
  // escape sequence in it must not forge a line or drive the terminal.
  const std::string text = PrintableText(raw);
  std::lock_guard lock(mutex_);
  lines_.push_back(LogLine{level, text});
  ++counts_[static_cast<std::size_t>(level)];
  if (lines_.size() > kMaxLines) {
    lines_.pop_front();
    ++dropped_;
  }
  if (echo_) {
    const char* tag = level == LogLevel::Error ? "error: " : level == LogLevel::Warning ? "warning: " : "";
    std::fprintf(stderr, "%s%s%.*s\n", prefix_.c_str(), tag, static_cast<int>(text.size()), text.data());
  }
}

std::vector<LogLine> ConsoleLog::Lines() const {
  std::lock_guard lock(mutex_);
  return std::vector<LogLine>(lines_.begin(), lines_.end());
}

bool ConsoleLog::Contains(std::string_view text) const {
  std::lock_guard lock(mutex_);
  for (const auto& l : lines_)
    if (l.text.find(text) != std::string::npos) return true;
  return false;
}

std::size_t ConsoleLog::Count(LogLevel level) const {
  std::lock_guard lock(mutex_);
  return counts_[static_cast<std::size_t>(level)];
}

std::size_t ConsoleLog::Dropped() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

void ConsoleLog::Clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
  counts_ = {};
  dropped_ = 0;
}

void ConsoleLog::SetEcho(bool echo) {
  std::lock_guard lock(mutex_);
  echo_ = echo;
}

void ConsoleLog::SetPrefix(std::string prefix) {
  std::lock_guard lock(mutex_);
  prefix_ = std::move(prefix);
}

namespace Log {
ConsoleLog& ProcessSink() {
  static ConsoleLog sink;
  return sink;
}
ConsoleLog& Sink() {
  World* w = World::Current();
  return w ? w->GetLog() : ProcessSink();
}
void Info(std::string_view text) { Sink().Write(LogLevel::Info, text); }
void Warning(std::string_view text) { Sink().Write(LogLevel::Warning, text); }
void Error(std::string_view text) { Sink().Write(LogLevel::Error, text); }
}  // namespace Log

}  // namespace Mirvel::Engine
