/*
 * Hands events from the main thread to a writer thread through a queue guarded by one mutex.
 * LogEvent renders the line and wakes Run, which swaps the whole queue out and appends it with the
 * lock released. Flush waits for an empty queue and an idle writer; the destructor lets Run write
 * what is still queued, then joins it.
 */
#include "platform/cloud/JsonLinesAnalyticsSink.h"

#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/Log.h"

namespace Mirvel::Platform::Cloud {

JsonLinesAnalyticsSink::JsonLinesAnalyticsSink(std::filesystem::path file)
    : file_(std::move(file)), thread_([this] { Run(); }) {}

JsonLinesAnalyticsSink::~JsonLinesAnalyticsSink() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

std::string JsonLinesAnalyticsSink::ToJsonLine(const AnalyticsEvent& event) {
  nlohmann::ordered_json params = nlohmann::ordered_json::object();
  for (const AnalyticsParameter& p : event.parameters)
    std::visit([&](const auto& v) { params[p.name] = v; }, p.value);
  nlohmann::ordered_json line;
  line["event"] = event.name;
  line["params"] = std::move(params);
  return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void JsonLinesAnalyticsSink::LogEvent(const AnalyticsEvent& event) {
  if (!enabled_) return;
  {
    std::lock_guard lock(mutex_);
    lines_.push_back(ToJsonLine(event) + "\n");
  }
  wake_.notify_all();
}

void JsonLinesAnalyticsSink::Flush() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return lines_.empty() && !busy_; });
}

void JsonLinesAnalyticsSink::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !lines_.empty(); });
    // Tests the queue, not stopping_: a stop with lines still queued writes them first.
    if (lines_.empty()) return;
    std::deque<std::string> batch;
    batch.swap(lines_);
    // Tells Flush that lines have left the queue but are not in the file yet.
    busy_ = true;
    lock.unlock();
    std::error_code ec;
    std::filesystem::create_directories(file_.parent_path(), ec);
    std::ofstream out(file_, std::ios::binary | std::ios::app);
    for (const std::string& text : batch) out << text;
    out.flush();
    if (!out) Engine::Log::Warning("Analytics: could not append to " + file_.string());
    lock.lock();
    busy_ = false;
    idle_.notify_all();
  }
}

}  // namespace Mirvel::Platform::Cloud
