/*
 * Checks accounts, sharing and the offline switch of the folder backend, together with the
 * analytics lines and the sealed credential store that write local files. Most tests take a Device
 * for its data folder, point the object under test at a path inside it, and then look at the files
 * on disk as well as at the answers. Writers are flushed before their files are read, and a second
 * object on the same folder stands in for another device or the next run. Pure functions, such as
 * the e-mail check and sealing, are called directly with fixed input.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "CloudStorageTestSupport.h"
#include "platform/cloud/CloudPaths.h"
#include "platform/cloud/FolderCloudBackend.h"
#include "platform/cloud/JsonLinesAnalyticsSink.h"
#include "platform/storage/AtomicFile.h"
#include "platform/storage/SecureCredentialStore.h"

namespace Mirvel::Platform::Cloud {
namespace {

namespace fs = std::filesystem;
using Testing::Device;

TEST(FolderCloudAccounts, KeepOnlySaltedHashesAndSignInCaseFolded) {
  Device device;
  const fs::path folder = device.world->DataFolder() / "cloud";
  // Accounts are made by a static call before any backend exists, so the sign-in below has to find
  // them through the file. Both get the same password, which the hash comparison relies on.
  ASSERT_TRUE(FolderCloudBackend::CreateAccount(folder, "Guide@Example.org", "s3cret-Pass").Ok());
  ASSERT_TRUE(FolderCloudBackend::CreateAccount(folder, "other@example.org", "s3cret-Pass").Ok());
  const std::string accounts = Storage::ReadWholeFile(folder / "accounts.json").value_or("");
  EXPECT_EQ(accounts.find("s3cret-Pass"), std::string::npos);
  // The address was given with capitals and is stored in lower case, the form sign-in compares
  // against.
  EXPECT_NE(accounts.find("guide@example.org"), std::string::npos);
  // The same password gives two different hashes: each has its own salt.
  const auto first = accounts.find("$argon2id$");
  // Must stop the test here: substr throws when its start is npos.
  ASSERT_NE(first, std::string::npos);
  // Starting one past the first marker finds the second account's hash and not the same one again.
  const auto second = accounts.find("$argon2id$", first + 1);
  ASSERT_NE(second, std::string::npos);
  EXPECT_NE(accounts.substr(first, 90), accounts.substr(second, 90));

  FolderCloudBackend backend(*device.world, folder);
  // Spelled in a third way, neither as created nor as stored, to show that the typed address is
  // folded too.
  const auto ok = device.SignIn(backend, "GUIDE@example.org", "s3cret-Pass");
  ASSERT_TRUE(ok.error.Ok()) << ok.error.message;
  EXPECT_EQ(ok.user->email, "guide@example.org");
  EXPECT_FALSE(ok.user->isAnonymous);
  EXPECT_TRUE(backend.CurrentUser().has_value());

  // A wrong password, an unknown account and an address that could never be an account. All three
  // get the same code and text, so the last one isn't singled out as a malformed argument.
  for (const auto& [email, password] : std::vector<std::pair<std::string, std::string>>{
           {"guide@example.org", "wrong"}, {"nobody@example.org", "s3cret-Pass"}, {"../guide@example.org", "x"}}) {
    SCOPED_TRACE(email);
    const auto refused = device.SignIn(backend, email, password);
    EXPECT_EQ(refused.error.code, CloudErrorCode::Unauthorized);
    // Which of the two was wrong is not told, and the password never shows.
    EXPECT_EQ(refused.error.message, "The e-mail or the password is wrong");
    // A user was signed in before the loop, so the first round also shows that a failed sign-in
    // ends the earlier session.
    EXPECT_FALSE(backend.CurrentUser().has_value());
  }
}

TEST(FolderCloudAccounts, EmailsThatCannotNameAFolderAreRefused) {
  for (const std::string email : {"a@b.org", "first.last+tour@example.co.uk"}) EXPECT_TRUE(IsUsableAccountEmail(email)) << email;
  // Refused are a missing or doubled @, an empty side, slashes and backslashes, blanks and control
  // characters, and excess length: the last one has 261 characters.
  for (const std::string email : std::vector<std::string>{"", "no-at.org", "a@@b.org", "@b.org", "a@", "a/b@c.org", "a\\b@c.org", "..",
                                  "a b@c.org", std::string("a\tb@c.org"), std::string(255, 'a') + "@b.org"})
    EXPECT_FALSE(IsUsableAccountEmail(email)) << email;
  // Creating an account applies the same rule, so an address that climbs out of the folder never
  // becomes one.
  EXPECT_FALSE(FolderCloudBackend::CreateAccount(fs::temp_directory_path(), "../x@y.org", "p").Ok());
}

TEST(FolderCloudSharing, OneDevicesUploadIsAnotherDevicesDownload) {
  Device guide, second;
  const fs::path shared = guide.world->DataFolder() / "shared-cloud";
  // Two backends on two worlds with one folder between them. They share no memory, so whatever the
  // second sees has come through the files.
  FolderCloudBackend a(*guide.world, shared), b(*second.world, shared);
  std::ofstream(guide.world->DataFolder() / "db.json", std::ios::binary) << "tour v2";
  ASSERT_TRUE(guide.Upload(a, guide.world->DataFolder() / "db.json", "guides/g@example.org/db.json").error.Ok());
  ASSERT_TRUE(second.Download(b, "guides/g@example.org/db.json", second.world->DataFolder() / "db.json").error.Ok());
  EXPECT_EQ(Storage::ReadWholeFile(second.world->DataFolder() / "db.json"), "tour v2");
}

TEST(FolderCloudSharing, OfflineEveryOperationFailsWithTheNetworkError) {
  Device device;
  FolderCloudBackend backend(*device.world, device.world->DataFolder() / "cloud");
  // The lambda holds this flag by reference, so changing it later takes the backend offline
  // without another SetReachable.
  bool online = true;
  backend.SetReachable([&] { return online; });
  // Stored while online, so the later download can't fail for a missing object, and the error must
  // come from the connection.
  ASSERT_TRUE(device.Put(backend, "x.json", "1").error.Ok());
  online = false;
  const auto down = device.Download(backend, "x.json", device.world->DataFolder() / "x.json");
  EXPECT_EQ(down.error.code, CloudErrorCode::Network);
  EXPECT_EQ(down.error.message, "Network is not reachable");
  // No such account exists. Online this would be Unauthorized; Network shows that the connection
  // is checked first.
  EXPECT_EQ(device.SignIn(backend, "a@b.org", "p").error.code, CloudErrorCode::Network);
}

TEST(AnalyticsLines, OneJsonObjectPerEventWithItsParametersInOrder) {
  // An event without parameters still gets an empty params object. Below, text is quoted while
  // 12.5 and 42 stay bare numbers.
  EXPECT_EQ(JsonLinesAnalyticsSink::ToJsonLine({"tour_finished", {}}), R"({"event":"tour_finished","params":{}})");
  EXPECT_EQ(JsonLinesAnalyticsSink::ToJsonLine({"time_spent_in_station", {{"level_name", std::string("004")}, {"value", 12.5}}}),
            R"({"event":"time_spent_in_station","params":{"level_name":"004","value":12.5}})");
  EXPECT_EQ(JsonLinesAnalyticsSink::ToJsonLine({"finished_onboarding_in", {{"value", std::int64_t{42}}}}),
            R"({"event":"finished_onboarding_in","params":{"value":42}})");
  Device device;
  const fs::path file = device.world->DataFolder() / "analytics.jsonl";
  JsonLinesAnalyticsSink sink(file);
  // Collection is off until it is switched on, and an event logged before that is dropped, not
  // kept for later: it is absent from the file at the end.
  sink.LogEvent({"dropped_while_off", {}});
  sink.SetCollectionEnabled(true);
  sink.LogEvent({"a", {}});
  sink.LogEvent({"b", {{"value", std::string("x")}}});
  sink.Flush();
  EXPECT_EQ(Storage::ReadWholeFile(file), "{\"event\":\"a\",\"params\":{}}\n{\"event\":\"b\",\"params\":{\"value\":\"x\"}}\n");
}

// The folder's own files nested too deeply read as no accounts and no
// metadata, as a broken file does.
TEST(FolderCloudAccounts, FilesNestedTooDeeplyReadAsEmpty) {
  Device device;
  const fs::path folder = device.world->DataFolder() / "cloud";
  // 30,000 brackets opened and as many closed, so the text is well-formed JSON and depth is the
  // one thing wrong with it.
  const std::string deep = R"({"accounts":[{"email":)" + std::string(30000, '[') + std::string(30000, ']') + "}]}";
  fs::create_directories(folder / "metadata");
  ASSERT_EQ(Storage::WriteAtomically(folder / "accounts.json", deep), "");
  // The metadata of an object lies under its path with another .json added, hence the doubled
  // ending for a.json.
  ASSERT_EQ(Storage::WriteAtomically(folder / "metadata/a.json.json", deep), "");
  EXPECT_EQ(internal::ReadAccountsText(folder / "accounts.json"), R"({"accounts":[]})");
  EXPECT_TRUE(internal::ReadMetadataFile(folder, "a.json").custom.empty());
}

TEST(SecureCredentials, SealedUnderAnOwnerOnlyKeyAndReadBackByTheNextRun) {
  Device device;
  // The first store goes out of scope before the second is made, so the second must get key and
  // value from disk.
  const fs::path folder = device.world->DataFolder();
  {
    Storage::FileSecureCredentialStore store(folder);
    store.Set("LoginPassword", "hunter2-very-secret");
    store.Flush();
  }
  struct stat info {};
  ASSERT_EQ(::stat((folder / "credentials.key").c_str(), &info), 0);
  // The mask drops the file type bits of st_mode. 0600 lets the owner read and write and gives
  // group and others nothing.
  EXPECT_EQ(info.st_mode & 0777, 0600);
  const std::string sealed = Storage::ReadWholeFile(folder / "credentials.sealed").value_or("");
  // An empty or absent file would pass the search below without proving anything.
  ASSERT_FALSE(sealed.empty());
  EXPECT_EQ(sealed.find("hunter2"), std::string::npos);
  {
    Storage::FileSecureCredentialStore again(folder);
    EXPECT_EQ(again.Get("LoginPassword"), "hunter2-very-secret");
    again.Delete("LoginPassword");
    again.Flush();
  }
  // A third store confirms that the deletion reached the disk and not just the memory of the
  // second.
  EXPECT_FALSE(Storage::FileSecureCredentialStore(folder).Get("LoginPassword").has_value());
}

TEST(SecureCredentials, TheSealedFormIsTheNonceThenTheBoxAndAnyChangeOpensNothing) {
  // A fixed nonce makes the sealed form predictable enough to check its first 24 bytes.
  const std::string key(32, 'k'), nonce(24, 'n');
  const std::string sealed = Storage::FileSecureCredentialStore::Seal("{\"a\":\"b\"}", key, nonce);
  // 24 bytes of nonce, 16 that the box adds and the 9 characters of the text: 49 in all.
  ASSERT_EQ(sealed.size(), 24u + 16u + 9u);
  EXPECT_EQ(sealed.substr(0, 24), nonce);
  EXPECT_EQ(Storage::FileSecureCredentialStore::Open(sealed, key), "{\"a\":\"b\"}");
  std::string changed = sealed;
  // Flips a single bit of the last byte. That, a wrong key or a cut must yield no value at all,
  // never partly opened text.
  changed.back() ^= 1;
  EXPECT_FALSE(Storage::FileSecureCredentialStore::Open(changed, key).has_value());
  EXPECT_FALSE(Storage::FileSecureCredentialStore::Open(sealed, std::string(32, 'x')).has_value());
  // 30 bytes leave 6 after the nonce, fewer than the 16 the box needs even for an empty text.
  EXPECT_FALSE(Storage::FileSecureCredentialStore::Open(sealed.substr(0, 30), key).has_value());
}

}  // namespace
}  // namespace Mirvel::Platform::Cloud
