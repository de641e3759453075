/*
 * Keeps a bounded list of diagnostic lines and can mirror them to standard error. The free
 * functions pick a sink and pass the text to Write, which makes it printable, stores and counts
 * it, then echoes it. Markup is removed only from the echoed copy, so Lines and Contains still see
 * the tags. The mutex is not recursive: a member holding it must not call another that locks it.
 */
#include "engine/Log.h"

#include <cstdio>
#include <string>

#include "engine/InputNesting.h"
#include "engine/World.h"

namespace Mirvel::Engine {

namespace {

// The app's rich-text tags ("<color=green>", "</b>") mean nothing on a terminal.
std::string WithoutMarkup(std::string_view text) {
  static constexpr std::string_view kTags[] = {"color", "b", "i", "size"};
  std::string plain;
  plain.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // "<color=green>ok</color> a<b" becomes "ok a<b": a leading slash and anything from "=" on are
    // ignored when matching, while unknown tags and a "<" that is never closed stay as text.
    // Matching is case-sensitive.
    if (text[i] == '<') {
      const std::size_t close = text.find('>', i);
      std::string_view inside = close == std::string_view::npos ? std::string_view() : text.substr(i + 1, close - i - 1);
      if (!inside.empty() && inside.front() == '/') inside.remove_prefix(1);
      inside = inside.substr(0, inside.find('='));
      bool tag = false;
      for (std::string_view t : kTags) tag = tag || inside == t;
      if (tag) {
        // The loop's own increment then steps past the ">".
        i = close;
        continue;
      }
    }
    plain += text[i];
  }
  return plain;
}

}  // namespace

void ConsoleLog::Write(LogLevel level, std::string_view raw) {
  // Lines quote outside text (server keys, names, paths): a newline or an
  // escape sequence in it must not forge a line or drive the terminal.
  const std::string text = PrintableText(raw);
  std::lock_guard lock(mutex_);
  lines_.push_back(LogLine{level, text});
  // The level is the array index, so counts_ needs a slot for each LogLevel value.
  ++counts_[static_cast<std::size_t>(level)];
  // Each call adds one line, so removing one is enough to restore the bound.
  if (lines_.size() > kMaxLines) {
    lines_.pop_front();
    ++dropped_;
  }
  if (echo_) {
    const char* tag = level == LogLevel::Error ? "error: " : level == LogLevel::Warning ? "warning: " : "";
    const std::string plain = WithoutMarkup(text);
    std::fprintf(stderr, "%s%s%s\n", prefix_.c_str(), tag, plain.c_str());
  }
}

std::vector<LogLine> ConsoleLog::Lines() const {
  std::lock_guard lock(mutex_);
  // Returns a copy made under the lock, which the caller can read while other threads go on
  // writing.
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

// Echo and prefix are settings, not content, and survive a clear.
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
  // Built on first use, so lines logged during static initialisation already have a sink.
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
