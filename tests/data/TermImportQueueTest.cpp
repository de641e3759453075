// Localization-term imports asked for through the database manager run one
// at a time per device, each callback exactly once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/DatabaseManagerTestSupport.h"
#include "data/TermImportQueue.h"

namespace Mirvel::Data {
namespace {

using Testing::Device;

TEST(TermImportQueue, ThreeRequestsInQuickSuccessionRunOneAfterAnother) {
  Device device;
  // Held replies keep an import open until ReleaseHeld, so the queue can be examined while one is
  // running.
  device.sheet->holdReplies = true;
  std::vector<int> calls;
  for (int i = 1; i <= 3; ++i) device.manager->DownloadLocalizationTerms([&calls, i] { calls.push_back(i); });
  TermImportQueue& queue = TermImportQueue::Of(device.world);
  EXPECT_TRUE(queue.IsBusy());
  // The running import is not counted as waiting: of three requests one runs and two wait.
  EXPECT_EQ(queue.WaitingCount(), 2u);

  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    device.world.StepFrames(2);
    EXPECT_EQ(device.sheet->HeldCount(), 1u) << "only one import reads the spreadsheet at a time";
    // While round n is held, only the n - 1 earlier requests have called back. In round 2, for
    // example, calls holds just the 1, and the 2 follows once the reply is released.
    EXPECT_EQ(calls.size(), static_cast<std::size_t>(round - 1));
    device.sheet->ReleaseHeld();
    device.world.StepFrames(2);
    EXPECT_EQ(calls.size(), static_cast<std::size_t>(round));
  }
  device.world.StepFrames(3);
  EXPECT_EQ(calls, (std::vector<int>{1, 2, 3}));
  // Requests are not merged: three requests cause three reads and three refreshes.
  EXPECT_EQ(device.sheet->reads, 3);
  EXPECT_FALSE(queue.IsBusy());
  EXPECT_EQ(device.editor.organizerRefreshes, 3);
}

TEST(TermImportQueue, AFailedImportEndsItsRequestAndTheNextOneProceeds) {
  Device device;
  device.sheet->failReads = true;
  std::vector<int> calls;
  device.manager->DownloadLocalizationTerms([&] { calls.push_back(1); });
  device.manager->DownloadLocalizationTerms([&] { calls.push_back(2); });
  ASSERT_TRUE(device.Pump([&] { return calls.size() == 2; }));
  // The extra frames give a repeated callback the chance to show up before the calls are compared.
  device.world.StepFrames(3);
  EXPECT_EQ(calls, (std::vector<int>{1, 2}));
  EXPECT_EQ(device.ConsoleLines(Engine::LogLevel::Warning).size(), 2u);
}

TEST(TermImportQueue, ARequestMadeInACallbackWaitsBehindThoseAlreadyWaiting) {
  Device device;
  std::vector<std::string> calls;
  device.manager->DownloadLocalizationTerms([&] {
    calls.push_back("first");
    // By the time the first callback runs, "second" is already in the queue, so this request lines
    // up behind it. Starting it straight from the callback would put it ahead and change the order
    // checked below.
    device.manager->DownloadLocalizationTerms([&] { calls.push_back("asked by first"); });
  });
  device.manager->DownloadLocalizationTerms([&] { calls.push_back("second"); });
  ASSERT_TRUE(device.Pump([&] { return calls.size() == 3; }));
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "asked by first"}));
}

TEST(TermImportQueue, ImportsAppliedBeforeTheCallbackAndAnsweredAtOnceWithoutSpreadsheet) {
  Device device;
  device.sheet->text = "Key,Type,Desc,English [en]\r\nscene001.title,Text,,Cathedral\r\n";
  std::string seen;
  device.manager->DownloadLocalizationTerms([&] {
    // The lookup happens inside the callback, so it finds the title only if the terms were applied
    // before the callback ran.
    seen = Platform::Localization::LocalizationManager::Of(device.world).GetTranslationOrEmpty("scene001.title");
  });
  ASSERT_TRUE(device.Pump([&] { return !seen.empty(); }));
  EXPECT_EQ(seen, "Cathedral");

  // With no spreadsheet the callback runs inside the request itself, so no frames are stepped. The
  // queue has to become free again even when an import ends before the call that started it has
  // returned.
  device.terms.SetSpreadsheet(nullptr);
  int calls = 0;
  device.manager->DownloadLocalizationTerms([&] { ++calls; });
  EXPECT_EQ(calls, 1) << "the source reports at once, so the queue does too";
  EXPECT_FALSE(TermImportQueue::Of(device.world).IsBusy());
}

TEST(TermImportQueue, EachDeviceHasItsOwnQueue) {
  Device guide;
  // This reply is never released, so the first device's import stays open to the end of the test
  // and its queue is still busy at the last check.
  guide.sheet->holdReplies = true;
  int guideCalls = 0;
  guide.manager->DownloadLocalizationTerms([&] { ++guideCalls; });

  Device guest;  // made current from here on
  int guestCalls = 0;
  guest.manager->DownloadLocalizationTerms([&] { ++guestCalls; });
  ASSERT_TRUE(guest.Pump([&] { return guestCalls == 1; })) << "not held up by the other device's import";
  EXPECT_EQ(guideCalls, 0);
  EXPECT_TRUE(TermImportQueue::Of(guide.world).IsBusy());
}

}  // namespace
}  // namespace Mirvel::Data
