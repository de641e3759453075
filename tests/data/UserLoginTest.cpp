/*
 * Signs devices in against a cloud kept in a folder and checks what a login restores, stores and
 * announces, and what a logout takes away again. SharedCloud creates the account, a LoginDevice
 * opens on that folder, and Login runs frames until a callback answers; the tests then read the
 * user manager, the preferences and the database manager. Files the cloud should deliver have to
 * be written before the login. The automatic-login tests skip that helper: their account comes
 * from a deployment set up while the device is being built.
 */
#include <gtest/gtest.h>

#include "CloudRig.h"
#include "data/Personas.h"
#include "data/CloudDeployment.h"
#include "platform/storage/SecureCredentialStore.h"

namespace Mirvel::Data::Testing {
namespace {

namespace fs = std::filesystem;

// SetCollaborators takes a complete set, so the base device's links are fetched first and only the
// cloud and the login state are added to them.
struct LoginDevice : CloudDevice {
  explicit LoginDevice(fs::path shared = {}) : CloudDevice(std::move(shared)) {
    DatabaseManagerCollaborators links = Collaborators();
    links.cloud = cloud->Weak<CloudBackendHandler>();
    links.loginState = users->Weak<ILoginState>();
    manager->SetCollaborators(links);
  }
  // Logs in and waits for the answer: none on success, else the error.
  std::optional<std::string> Login(const std::string& user, const std::string& password) {
    bool done = false;
    std::optional<std::string> error;
    users->LoginWithUserAndPassword(user, password, [&] { done = true; }, [&](const std::optional<std::string>& e) {
      // An error without text becomes "(none)", because an empty result from this helper stands
      // for success.
      error = e.value_or("(none)");
      done = true;
    });
    Pump([&] { return done; });
    return error;
  }
};

// Process id and counter keep parallel runs and repeated calls apart: the third call in process
// 4711 uses mirvel-login-test-4711-3. Clearing the folder first removes leftovers of an earlier
// process with the same id. The caller deletes it at the end.
fs::path SharedCloud(const std::string& email = "guide@example.org", const std::string& password = "tour-Pass-1") {
  static int n = 0;
  const fs::path folder = fs::temp_directory_path() / ("mirvel-login-test-" + std::to_string(::getpid()) + "-" + std::to_string(++n));
  fs::remove_all(folder);
  // EXPECT and not ASSERT, since a failing ASSERT returns without a value and this function has to
  // return the folder.
  EXPECT_TRUE(Platform::Cloud::FolderCloudBackend::CreateAccount(folder, email, password).Ok());
  return folder;
}

TEST(UserLogin, RestoresThePersonaStoredForTheAccount) {
  const fs::path cloud = SharedCloud();
  struct Case {
    std::optional<std::string> stored;
    const char* expected;
  };
  // No stored persona and a stored "Guest" both lead to Creator; the other three names are
  // restored as they are.
  for (const Case& c : {Case{std::nullopt, "Creator"}, Case{"Creator", "Creator"}, Case{"Guest", "Creator"},
                        Case{"Traveller", "Traveller"}, Case{"Guide", "Guide"}}) {
    SCOPED_TRACE(c.expected);
    LoginDevice d(cloud);
    // The key ends in the account's e-mail, so the persona belongs to the account. In the first
    // case it is left unset.
    if (c.stored) d.world.Prefs().SetString("Persona-guide@example.org", *c.stored);
    ASSERT_EQ(d.Login("guide@example.org", "tour-Pass-1"), std::nullopt);
    EXPECT_TRUE(d.users->isLoggedIn);
    EXPECT_EQ(UserManager::CurrentPersona()->Name(), c.expected);
    // The persona in use is also written back: a stored "Guest" is "Creator" after the login.
    EXPECT_EQ(d.world.Prefs().GetString("Persona-guide@example.org"), c.expected);
  }
  fs::remove_all(cloud);
}

TEST(UserLogin, KeepsTheUserNameAsTypedAndThePasswordOnlyInTheSecureStore) {
  const fs::path cloud = SharedCloud();
  LoginDevice d(cloud);
  d.world.Prefs().SetString("deeplinkURL", "mirvel://tour?abc");
  // The account was created in lower case, so this login works only if case is ignored. The typed
  // form is kept for the user name, the folded one identifies the account.
  ASSERT_EQ(d.Login("Guide@Example.org", "tour-Pass-1"), std::nullopt);
  EXPECT_EQ(d.world.Prefs().GetString("LoginUsername"), "Guide@Example.org");
  EXPECT_EQ(d.users->CurrentUserEmail(), "guide@example.org");
  EXPECT_FALSE(d.world.Prefs().HasKey("LoginPassword"));
  EXPECT_FALSE(d.world.Prefs().HasKey("deeplinkURL"));
  EXPECT_EQ(Platform::Storage::SecureCredentials::Of(d.world).Get("LoginPassword"), "tour-Pass-1");
  // Writes pending preferences to disk first. Otherwise a password held only in memory would be
  // missed by the file search below.
  d.world.Prefs().Flush();
  // Searches each regular file in the data folder, including anything the secure store may keep
  // there, so the password must not lie on disk as plain text.
  for (const auto& entry : fs::recursive_directory_iterator(d.world.DataFolder()))
    if (entry.is_regular_file())
      EXPECT_EQ(Platform::Storage::ReadWholeFile(entry.path()).value_or("").find("tour-Pass-1"), std::string::npos)
          << entry.path();
  fs::remove_all(cloud);
}

TEST(UserLogin, APlainPasswordOfAnEarlierVersionMovesOnceIntoTheSecureStore) {
  LoginDevice d;
  d.world.Prefs().SetString("LoginPassword", "old-plain");
  EXPECT_EQ(UserManager::GetAndDecryptPassword(), "old-plain");
  EXPECT_FALSE(d.world.Prefs().HasKey("LoginPassword"));
  // The plain entry is gone by now, so this second answer has to come from the secure store.
  EXPECT_EQ(UserManager::GetAndDecryptPassword(), "old-plain");
}

TEST(UserLogin, APlainPasswordStaysWhenTheSecureStoreCannotKeepIt) {
  LoginDevice d;
  // The key file's place is taken: the store has no key and keeps nothing.
  const fs::path folder = d.world.DataFolder() / "no-key";
  // A directory with something in it stands at the key file's path: it can neither be opened as a
  // file nor be cleared by a plain remove.
  fs::create_directories(folder / Platform::Storage::FileSecureCredentialStore::kKeyFileName / "in-the-way");
  Platform::Storage::SecureCredentials::Install(d.world,
                                                std::make_shared<Platform::Storage::FileSecureCredentialStore>(folder));
  d.world.Prefs().SetString("LoginPassword", "old-plain");
  EXPECT_EQ(UserManager::GetAndDecryptPassword(), "old-plain");
  EXPECT_EQ(d.world.Prefs().GetString("LoginPassword"), "old-plain") << "the only copy is not thrown away";
  // Asked again to show that the failed move did no damage: the password is still found on the
  // next read.
  EXPECT_EQ(UserManager::GetAndDecryptPassword(), "old-plain");
}

TEST(UserLogin, FailuresAnswerTheCallerAndChangeNothing) {
  const fs::path cloud = SharedCloud();
  LoginDevice d(cloud);
  EXPECT_EQ(d.Login("guide@example.org", "wrong"), "The e-mail or the password is wrong");
  // The password is right this time, so the refusal is due to the name alone, which as a folder
  // name would lead out of its parent.
  EXPECT_EQ(d.Login("../guide@example.org", "tour-Pass-1"), "The user name is not a usable e-mail address");
  EXPECT_FALSE(d.users->isLoggedIn);
  EXPECT_FALSE(d.world.Prefs().HasKey("LoginUsername"));
  fs::remove_all(cloud);
}

TEST(UserLogin, PreferencesComeFromTheAccountsFolderAndGrantPaths) {
  const fs::path cloud = SharedCloud();
  fs::create_directories(cloud / "bucket/guides/guide@example.org");
  Platform::Storage::WriteAtomically(cloud / "bucket/guides/guide@example.org/preferences.json",
                                     R"({"isMasterLogin": true, "allowedContentPaths": ["Tours/A"], "other": 1})");
  LoginDevice d(cloud);
  EXPECT_FALSE(d.users->CurrentUserHasPermissionForPath("Tours/A/img.png"));
  ASSERT_EQ(d.Login("guide@example.org", "tour-Pass-1"), std::nullopt);
  // A successful login can be answered before the preferences file has been read, so the wait is
  // for a value that only the file supplies.
  ASSERT_TRUE(d.Pump([&] { return d.users->currentUserPrefs && d.users->currentUserPrefs->isMasterLogin; }));
  // The file holds no e-mail, so this one comes from the sign-in and must survive the merge with
  // the file's values. The unknown "other" entry does not stop the reading.
  EXPECT_EQ(d.users->currentUserPrefs->userEmail, "guide@example.org");
  // A granted folder covers what lies below it: "Tours/A" allows Tours/A/img.png but not
  // Tours/B/img.png.
  EXPECT_TRUE(d.users->CurrentUserHasPermissionForPath("Tours/A/img.png"));
  EXPECT_FALSE(d.users->CurrentUserHasPermissionForPath("Tours/B/img.png"));

  // A logout keeps the persona and forgets the account.
  UserManager::SetCurrentPersona(std::make_shared<Guide>());
  d.users->Logout(false);
  EXPECT_FALSE(d.users->isLoggedIn);
  EXPECT_FALSE(d.users->currentUserPrefs.has_value());
  EXPECT_EQ(UserManager::CurrentPersona()->Name(), "Guide");
  // The login had stored this entry. The logout removes it, so Guide lives on only as the current
  // persona.
  EXPECT_FALSE(d.world.Prefs().HasKey("Persona-guide@example.org"));
  fs::remove_all(cloud);
}

TEST(UserLogin, ALoginBringsTheAccountsDatabaseFromTheCloud) {
  const fs::path cloud = SharedCloud();
  fs::create_directories(cloud / "bucket/guides/guide@example.org");
  Platform::Storage::WriteAtomically(cloud / "bucket/guides/guide@example.org/varevedodosDatabase.json",
                                     TinyDatabase(3, "guide@example.org"));
  LoginDevice d(cloud);
  ASSERT_EQ(d.Login("guide@example.org", "tour-Pass-1"), std::nullopt);
  // The login's answer does not wait for the download, so the test waits until the loaded database
  // belongs to the account.
  ASSERT_TRUE(d.Pump([&] { return d.manager->BelongsToLogin("guide@example.org"); }));
  EXPECT_EQ(d.manager->GetVarevedodoData()->version, 3);
  // The reset flag may outlast the arrival of the data by some frames, so it is checked a little
  // later.
  d.world.RunFor(0.5);
  EXPECT_FALSE(d.users->isResettingDatabase);
  fs::remove_all(cloud);
}

TEST(UserLogin, LoginAndLogoutTellTheRestOfTheAppInTheirOrder) {
  const fs::path cloud = SharedCloud();
  LoginDevice d(cloud);
  std::vector<std::string> told;
  // Each hook only notes its name. Comparing the whole list then catches a missing call, an extra
  // one and a wrong order alike.
  d.users->stopGuideConnection = [&] { told.push_back("stop guide connection"); };
  d.users->resetDatabaseDownloadState = [&] { told.push_back("reset download state"); };
  d.users->clearFollowedLogin = [&] { told.push_back("clear followed login"); };
  d.users->refreshMap = [&] { told.push_back("refresh map"); };
  ASSERT_EQ(d.Login("guide@example.org", "tour-Pass-1"), std::nullopt);
  EXPECT_EQ(told, (std::vector<std::string>{"reset download state", "stop guide connection"}));
  told.clear();
  d.users->DeleteSavedCredentials();  // as the login screen's logout does: the renewed sign-in is anonymous
  d.users->Logout(true);
  // Checked before any frame runs: the followed login is cleared inside Logout itself, and the
  // other steps come later.
  EXPECT_EQ(told, (std::vector<std::string>{"clear followed login"}));
  // The renewed anonymous sign-in: the download state again, then the map once the login's download answered.
  ASSERT_TRUE(d.Pump([&] { return told.size() >= 3; }));
  EXPECT_EQ(told, (std::vector<std::string>{"clear followed login", "reset download state", "refresh map"}));
  fs::remove_all(cloud);
}

}  // namespace
}  // namespace Mirvel::Data::Testing

