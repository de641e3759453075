// JsonLinesAnalyticsSink: the default analytics sink. Each event becomes one
// line of JSON appended to a file (by default "analytics.jsonl" in the data
// folder): {"event":NAME,"params":{NAME:VALUE,...}} with the parameters in
// order, integers as integers and doubles with a fraction. Events logged
// while collection is off are dropped, as the service would.
// Thread rules: main thread; the appends run on the sink's own writer
// thread, in order.
#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "platform/cloud/ICloudBackend.h"

namespace Mirvel::Platform::Cloud {

class JsonLinesAnalyticsSink : public IAnalyticsSink {
 public:
  static constexpr const char* kFileName = "analytics.jsonl";

  explicit JsonLinesAnalyticsSink(std::filesystem::path file);
  ~JsonLinesAnalyticsSink() override;

  void LogEvent(const AnalyticsEvent& event) override;
  void SetCollectionEnabled(bool enabled) override { enabled_ = enabled; }
  void SetSessionTimeoutSeconds(double seconds) override { sessionTimeoutSeconds_ = seconds; }
  bool CollectionEnabled() const { return enabled_; }
  double SessionTimeoutSeconds() const { return sessionTimeoutSeconds_; }
  // Waits until every line logged so far is in the file.
  void Flush();

  // The line of one event, without the newline.
  static std::string ToJsonLine(const AnalyticsEvent& event);

 private:
  void Run();

  std::filesystem::path file_;
  bool enabled_ = false;
  double sessionTimeoutSeconds_ = 1800.0;
  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::deque<std::string> lines_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace Mirvel::Platform::Cloud
