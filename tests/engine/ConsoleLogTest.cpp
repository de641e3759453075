/*
 * Checks a log that keeps a bounded number of the newest lines while its counts per level cover
 * every line written, from one thread or several. Dropped gives the difference between the two.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/Log.h"

namespace Mirvel::Engine {
namespace {

// A world that logs without end (a parser fed thousands of bad members, a
// warning every frame) holds the newest lines only; counts stay exact.
TEST(ConsoleLog, KeepsTheNewestLinesUpToItsBoundAndCountsEveryLine) {
  ConsoleLog log;
  const std::size_t total = ConsoleLog::kMaxLines + 250;
  for (std::size_t i = 0; i < total; ++i)
    log.Write(i % 2 ? LogLevel::Warning : LogLevel::Info, "line " + std::to_string(i));
  const std::vector<LogLine> lines = log.Lines();
  ASSERT_EQ(lines.size(), ConsoleLog::kMaxLines);
  EXPECT_EQ(lines.front().text, "line 250");
  EXPECT_EQ(lines.back().text, "line " + std::to_string(total - 1));
  EXPECT_EQ(log.Dropped(), 250u);
  EXPECT_EQ(log.Count(LogLevel::Info) + log.Count(LogLevel::Warning), total);
  EXPECT_FALSE(log.Contains("line 249 "));
  EXPECT_TRUE(log.Contains("line 250"));
  log.Clear();
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_EQ(log.Dropped(), 0u);
  EXPECT_EQ(log.Count(LogLevel::Warning), 0u);
}

TEST(ConsoleLog, WritersOnSeveralThreadsLoseNoCount) {
  ConsoleLog log;
  constexpr int kThreads = 4;
  constexpr int kLines = 8000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&log] {
      for (int i = 0; i < kLines; ++i) log.Write(LogLevel::Error, "x");
    });
  for (auto& t : threads) t.join();
  // Reading after the joins makes the totals exact: 4 * 8000 = 32000. The checks below need
  // kMaxLines to be no larger than that, or the log would not fill up and the unsigned subtraction
  // would wrap.
  EXPECT_EQ(log.Count(LogLevel::Error), static_cast<std::size_t>(kThreads * kLines));
  EXPECT_EQ(log.Lines().size(), ConsoleLog::kMaxLines);
  EXPECT_EQ(log.Dropped(), static_cast<std::size_t>(kThreads * kLines) - ConsoleLog::kMaxLines);
}

}  // namespace
}  // namespace Mirvel::Engine
