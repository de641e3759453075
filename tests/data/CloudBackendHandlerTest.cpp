/*
 * Drives the cloud handler on a simulated device through sign-in, downloads, uploads, metadata
 * text and analytics. Some tests put a ScriptedBackend behind it, which takes its scripted results
 * in the order of the calls and succeeds once they run out; a scripted Cancelled result stands for
 * a call that never answers. Time moves only when a test steps frames, runs for some seconds or
 * pumps until a condition holds. The scripted tests first step two frames, so that the work of the
 * start-up sign-in is over before they count calls.
 */
#include <gtest/gtest.h>

#include "CloudRig.h"

namespace Mirvel::Data::Testing {
namespace {

using Cloud::CloudError;
using Cloud::CloudErrorCode;

std::shared_ptr<ScriptedBackend> Scripted() { return std::make_shared<ScriptedBackend>(); }

// Counts the answers of one request. Successes and failures are added together so that a test can
// show that a request was answered once, and not once as a failure and again as a late success.
struct Outcome {
  int successes = 0;
  std::vector<std::string> failures;
  int Answers() const { return successes + static_cast<int>(failures.size()); }
};

// Holds only a reference, so the Outcome has to live for as long as the request can still answer.
// The same goes for Failed below.
auto Succeeded(Outcome& o) {
  return [&o] { ++o.successes; };
}
auto Failed(Outcome& o) {
  return [&o](const CloudError& e) { o.failures.push_back(e.message); };
}

// No frame is stepped here, so the anonymous sign-in must already be complete once the device has
// been constructed.
TEST(CloudBackendHandler, SignsInAnonymouslyAtStartAndRaisesTheSucceededEventWithAUser) {
  CloudDevice device;
  EXPECT_TRUE(device.cloud->IsInitialized());
  EXPECT_TRUE(device.cloud->signedIn);
  ASSERT_TRUE(device.cloud->loggedinUser.has_value());
  EXPECT_TRUE(device.cloud->loggedinUser->isAnonymous);
  EXPECT_EQ(device.ConsoleCount("Sign-in completed"), 1);
  EXPECT_EQ(device.cloud->PathToPersistentDataPathUriString("a.json"),
            "file://" + device.world.DataFolder().string() + "/a.json");
  // A string that already is a file URI comes back unchanged, while a plain name is placed under
  // the data folder. The way back also decodes escapes, so "%20" becomes a space.
  EXPECT_EQ(device.cloud->PathToPersistentDataPathUriString("file:///x/a.json"), "file:///x/a.json");
  EXPECT_EQ(CloudBackendHandler::FileUriStringToPath("file:///x/a%20b.json"), "/x/a b.json");
}

TEST(CloudBackendHandler, QueuedDownloadsRunOneAtATimeEachCallbackBeforeTheNextStarts) {
  auto backend = Scripted();
  CloudDevice device({}, backend);
  device.world.StepFrames(2);
  const int before = backend->Count("download");  // the start-up sign-in's own download
  std::vector<std::string> order;
  device.cloud->DownloadToFile("a.json", "a.json", [&] {
    // Notes how many downloads had started when the first callback ran. A value of 1 proves that
    // the second was still waiting at that moment.
    order.push_back("a done, calls " + std::to_string(backend->Count("download") - before));
  }, {});
  device.cloud->DownloadToFile("b.json", "b.json", [&] { order.push_back("b done"); }, {});
  EXPECT_EQ(backend->Count("download") - before, 1);
  EXPECT_EQ(device.cloud->QueuedDownloadCount(), 1);
  device.world.StepFrames(10);
  EXPECT_EQ(order, (std::vector<std::string>{"a done, calls 1", "b done"}));
  EXPECT_EQ(device.cloud->fileContents, "{}");
}

// The awaitable form goes past the queue, so it finishes while a queued download is stuck, and the
// queue's 10 second limit does not apply to it.
TEST(CloudBackendHandler, TheAwaitableDownloadIsNeitherQueuedNorTimed) {
  auto backend = Scripted();
  CloudDevice device({}, backend);
  device.world.StepFrames(2);
  // A queued download that never answers holds the queue; the task does not wait for it.
  backend->results.push_back(CloudError::Make(CloudErrorCode::Cancelled, "never answers"));
  device.cloud->DownloadToFile("stuck.json", "stuck.json", {}, {});
  // Emptied first, so the "{}" seen below can only come from the task; the stuck download never
  // delivers anything.
  device.cloud->fileContents.clear();
  device.cloud->StartRoutine(device.cloud->DownloadToFileTask("a.json", "a.json"));
  device.world.StepFrames(5);
  EXPECT_EQ(device.cloud->fileContents, "{}");
  EXPECT_EQ(device.ConsoleCount("Finished downloading file file://" + (device.world.DataFolder() / "a.json").string()), 1);
  // The queued download times out after its 10 s; a task still running after 12 s is not cut off.
  device.world.RunFor(11.0);
  // Taken as a baseline, because the same message must not appear again during the 12 seconds the
  // slow task is left running.
  const int timeOuts = device.ConsoleCount("Network request timed out");
  EXPECT_GT(timeOuts, 0);
  backend->results.push_back(CloudError::Make(CloudErrorCode::Cancelled, "never answers"));
  device.cloud->StartRoutine(device.cloud->DownloadToFileTask("slow.json", "slow.json"));
  device.world.RunFor(12.0);
  EXPECT_EQ(device.ConsoleCount("Network request timed out"), timeOuts);
}

// The stuck download starts at 0 s and the upload at 5 s. At 10.6 s the first has timed out and
// the waiting download has run, while the upload is still open; it times out at 15 s, before the
// check at 15.6 s. The last 20 seconds give late answers time to show up, and the total must still
// be 3.
TEST(CloudBackendHandler, ATimedOutDownloadFailsAloneAndTheQueueGoesOn) {
  auto backend = Scripted();
  CloudDevice device({}, backend);
  device.world.StepFrames(2);
  const std::size_t first = backend->calls.size();
  backend->results = {CloudError::Make(CloudErrorCode::Cancelled, "never"), CloudError::Make(CloudErrorCode::Cancelled, "never")};
  Outcome stuck, upload, next;
  Platform::Storage::WriteAtomically(device.world.DataFolder() / "up.json", "{}");
  device.cloud->DownloadToFile("stuck.json", "stuck.json", Succeeded(stuck), Failed(stuck));
  device.world.RunFor(5.0);
  // UploadFromFile takes the failure callback before the success callback, the other way round
  // from DownloadToFile.
  device.cloud->UploadFromFile("up.json", "up.json", Failed(upload), Succeeded(upload));  // never answers either
  device.cloud->DownloadToFile("next.json", "next.json", Succeeded(next), Failed(next));
  device.world.RunFor(5.6);
  ASSERT_EQ(stuck.failures, (std::vector<std::string>{"Network request timed out"}));
  EXPECT_TRUE(backend->calls[first].token.IsCancelled());
  // The upload started 5 s later has its own token and its own 10 s.
  EXPECT_FALSE(backend->calls[first + 1].token.IsCancelled());
  EXPECT_EQ(upload.Answers(), 0);
  EXPECT_EQ(next.successes, 1);
  device.world.RunFor(5.0);
  EXPECT_EQ(upload.failures, (std::vector<std::string>{"Network request timed out"}));
  device.world.RunFor(20.0);
  EXPECT_EQ(stuck.Answers() + upload.Answers() + next.Answers(), 3);
}

TEST(CloudBackendHandler, EveryFailureReachesTheCallerWithItsRealCause) {
  CloudDevice device;
  Outcome missing, offline;
  device.cloud->DownloadToFile("guides/x@y.org/none.json", "none.json", Succeeded(missing), Failed(missing));
  device.Pump([&] { return missing.Answers() == 1; });
  ASSERT_EQ(missing.failures.size(), 1u);
  EXPECT_NE(missing.failures[0].find("does not exist"), std::string::npos);
  Platform::Net::NetServices::Of(device.world).SimulatedNetwork().SetState(Platform::Net::SimulatedNetworkState::Offline);
  device.cloud->UploadFromFile("up.json", "up.json", Failed(offline), Succeeded(offline));
  // The offline failure comes inside the call, with no frame stepped, whereas the missing object
  // needs a round trip and so is pumped for.
  EXPECT_EQ(offline.failures, (std::vector<std::string>{"Network is not reachable"}));
}

TEST(CloudBackendHandler, WithoutLoginRequiredAReleaseBuildRefusesUploadsAndSaysSo) {
  CloudDevice device;
  device.settings->requireLogin = false;
  General::Logger::SetBuildFlags({.developmentEditor = false, .debugBuild = false});
  Outcome out;
  device.cloud->UploadFromFile("up.json", "up.json", Failed(out), Succeeded(out));
  EXPECT_EQ(out.failures, (std::vector<std::string>{"Uploads need a project that requires login"}));
}

// The short form prints the content fields and the custom entries. The long form puts the
// reference, sizes, times and hash between them, and prints unset numbers as 0.
TEST(CloudBackendHandler, MetadataTextRoundTrip) {
  Cloud::CloudObjectMetadata m;
  m.contentType = "application/json";
  m.path = "guides/a@b.org/db.json";
  m.name = "db.json";
  m.bucket = "cloud";
  m.generation = 2;
  m.sizeBytes = 10;
  m.custom["tour"] = "city";
  EXPECT_EQ(CloudBackendHandler::MetadataToString(m, true),
            "ContentType=application/json\nCacheControl=\nContentDisposition=\nContentEncoding=\nContentLanguage=\ntour=city");
  EXPECT_EQ(CloudBackendHandler::MetadataToString(m, false),
            "ContentType=application/json\nCacheControl=\nContentDisposition=\nContentEncoding=\nContentLanguage=\n"
            "Reference=guides/a@b.org/db.json\nPath=guides/a@b.org/db.json\nName=db.json\nBucket=cloud\nGeneration=2\n"
            "MetadataGeneration=0\nCreationTimeMillis=0\nUpdatedTimeMillis=0\nSizeBytes=10\nMd5Hash=\ntour=city");
  // Of these lines, the blank one, "broken" without an equals sign and "a=b=c" with two are
  // skipped. ContentType goes to its own field and "tour" becomes a custom entry. Text with no
  // usable line gives no change at all.
  const auto change = CloudBackendHandler::ParseMetadataChange("\nContentType=text/plain\nbroken\na=b=c\ntour=city\n");
  ASSERT_TRUE(change);
  EXPECT_EQ(change->contentType, "text/plain");
  EXPECT_EQ(change->custom, (std::map<std::string, std::string>{{"tour", "city"}}));
  EXPECT_FALSE(CloudBackendHandler::ParseMetadataChange("no line\n\n").has_value());
}

// The handler is itself the registered analytics service. In a debug build its events are dropped
// and not kept for later, so the sink holds only what is sent after the flags change.
TEST(CloudAnalytics, NothingIsSentInADebugBuildAndEachEventKeepsItsParameters) {
  CloudDevice device;
  General::IAnalytics* analytics = General::IAnalytics::Registered(device.world);
  ASSERT_EQ(analytics, device.cloud);
  analytics->SendAnalyticsEvent("screen_view", "Mirvel::UI::MapView");
  device.cloud->TourFinishedAnalytics();
  EXPECT_TRUE(device.sink->events.empty());

  General::Logger::SetBuildFlags({.developmentEditor = false, .debugBuild = false});
  analytics->SendAnalyticsEvent("screen_view", "Mirvel::UI::MapView");
  analytics->SendAnalyticsEvent("station_marker_selected_for_station", "004");
  // The text is split at the space: "004" becomes the level name and 12.5 a number, written
  // without quotes. The next event already carries the station in its name, so its parameter is
  // left out.
  analytics->SendAnalyticsEvent("time_spent_in_station", "004 12.5");
  analytics->SendAnalyticsEvent("station_finished_004", "004");
  analytics->SendAnalyticsEvent("permission_Camera", "never_show_again");
  analytics->SendAnalyticsEvent("map_locate_user_button_pressed", "");
  device.cloud->FinishedOnboardingAnalytics(42);
  using Platform::Cloud::JsonLinesAnalyticsSink;
  std::vector<std::string> lines;
  for (const auto& e : device.sink->events) lines.push_back(JsonLinesAnalyticsSink::ToJsonLine(e));
  EXPECT_EQ(lines, (std::vector<std::string>{
                       R"({"event":"screen_view","params":{"screen_class":"Mirvel::UI::MapView"}})",
                       R"({"event":"station_marker_selected_for_station","params":{"level_name":"004"}})",
                       R"({"event":"time_spent_in_station","params":{"level_name":"004","value":12.5}})",
                       R"({"event":"station_finished_004","params":{}})",
                       R"({"event":"permission_Camera","params":{"value":"never_show_again"}})",
                       R"({"event":"map_locate_user_button_pressed","params":{}})",
                       R"({"event":"finished_onboarding_in","params":{"value":42}})",
                   }));
}

}  // namespace
}  // namespace Mirvel::Data::Testing
