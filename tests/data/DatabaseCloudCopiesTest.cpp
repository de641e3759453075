/*
 * Drives a simulated device's database manager through uploads and downloads and checks what ends
 * up in the cloud, on disk, in memory and on screen. An upload saves the database, fetches the
 * cloud's current copy, stores that as a backup and then sends the new file. Tests without a
 * backend of their own read the cloud as files in a bucket folder; the others queue answers in a
 * ScriptedBackend in the order the calls use them. Results come later, so the copy tests move the
 * world on with Pump, RunFor, Settle or StepFrames before they check.
 */
#include <gtest/gtest.h>

#include "CloudRig.h"

namespace Mirvel::Data::Testing {
namespace {

namespace fs = std::filesystem;
using Cloud::CloudError;
using Cloud::CloudErrorCode;

const std::string kGuide = "guide@example.org";

// An object that is not there reads as "<missing>", which is no database text, so one string
// comparison or search covers both absence and content.
std::string CloudObject(const fs::path& folder, const std::string& path) {
  return Platform::Storage::ReadWholeFile(folder / "bucket" / path).value_or("<missing>");
}

// Changes the working data in memory and leaves the database file alone, which the failed-save
// test relies on.
void Load(CloudDevice& d, int version, const std::string& login = kGuide) {
  d.manager->LoadFromParsedJSON(d.manager->ParseJSON(TinyDatabase(version, login)));
}

TEST(DatabaseCloudPath, ALoginNamesItsFolderOnlyWhenItIsAUsableEmail) {
  CloudDevice d;
  EXPECT_EQ(d.manager->GetDatabaseRemotePath(std::string(kGuide)), "guides/guide@example.org/");
  EXPECT_EQ(d.manager->GetDatabaseRemotePath(std::string("")), "/");
  EXPECT_EQ(d.manager->GetDatabaseRemotePath(std::string("  ")), "/");
  EXPECT_EQ(d.manager->GetDatabaseRemotePath(std::nullopt), "/");  // nobody signed in
  // The same nullopt gave "/" just above: with no login passed, the signed-in e-mail decides the
  // folder.
  d.login.email = kGuide;
  EXPECT_EQ(d.manager->GetDatabaseRemotePath(std::nullopt), "guides/guide@example.org/");
  // Accounts compare e-mails case-folded: a login typed in capitals names the same folder.
  EXPECT_EQ(d.manager->GetDatabaseRemotePath(std::string("Guide@Example.ORG")), "guides/guide@example.org/");
  // A parent step, a slash, a missing at sign and a trailing line break each give no path at all,
  // unlike a blank login, which gives "/".
  for (const std::string bad : {"../admin@example.org", "a/b@example.org", "guide", "x@y.org\n"})
    EXPECT_FALSE(d.manager->GetDatabaseRemotePath(bad).has_value()) << bad;
}

TEST(DatabaseCloudCopies, TheFirstUploadHasNoBackupTheSecondBacksUpTheFirst) {
  CloudDevice d;
  const fs::path cloud = d.world.DataFolder() / "cloud";
  d.login.email = kGuide;
  Load(d, 1);
  d.manager->UploadDatabase(false);
  ASSERT_TRUE(d.Pump([&] { return CloudObject(cloud, "guides/guide@example.org/varevedodosDatabase.json") != "<missing>"; }));
  const std::string first = CloudObject(cloud, "guides/guide@example.org/varevedodosDatabase.json");
  EXPECT_NE(first.find("\"version\": 1"), std::string::npos);
  EXPECT_TRUE(d.popups.empty());

  d.world.RunFor(2.0);  // a later second, so a later backup name
  Load(d, 2);
  d.manager->UploadDatabase(false);
  // Waits for the new content, not for the object, since the first upload has already put one
  // there.
  ASSERT_TRUE(d.Pump([&] {
    return CloudObject(cloud, "guides/guide@example.org/varevedodosDatabase.json").find("\"version\": 2") != std::string::npos;
  }));
  d.Settle();
  std::vector<std::string> backups;
  for (const auto& entry : fs::directory_iterator(cloud / "bucket/guides/guide@example.org"))
    if (entry.path().filename().string().rfind("varevedodosDatabase.json.backup-", 0) == 0)
      backups.push_back(entry.path().filename().string());
  // One backup after two uploads: the first found nothing in the cloud to copy.
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(CloudObject(cloud, "guides/guide@example.org/" + backups[0]), first);
  EXPECT_EQ(d.manager->UploadAttemptCount(), 0);
}

TEST(DatabaseCloudCopies, AnUploadThatKeepsFailingEndsAfterSixTriesInOnePopupWithTheRealCause) {
  auto backend = std::make_shared<ScriptedBackend>();
  CloudDevice d({}, backend);
  d.login.email = kGuide;
  Load(d, 1);
  // Each try uses three answers, so six tries use eighteen. The backup upload fails too, yet the
  // main upload still follows it, as the count of six at the end shows.
  for (int i = 0; i < 6; ++i) {
    backend->results.push_back({});  // the backup download
    backend->results.push_back(CloudError::Make(CloudErrorCode::Io, "disk full on the server"));  // the backup upload
    backend->results.push_back(CloudError::Make(CloudErrorCode::Io, "disk full on the server"));
  }
  d.manager->UploadDatabase(false);
  // Five waits of one second fit into ten, with time left for a seventh try to show itself.
  d.world.RunFor(10.0);
  d.Settle();
  ASSERT_EQ(d.popups.size(), 1u);
  EXPECT_EQ(d.popups[0].messageTerm, "Popup.Error.FailedToUploadDatabase");
  EXPECT_EQ(d.popups[0].reason, "disk full on the server");
  for (int n = 1; n <= 5; ++n)
    EXPECT_EQ(d.ConsoleCount("Upload failed, trying again in 1 second (" + std::to_string(n) + "/5)"), 1) << n;
  int mainUploads = 0;
  // The comparison adds 0 or 1. Matching the whole path leaves out the backups, whose names go on
  // after ".json".
  for (const auto& call : backend->calls) mainUploads += call.kind == "upload" && call.path == "guides/guide@example.org/varevedodosDatabase.json";
  EXPECT_EQ(mainUploads, 6);
}

TEST(DatabaseCloudCopies, AFailedSaveIsNeverReportedAsTheUploadOfTheOlderFile) {
  CloudDevice d;
  const fs::path cloud = d.world.DataFolder() / "cloud";
  d.login.email = kGuide;
  // Disk holds version 1 and memory version 2. Were the upload to go on after the failed save, it
  // would send version 1 and report success.
  d.WriteDatabaseFile(TinyDatabase(1, kGuide));
  Load(d, 2);  // the guide's edits, not yet on disk
  Platform::Storage::internal::SetWriteFaultForTesting(d.DatabasePath(), Platform::Storage::internal::WriteFault::NoSpace);
  d.manager->UploadDatabase(false);
  d.world.RunFor(5.0);
  d.Settle();
  // The fault is set for a path and not on the device, so it is cleared before the first ASSERT,
  // which could leave the test early.
  Platform::Storage::internal::SetWriteFaultForTesting(d.DatabasePath(), Platform::Storage::internal::WriteFault::None);
  EXPECT_EQ(CloudObject(cloud, "guides/guide@example.org/varevedodosDatabase.json"), "<missing>");
  ASSERT_EQ(d.popups.size(), 1u);
  EXPECT_EQ(d.popups[0].messageTerm, "Popup.Error.FailedToUploadDatabase");
  EXPECT_FALSE(d.popups[0].reason.empty());
  for (const auto& line : d.world.GetLog().Lines()) EXPECT_EQ(line.text.find("Uploaded database"), std::string::npos);
}

TEST(DatabaseCloudCopies, APermanentRefusalIsReportedAtOnceNotRetried) {
  struct Case {
    const char* name;
    CloudError error;
  };
  CloudError forbidden = CloudError::Make(CloudErrorCode::Unauthorized, "Not allowed: the upload");
  forbidden.httpStatus = 403;
  // The code is Io, as in the failures that are retried six times; here the error also carries the
  // HTTP status 413.
  CloudError tooLarge = CloudError::Make(CloudErrorCode::Io, "The server answered 413");
  tooLarge.httpStatus = 413;
  const Case cases[] = {
      {"a release build of a project without login", CloudError::Make(CloudErrorCode::InvalidArgument, "Uploads need a project that requires login")},
      {"forbidden", forbidden},
      {"too large", tooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new backend and device for each case keep the calls and popups of one case out of the next
    // one's counts.
    auto backend = std::make_shared<ScriptedBackend>();
    CloudDevice d({}, backend);
    d.login.email = kGuide;
    Load(d, 1);
    backend->results = {{}, {}, c.error};  // backup download, backup upload, the main upload
    d.manager->UploadDatabase(false);
    d.world.RunFor(10.0);
    d.Settle();
    int mainUploads = 0;
    for (const auto& call : backend->calls) mainUploads += call.kind == "upload" && call.path == "guides/guide@example.org/varevedodosDatabase.json";
    EXPECT_EQ(mainUploads, 1);
    EXPECT_EQ(d.ConsoleCount("Upload failed, trying again"), 0);
    ASSERT_EQ(d.popups.size(), 1u);
    EXPECT_EQ(d.popups[0].reason, c.error.message);
    EXPECT_EQ(d.manager->UploadAttemptCount(), 0);
  }
}

TEST(DatabaseCloudCopies, ABackupThatCannotBeFetchedEndsAfterFiveTries) {
  auto backend = std::make_shared<ScriptedBackend>();
  CloudDevice d({}, backend);
  d.login.email = kGuide;
  Load(d, 1);
  // Eight errors for five expected tries, so the tries end by their own limit and not because the
  // script ran out.
  for (int i = 0; i < 8; ++i) backend->results.push_back(CloudError::Make(CloudErrorCode::Network, "connection reset"));
  const int before = backend->Count("download");
  d.manager->UploadDatabase(false);
  d.world.RunFor(10.0);
  d.Settle();
  EXPECT_EQ(backend->Count("download") - before, 5);
  // Without the old copy there is nothing to back up, so the main upload is not started either.
  EXPECT_EQ(backend->Count("upload"), 0);
  ASSERT_EQ(d.popups.size(), 1u);
  EXPECT_EQ(d.popups[0].messageTerm, "Popup.Error.CantDownloadOldDatabase");
  EXPECT_EQ(d.popups[0].reason, "connection reset");
}

TEST(DatabaseCloudCopies, ADownloadedCopyThatDoesNotParseLeavesTheOldDatabaseInPlace) {
  CloudDevice d;
  const fs::path cloud = d.world.DataFolder() / "cloud";
  Load(d, 7);
  d.WriteDatabaseFile(TinyDatabase(7, kGuide));
  fs::create_directories(cloud / "bucket/guides/guide@example.org");
  Platform::Storage::WriteAtomically(cloud / "bucket/guides/guide@example.org/varevedodosDatabase.json", "{\"version\": [");
  // Empty until the callback runs, which tells "no answer yet" from the answer false.
  std::optional<bool> answer;
  d.manager->DownloadDatabaseFromLogin(kGuide, [&](bool ok) { answer = ok; });
  ASSERT_TRUE(d.Pump([&] { return answer.has_value(); }));
  EXPECT_FALSE(*answer);
  EXPECT_EQ(d.manager->GetVarevedodoData()->version, 7);
  EXPECT_EQ(d.ReadDatabaseFile(), TinyDatabase(7, kGuide));
  EXPECT_FALSE(fs::exists(d.world.DataFolder() / "varevedodosDatabase.json.new"));
  // A broken copy left under this name would be the one an offline login falls back to later.
  EXPECT_FALSE(fs::exists(d.world.DataFolder() / "DatabaseCache" / (kGuide + "_varevedodosDatabase.json")));
}

TEST(DatabaseCloudCopies, OfflineALoginFallsBackToItsOwnCacheCopyOnlyAndAnswersOnce) {
  CloudDevice d;
  const fs::path cache = d.world.DataFolder() / "DatabaseCache";
  fs::create_directories(cache);
  // A name that merely contains the login is another login's copy.
  Platform::Storage::WriteAtomically(cache / ("x" + kGuide + "_varevedodosDatabase.json"), TinyDatabase(66, "x" + kGuide));
  // Stays in force for both downloads below; the first has no cache copy of its own, the second
  // does.
  Platform::Net::NetServices::Of(d.world).SimulatedNetwork().SetState(Platform::Net::SimulatedNetworkState::Offline);
  int answers = 0;
  // Starts as true, so the false checked below must have come from the callback.
  bool last = true;
  d.manager->DownloadDatabaseFromLogin(kGuide, [&](bool ok) { ++answers, last = ok; });
  ASSERT_TRUE(d.Pump([&] { return answers > 0; }));
  // Another second gives a wrong second answer time to arrive before the count is checked.
  d.world.RunFor(1.0);
  EXPECT_EQ(answers, 1);
  EXPECT_FALSE(last);

  Platform::Storage::WriteAtomically(cache / (kGuide + "_varevedodosDatabase.json"), TinyDatabase(5, kGuide));
  answers = 0;
  // The same login typed in capitals finds the same cache copy.
  d.manager->DownloadDatabaseFromLogin("Guide@Example.org", [&](bool ok) { ++answers, last = ok; });
  ASSERT_TRUE(d.Pump([&] { return answers > 0; }));
  EXPECT_TRUE(last);
  EXPECT_EQ(d.manager->GetVarevedodoData()->version, 5);
  EXPECT_TRUE(d.manager->BelongsToLogin(kGuide));
}

TEST(DatabaseCloudCopies, ADownloadReplacesTheWorkingCopyAndKeepsACacheCopy) {
  CloudDevice d;
  const fs::path cloud = d.world.DataFolder() / "cloud";
  fs::create_directories(cloud / "bucket/guides/guide@example.org");
  Platform::Storage::WriteAtomically(cloud / "bucket/guides/guide@example.org/varevedodosDatabase.json", TinyDatabase(9, kGuide));
  d.login.email = kGuide;
  std::optional<std::string> failure;
  bool ok = false;
  d.manager->DownloadDatabase([&] { ok = true; }, [&](const std::string& e) { failure = e; });
  // Stops on either callback, so a failure shows its message instead of running into the end of
  // the wait.
  ASSERT_TRUE(d.Pump([&] { return ok || failure; }));
  EXPECT_TRUE(ok) << failure.value_or("");
  EXPECT_EQ(d.manager->GetVarevedodoData()->version, 9);
  EXPECT_EQ(d.ReadDatabaseFile(), TinyDatabase(9, kGuide));
  // This cache copy has no login in its name, unlike the one DownloadDatabaseFromLogin looks for.
  EXPECT_EQ(Platform::Storage::ReadWholeFile(d.world.DataFolder() / "DatabaseCache" / "varevedodosDatabase.json"),
            TinyDatabase(9, kGuide));
  EXPECT_TRUE(d.Pump([&] { return !d.peers.sent.empty(); }));  // sent to the peers

  // Not signed in while login is required: refused with the reason.
  d.login.email.clear();
  // The login's e-mail and the cloud's user are both cleared, so neither still counts as signed
  // in.
  d.cloud->loggedinUser.reset();
  failure.reset();
  d.manager->DownloadDatabase({}, [&](const std::string& e) { failure = e; });
  d.world.StepFrames(2);
  EXPECT_EQ(failure, "Not logged in but login is required");
}

}  // namespace
}  // namespace Mirvel::Data::Testing
