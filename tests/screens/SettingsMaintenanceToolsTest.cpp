// The copy-database tool: only the master login may copy another login's
// tour; the downloaded login list is outside input (every login a usable
// account e-mail before it is offered); the own login is never offered.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/Node.h"
#include "engine/World.h"
#include "screens/SettingsMaintenanceTools.h"
#include "ui/IPopupWindow.h"

namespace Mirvel::Screens {
namespace {

// Runs the copy-database tool with a popup that records what it is shown and with lambdas in place
// of the login, the download and the copy. A press on the tool's button checks the login first,
// then fetches the list, reads it from a file and offers the remaining logins in a dropdown.
// Calling the recorded dropdown callback plays the user's choice, and the copied vector shows the
// login it led to.
struct RecordingPopup : Engine::Component, General::IPopupWindow {
  std::vector<std::string> shown;
  std::vector<General::PromptButton> lastButtons;
  void Show(const std::string& title, const std::string& message, std::vector<General::PromptButton> buttons,
            General::Icon, std::shared_ptr<Engine::Texture2D>) override {
    shown.push_back(title + " - " + message);
    lastButtons = std::move(buttons);
  }
};

struct CopyRig {
  Engine::World world;
  // Members are destroyed in reverse order, so the scope ends before the world it refers to.
  Engine::World::Scope scope{world};
  RecordingPopup* popup = world.CreateNode("Popup")->AddComponent<RecordingPopup>();
  SettingsMaintenanceTools* tools = world.CreateNode("Tools")->AddComponent<SettingsMaintenanceTools>();
  // An empty optional means nobody is logged in. The tests set the second field to true for the
  // master login and to false for a guide.
  std::optional<SettingsMaintenanceTools::CurrentLogin> login;
  std::string cloudList = R"({"logins":["master@example.org","guide@example.org","other@example.org"]})";
  int downloads = 0;
  std::vector<std::string> copied;

  CopyRig() {
    tools->popup = popup->Weak<General::IPopupWindow>();
    tools->currentLogin = [this] { return login; };
    tools->downloadLoginList = [this](std::function<void(bool)> done) {
      ++downloads;
      // The stream is a temporary, so the file is closed at the end of this statement. That has to
      // happen before done(true), after which the tool reads the file.
      std::ofstream(tools->PersistentLoginListPath(), std::ios::binary) << cloudList;
      done(true);
    };
    tools->copyDatabaseFrom = [this](const std::string& from) { copied.push_back(from); };
  }
  // Returns an empty list when no popup has shown buttons, which also keeps front() from being
  // called on an empty vector.
  std::vector<std::string> Offered() {
    if (popup->lastButtons.empty()) return {};
    std::vector<std::string> texts;
    for (const auto& option : popup->lastButtons.front().optionData) texts.push_back(option.text);
    return texts;
  }
};

TEST(CopyDatabaseTool, IsRefusedForEveryAccountButTheMasterLogin) {
  CopyRig rig;
  rig.login = SettingsMaintenanceTools::CurrentLogin{"guide@example.org", false};
  rig.tools->OnCopyDBButton();
  EXPECT_EQ(rig.downloads, 0) << "the login list is not even fetched";
  EXPECT_EQ(rig.popup->shown, (std::vector<std::string>{"Popup.Error.Title - Popup.Error.CopyDatabaseNotAllowed"}));
  EXPECT_TRUE(rig.copied.empty());

  EXPECT_FALSE(rig.tools->MayCopy()) << "so the settings screen does not offer it";

  // A fresh rig has no login and leaves the project's permission at its default.
  CopyRig nobody;
  EXPECT_FALSE(nobody.tools->MayCopy());
  nobody.tools->OnCopyDBButton();
  EXPECT_EQ(nobody.downloads, 0);
  EXPECT_TRUE(nobody.popup->shown.empty()) << "with nobody logged in and no permission: nothing at all";
}

TEST(CopyDatabaseTool, TheMasterLoginIsOfferedEveryOtherLoginAndCopiesTheChosenOne) {
  CopyRig rig;
  rig.login = SettingsMaintenanceTools::CurrentLogin{"master@example.org", true};
  EXPECT_TRUE(rig.tools->MayCopy());
  rig.tools->OnCopyDBButton();
  ASSERT_EQ(rig.popup->shown.back(), "Popup.CopyDatabaseFromLogin.Title - ");
  EXPECT_EQ(rig.Offered(), (std::vector<std::string>{"guide@example.org", "other@example.org"}));
  rig.popup->lastButtons.front().dropdownCallback(5);
  EXPECT_TRUE(rig.copied.empty()) << "an index outside the options does nothing";
  rig.popup->lastButtons.front().dropdownCallback(1);
  EXPECT_EQ(rig.copied, (std::vector<std::string>{"other@example.org"}));
}

TEST(CopyDatabaseTool, WithoutLoginOnlyTheProjectAllowsItAndThenOffersEveryLogin) {
  CopyRig rig;
  // With nobody logged in there is no own login to leave out, so the three downloaded entries
  // stay, the master's included.
  rig.tools->allowCopyingDBIfNotLoggedIn = true;
  rig.tools->OnCopyDBButton();
  EXPECT_EQ(rig.Offered().size(), 3u);
}

TEST(CopyDatabaseTool, LoginsThatWouldBeNoSafeFolderAreNeverOffered) {
  CopyRig rig;
  rig.login = SettingsMaintenanceTools::CurrentLogin{"master@example.org", true};
  // An unusable string costs just its own entry, and the one good login is still offered.
  rig.cloudList = R"({"logins":["../../etc@x","a/b@example.org","ok@example.org","no-at-sign","..",""]})";
  rig.tools->OnCopyDBButton();
  EXPECT_EQ(rig.Offered(), (std::vector<std::string>{"ok@example.org"}));

  // The download reports success for these texts too, so it is the parsing that must fail. A
  // number among the logins rejects the whole list, whereas a bad string above was merely skipped.
  for (const char* broken : {"", "[]", R"({"logins":"x"})", R"({"logins":[1]})", "{not json"}) {
    CopyRig r;
    r.login = SettingsMaintenanceTools::CurrentLogin{"master@example.org", true};
    r.cloudList = broken;
    r.tools->OnCopyDBButton();
    EXPECT_TRUE(r.popup->shown.empty()) << broken;
  }
}

TEST(CopyDatabaseTool, ADashInTheMastersNameIsRefused) {
  CopyRig rig;
  // The master flag is set, so the dash alone causes the refusal, and it does so before any
  // download.
  rig.login = SettingsMaintenanceTools::CurrentLogin{"master-1@example.org", true};
  rig.tools->OnCopyDBButton();
  EXPECT_EQ(rig.popup->shown, (std::vector<std::string>{"Popup.Error.Title - Popup.Error.UnsupportedUsernameDash"}));
  EXPECT_EQ(rig.downloads, 0);
}

TEST(LoginList, RoundTripsByteForByte) {
  const std::string text = R"({"logins":["a@example.org","b@example.org"]})";
  std::optional<LoginList> list = LoginList::FromJson(text);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->ToJson(), text);
}

}  // namespace
}  // namespace Mirvel::Screens