namespace Mirvel::Data::Testing {
namespace {

TEST(AutomaticLogin, TheDeploymentsAccountSignsInAndItsPasswordReachesNoLogLine) {
  const fs::path cloud = SharedCloud("client@example.org", "Auto-Secret-77");
  // No test code calls for this login, so the project name, the switch and the account have to be
  // in place while the device is being built. They are therefore set in the function given to its
  // constructor.
  CloudDevice d(cloud, {}, [](CloudDevice& device) {
    device.settings->projectName = "QTV";
    device.settings->autoLoginWithClientCredentialsIfSupported = true;
    device.world.Prefs().SetString("deeplinkURL", "mirvel://pending");  // the account wins over a pending link
    std::string error;
    auto deployment = CloudDeployment::Parse(
        R"({"autoLoginAccounts": [{"projectName": "QTV", "userName": "client@example.org", "password": "Auto-Secret-77"}]})",
        error);
    ASSERT_TRUE(deployment) << error;
    CloudDeployment::Of(device.world) = *deployment;
  });
  ASSERT_TRUE(d.Pump([&] { return d.users->isLoggedIn; }));
  EXPECT_EQ(d.users->CurrentUserEmail(), "client@example.org");
  // Runs on after the sign-in, so that lines logged by the work that follows it are searched too.
  d.world.RunFor(1.0);
  std::vector<std::string> lines;
  for (const auto& line : d.world.GetLog().Lines()) lines.push_back(line.text);
  // The general logger keeps its own lists beside the world's log, so both are gathered before the
  // search.
  for (auto type : {General::Logger::LogType::Logic, General::Logger::LogType::Scenes})
    for (const std::string& line : General::Logger::Lines(type)) lines.push_back(line);
  // An empty collection would let the search below pass without having looked at a single line.
  EXPECT_FALSE(lines.empty());
  for (const std::string& line : lines) EXPECT_EQ(line.find("Auto-Secret-77"), std::string::npos) << line;
  fs::remove_all(cloud);
}

TEST(AutomaticLogin, ADeploymentFileThatCannotBeUsedSaysWhyWithoutItsSecrets) {
  std::string error;
  // The account lacks its userName. The message has to name that field, yet must not quote the
  // password standing next to it.
  EXPECT_FALSE(CloudDeployment::Parse(R"({"autoLoginAccounts": [{"projectName": "QTV", "password": "s3cr3t"}]})", error));
  EXPECT_EQ(error.find("s3cr3t"), std::string::npos);
  EXPECT_NE(error.find("userName"), std::string::npos);
  // Valid JSON, but a list where an object is needed.
  EXPECT_FALSE(CloudDeployment::Parse("[]", error));
  // The parts are independent of each other: a file with only a device account is accepted, and
  // the share site simply stays unset.
  const auto ok = CloudDeployment::Parse(R"({"deviceAccount": {"user": "device", "password": "p"}})", error);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->deviceAccount->user, "device");
  EXPECT_FALSE(ok->tourShareSite);
  // The share site: an https address that a link's "?" and code can follow.
  const auto site = CloudDeployment::Parse(R"({"tourShareSite": "https://tours.example.org"})", error);
  ASSERT_TRUE(site);
  EXPECT_EQ(site->tourShareSite, "https://tours.example.org");
  // Refused in turn: an address without https, one that already has a "?" so that the link's own
  // would be the second, and a number in place of text.
  for (const char* bad : {R"({"tourShareSite": "http://tours.example.org"})", R"({"tourShareSite": "https://a.org/?x"})",
                          R"({"tourShareSite": 7})"})
    EXPECT_FALSE(CloudDeployment::Parse(bad, error)) << bad;
}

}  // namespace
}  // namespace Mirvel::Data::Testing
