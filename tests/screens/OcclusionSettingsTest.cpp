// The occlusion settings' stored form (byte-exact, per account) and how the
// settings screen reads it: defaults, missing members, unreadable text.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "data/ILoginState.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "screens/OcclusionSettings.h"
#include "screens/SettingsViewController.h"

namespace Mirvel::Screens {
namespace {

// The entry used while nobody is signed in. A signed-in account has the same text followed by a
// hyphen and its e-mail address.
constexpr const char* kGuestKey = "OcclusionSettings";

// Being signed in follows from a non-empty address, so the two answers can't disagree. Assigning
// the address does not raise the login event, so a test can switch accounts without the screen
// being told.
struct FakeLogin : Engine::Component, Data::ILoginState {
  std::string email;
  Engine::Event<> login;
  bool IsLoggedIn() const override { return !email.empty(); }
  std::string LoggedInEmail() const override { return email; }
  Engine::Event<>& OnUserLogin() override { return login; }
};

// The order of the members matters: the login is created from the world by its initializer, so the
// world and its scope must come before it.
struct SettingsScene {
  Engine::World world;
  Engine::World::Scope scope{world};
  FakeLogin* login = world.CreateNode("Login")->AddComponent<FakeLogin>();

  // Each call makes another screen on the same preferences. A new screen holds no record yet, so
  // what it returns comes from storage or from the defaults.
  SettingsViewController* NewScreen() {
    auto* screen = world.CreateNode("Settings")->AddComponent<SettingsViewController>();
    screen->loginState = login->Weak<Data::ILoginState>();
    return screen;
  }
  void Store(const std::string& key, const std::string& text) { world.Prefs().SetString(key, text); }
  // The fallback text tells an absent entry from one that holds an empty string.
  std::string Stored(const std::string& key) { return world.Prefs().GetString(key, "<none>"); }
};

struct StoredCase {
  OcclusionSettings settings;
  const char* text;
};

class OcclusionSettingsStoredForm : public ::testing::TestWithParam<StoredCase> {};

// The whole text is compared, so extra whitespace or a changed member order fails even though the
// JSON would mean the same. The second screen then proves that the values come back from storage
// and not from the first screen's memory.
TEST_P(OcclusionSettingsStoredForm, IsCompactJsonInMemberOrderAndReadsBack) {
  SettingsScene s;
  s.NewScreen()->SaveOcclusionSettings(GetParam().settings);
  EXPECT_EQ(s.Stored(kGuestKey), GetParam().text);
  EXPECT_EQ(s.NewScreen()->GetOcclusionSettings(), GetParam().settings) << "a fresh screen reads it back";
}

INSTANTIATE_TEST_SUITE_P(
    Values, OcclusionSettingsStoredForm,
    ::testing::Values(
        StoredCase{{true, false}, R"({"humanSegmentationEnabled":true,"environmentOcclusionEnabled":false})"},
        StoredCase{{false, true}, R"({"humanSegmentationEnabled":false,"environmentOcclusionEnabled":true})"},
        StoredCase{{false, false}, R"({"humanSegmentationEnabled":false,"environmentOcclusionEnabled":false})"}));

// countsAsRead says whether the screen keeps the result as its held record. It is false where the
// defaults were returned because nothing usable was stored.
struct ReadCase {
  const char* name;
  std::optional<std::string> stored;  // none: the key is absent
  OcclusionSettings expected;
  bool countsAsRead;
};

class OcclusionSettingsRead : public ::testing::TestWithParam<ReadCase> {};

// After the first read the entry is replaced by {false, true}. A screen that holds a record still
// answers with the old one; a screen that had fallen back to its defaults reads again and gets the
// new one.
TEST_P(OcclusionSettingsRead, GivesTheStoredMembersOrKeepsTheHeldRecord) {
  const ReadCase& c = GetParam();
  SettingsScene s;
  if (c.stored) s.Store(kGuestKey, *c.stored);
  SettingsViewController* screen = s.NewScreen();
  EXPECT_EQ(screen->GetOcclusionSettings(), c.expected);

  // A read that counted holds its record; one that did not reads again.
  s.Store(kGuestKey, OcclusionSettings{false, true}.ToJson());
  const OcclusionSettings next = screen->GetOcclusionSettings();
  EXPECT_EQ(next, (c.countsAsRead ? c.expected : OcclusionSettings{false, true}));
}

// The defaults are {true, false}. An object without a member gives false for it, so {} reads as
// {false, false} and not as the defaults. A member of the wrong type spoils the whole record,
// which then counts as unread.
INSTANTIATE_TEST_SUITE_P(
    Texts, OcclusionSettingsRead,
    ::testing::Values(ReadCase{"NothingStored", std::nullopt, {true, false}, false},
                      ReadCase{"Empty", "", {true, false}, false},
                      ReadCase{"EmptyObject", "{}", {false, false}, true},
                      ReadCase{"OneMember", R"({"environmentOcclusionEnabled":true})", {false, true}, true},
                      ReadCase{"UnknownMemberIgnored", R"({"humanSegmentationEnabled":true,"x":1})", {true, false},
                               true},
                      ReadCase{"NotJson", "{humanSegmentationEnabled:", {true, false}, false},
                      ReadCase{"Null", "null", {true, false}, false},
                      ReadCase{"NotAnObject", "[true,false]", {true, false}, false},
                      ReadCase{"MemberNotBoolean", R"({"humanSegmentationEnabled":"no"})", {true, false}, false}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(OcclusionSettingsKey, EveryAccountHasItsOwnEntryReadAtTheNextForcedRead) {
  SettingsScene s;
  SettingsViewController* screen = s.NewScreen();
  EXPECT_EQ(screen->OcclusionPrefsKey(), kGuestKey);
  // The second account's entry is stored before anyone signs in, so it can differ from the first
  // account's and show which key was read.
  s.Store("OcclusionSettings-b@example.org", OcclusionSettings{false, true}.ToJson());

  s.login->email = "a@example.org";
  EXPECT_EQ(screen->OcclusionPrefsKey(), "OcclusionSettings-a@example.org");
  screen->SaveOcclusionSettings({false, false});
  EXPECT_EQ(s.Stored("OcclusionSettings-a@example.org"),
            R"({"humanSegmentationEnabled":false,"environmentOcclusionEnabled":false})");
  EXPECT_EQ(s.Stored(kGuestKey), "<none>") << "the guest entry is separate";
  EXPECT_EQ(screen->GetOcclusionSettings(true), (OcclusionSettings{false, false}));

  s.login->email = "b@example.org";
  // The key has already changed with the account, but a plain read returns the record held from
  // the first one. Code that switches accounts must force a read to get the new values.
  EXPECT_EQ(screen->GetOcclusionSettings(false), (OcclusionSettings{false, false})) << "held until a refresh";
  EXPECT_EQ(screen->GetOcclusionSettings(true), (OcclusionSettings{false, true}));
}

TEST(OcclusionSettingsScene, TheSceneReadsTheHeldHumanSetting) {
  SettingsScene s;
  SettingsViewController* screen = s.NewScreen();
  // The same object is seen through the interface that AR scenes use, which has no way to ask for
  // a forced read in this test.
  ARScene::IOcclusionSettings& forScenes = *screen;
  EXPECT_TRUE(forScenes.HumanSegmentationEnabled()) << "default with nothing stored";
  screen->SaveOcclusionSettings({false, true});
  EXPECT_FALSE(forScenes.HumanSegmentationEnabled());
  // The entry is changed behind the screen's back. Saving through the screen replaced the held
  // record above, but writing to the preferences directly does not.
  s.Store(kGuestKey, OcclusionSettings{true, true}.ToJson());
  EXPECT_FALSE(forScenes.HumanSegmentationEnabled()) << "the scene never forces a read";
}

}  // namespace
}  // namespace Mirvel::Screens
