// The login screen on a device with the real accounts (UserManager and the
// cloud wrapper on the folder backend) and the tour database.
#include <gtest/gtest.h>

#include "data/CloudRig.h"
#include "engine/Button.h"
#include "engine/CanvasGroup.h"
#include "engine/InputField.h"
#include "engine/RectTransform.h"
#include "data/Personas.h"
#include "screens/LoginViewController.h"

namespace Mirvel::Screens {
namespace {

namespace fs = std::filesystem;
using Data::Testing::CloudDevice;

// Keeps the titles in the order shown, so a test can check which popups came and how many. The
// using declaration matters because overriding one Show would otherwise hide the base's other
// overloads in this class.
struct RecordingPopup : Engine::Component, General::IPopupWindow {
  std::vector<std::string> titles;
  using General::IPopupWindow::Show;
  void Show(const std::string& title, const std::string&, std::vector<General::PromptButton>, General::Icon,
            std::shared_ptr<Engine::Texture2D>) override {
    titles.push_back(title);
  }
};

// Joins a login screen to a device whose cloud is a folder on disk. Several links capture the
// rig's address, so it must not be copied or moved after construction.
struct LoginRig {
  fs::path cloud;
  std::unique_ptr<CloudDevice> d;
  LoginViewController* screen = nullptr;
  RecordingPopup* popup = nullptr;
  int mapReturns = 0;

  LoginRig() {
    static int n = 0;
    // The process id separates test programs running at the same time, and the counter separates
    // rigs within one program. The folder is still emptied first, because an earlier process may
    // have had the same id.
    cloud = fs::temp_directory_path() / ("mirvel-login-screen-" + std::to_string(::getpid()) + "-" + std::to_string(++n));
    fs::remove_all(cloud);
    // The account is created before the device opens the folder. This is an EXPECT because
    // GoogleTest's ASSERT macros return from the function and can't be used in a constructor.
    EXPECT_TRUE(Platform::Cloud::FolderCloudBackend::CreateAccount(cloud, "guide@example.org", "tour-Pass-1").Ok());
    d = std::make_unique<CloudDevice>(cloud);
    Data::DatabaseManagerCollaborators links = d->Collaborators();
    links.cloud = d->cloud->Weak<Data::CloudBackendHandler>();
    links.loginState = d->users->Weak<Data::ILoginState>();
    d->manager->SetCollaborators(links);
    Engine::Node* node = d->world.CreateNode("LoginScreen");
    node->AddComponent<Engine::RectTransform>();
    node->AddComponent<Engine::CanvasGroup>();
    auto* user = d->world.CreateNode("Username", node)->AddComponent<Engine::InputField>();
    auto* password = d->world.CreateNode("Password", node)->AddComponent<Engine::InputField>();
    auto* button = d->world.CreateNode("Login", node)->AddComponent<Engine::Button>();
    popup = d->world.CreateNode("Popup")->AddComponent<RecordingPopup>();
    // The node is inactive while the controller is added and wired, so the controller first
    // becomes active with its fields, popup and managers already set.
    node->SetActive(false);
    screen = node->AddComponent<LoginViewController>();
    screen->usernameInputField = user->Weak<Engine::InputField>();
    screen->passwordInputField = password->Weak<Engine::InputField>();
    screen->loginButton = button->Weak<Engine::Button>();
    screen->userManager = d->users->Weak<Data::UserManager>();
    screen->databaseManager = [this] { return d->manager.get(); };
    screen->popup = popup->Weak<General::IPopupWindow>();
    screen->returnToMap = [this] { ++mapReturns; };
    node->SetActive(true);
    d->world.StepFrames(2);
  }
  ~LoginRig() { fs::remove_all(cloud); }

  void Type(const std::string& user, const std::string& password) {
    screen->usernameInputField.Get()->SetText(user);
    screen->passwordInputField.Get()->SetText(password);
  }
  // The path is fixed to one guide's folder, while the argument sets the login written inside the
  // database. A different login therefore gives a file in the right place that belongs to another
  // account.
  void PutTour(const std::string& login) {
    Platform::Cloud::FolderCloudBackend::PutFile(cloud, "guides/guide@example.org/varevedodosDatabase.json",
                                                 Data::Testing::TinyDatabase(4, login));
  }
};

// Spaces around the address are accepted but a space inside it is not. A display name, a trailing
// dot, doubled or leading dots and a second @ are refused, while an IP address in brackets passes
// as a domain.
TEST(EmailField, TellsABareAddressFromEverythingElse) {
  for (const char* good : {"guide@example.org", " guide@example.org ", "first.last+x@sub.example.co", "a@[127.0.0.1]"})
    EXPECT_TRUE(EmailFieldController::isValidEmail(good)) << good;
  for (const char* bad : {"", "guide@example.org.", "Guide <guide@example.org>", "guide", "@example.org", "a@",
                          "a..b@example.org", ".a@example.org", "a b@example.org", "a@b@c.org"})
    EXPECT_FALSE(EmailFieldController::isValidEmail(bad)) << bad;
}

TEST(LoginScreen, ALoginCompletesWhenTheAccountsTourArrives) {
  LoginRig rig;
  rig.PutTour("guide@example.org");
  rig.Type("  Guide@Example.ORG ", "tour-Pass-1");
  rig.screen->OnLoginButton();
  // Pump's result is asserted, so an attempt that never ends fails here and not in the checks that
  // follow.
  ASSERT_TRUE(rig.d->Pump([&] { return !rig.screen->IsAttemptRunning(); }));
  EXPECT_TRUE(rig.d->users->isLoggedIn);
  EXPECT_EQ(rig.d->world.Prefs().GetString("LoginUsername"), "guide@example.org");
  EXPECT_EQ(rig.mapReturns, 1);
  EXPECT_TRUE(rig.popup->titles.empty());
  // The password field shows stars only.
  EXPECT_EQ(rig.screen->passwordInputField.Get()->ContentType(), Engine::InputContentType::Password);
}

// Signing in and receiving a tour are separate steps: the account is signed in first, and a
// missing tour only brings a message. No popup has come after 14 s, and one is there after 16 s,
// so the limit lies between them.
TEST(LoginScreen, WithoutTheAccountsTourTheAccountStaysSignedInAndHearsSoAfter15Seconds) {
  LoginRig rig;
  rig.PutTour("someone-else@example.org");  // another account's tour is no answer
  rig.Type("guide@example.org", "tour-Pass-1");
  rig.screen->OnLoginButton();
  ASSERT_TRUE(rig.d->Pump([&] { return rig.d->users->isLoggedIn; }));
  rig.d->world.RunFor(14.0);
  EXPECT_TRUE(rig.popup->titles.empty());
  rig.d->world.RunFor(2.0);
  // A brand-new guide: kept signed in, with its credentials, told it has no tour yet.
  EXPECT_EQ(rig.popup->titles, (std::vector<std::string>{"Popup.LoginNoTourYet.Title"}));
  EXPECT_TRUE(rig.d->users->isLoggedIn);
  EXPECT_EQ(rig.d->users->CurrentUserEmail(), "guide@example.org");
  EXPECT_EQ(rig.d->world.Prefs().GetString("LoginUsername"), "guide@example.org");
  EXPECT_EQ(Data::UserManager::GetAndDecryptPassword(), "tour-Pass-1");
  EXPECT_FALSE(rig.screen->IsAttemptRunning());
  EXPECT_TRUE(rig.screen->loginButton.Get()->Interactable());
  // Another 20 s must bring neither a second popup nor a late sign-out.
  rig.d->world.RunFor(20.0);
  EXPECT_TRUE(rig.d->users->isLoggedIn);
  EXPECT_EQ(rig.popup->titles.size(), 1u);
}

// With an empty password no attempt starts, so the button needs no popup and no waiting. The wrong
// password does start one, which ends with a single failure message.
TEST(LoginScreen, AWrongPasswordReportsOnceAndEmptyFieldsSendNothing) {
  LoginRig rig;
  rig.Type("guide@example.org", "");
  rig.screen->OnLoginButton();
  EXPECT_FALSE(rig.screen->IsAttemptRunning());
  rig.Type("guide@example.org", "Bad-Secret-9");
  rig.screen->OnLoginButton();
  ASSERT_TRUE(rig.d->Pump([&] { return !rig.screen->IsAttemptRunning(); }));
  // These 20 s are longer than the 15 s wait for a tour, so a wait left running after the refusal
  // would add its own popup here.
  rig.d->world.RunFor(20.0);
  EXPECT_EQ(rig.popup->titles, (std::vector<std::string>{"Popup.LoginFailed.Title"}));
  EXPECT_FALSE(rig.d->users->isLoggedIn);
  // The typed password must not appear in any log line, whatever text surrounds it.
  for (const auto& line : rig.d->world.GetLog().Lines()) EXPECT_EQ(line.text.find("Bad-Secret-9"), std::string::npos) << line.text;
}

TEST(LoginScreen, TheEmailFieldMarksWhatItHoldsAsItIsTyped) {
  LoginRig rig;
  Engine::InputField* field = rig.screen->usernameInputField.Get();
  auto* email = field->GetNode().AddComponent<EmailFieldController>();
  email->inputField = field->Weak<Engine::InputField>();
  Engine::World& w = rig.d->world;
  // Markers start inactive and belong to the field's node, so one that is active later was
  // switched on by the controller.
  auto marker = [&](const char* name) {
    Engine::Node* n = w.CreateNode(name, &field->GetNode());
    n->SetActive(false);
    return n->Weak();
  };
  email->errorFeedbackImage = marker("Error");
  email->successFeedbackImage = marker("Success");
  email->errorFeedbackText = marker("Required");
  email->errorEmailIDText = marker("NotValid");
  w.StepFrames(2);
  std::vector<bool> validations;
  email->OnValidated.Subscribe([&](bool valid) { validations.push_back(valid); });
  auto shown = [](const Engine::WeakPtr<Engine::Node>& n) { return n.Get()->ActiveSelf(); };
  // The trailing dot makes the address invalid, and the message is the one for a malformed
  // address, not the one for a missing entry.
  field->SetText("guide@example.org.");
  EXPECT_TRUE(shown(email->errorEmailIDText));
  EXPECT_TRUE(shown(email->errorFeedbackImage));
  EXPECT_FALSE(shown(email->successFeedbackImage));
  EXPECT_FALSE(shown(email->errorFeedbackText));
  field->SetText("guide@example.org ");
  EXPECT_FALSE(shown(email->errorEmailIDText));
  EXPECT_TRUE(shown(email->successFeedbackImage));
  EXPECT_FALSE(shown(email->errorFeedbackImage));
  // Emptying the field switches on the required text and the error image but does not touch the
  // success image, which is still on from the valid address before. Both images are therefore
  // active at the same time.
  field->SetText("");
  EXPECT_TRUE(shown(email->errorFeedbackText));
  EXPECT_TRUE(shown(email->errorFeedbackImage));
  EXPECT_TRUE(shown(email->successFeedbackImage)) << "an empty field leaves the success image as it was";
  // Three texts give three reports, and the empty one counts as invalid.
  EXPECT_EQ(validations, (std::vector<bool>{false, true, false}));
}

// The first logout has no requests, so it writes no entry and clears nothing, yet it still resets
// the identity to an empty address and name. The second has two, which are written before the
// storage is cleared, so that the ids are not lost.
TEST(LoginScreen, LogoutKeepsTheHelpDesksRequestIdsUnderTheSavedUserAndMakesItAnonymous) {
  LoginRig rig;
  std::vector<std::string> identities;
  int cleared = 0;
  rig.screen->setHelpDeskIdentity = [&](const std::string& e, const std::string& n) { identities.push_back(e + "|" + n); };
  rig.screen->clearSupportStorage = [&] { ++cleared; };
  std::vector<std::string> ids;
  rig.screen->supportRequestIds = [&] { return ids; };
  Engine::PlayerPreferences& prefs = rig.d->world.Prefs();
  prefs.SetString("LoginUsername", "Guide@example.org");
  rig.screen->Logout();
  EXPECT_FALSE(prefs.HasKey("Guide@example.orgSupportTickets")) << "no requests: no entry";
  EXPECT_EQ(cleared, 0);
  ids = {"41", "42"};
  // Logging out removes the saved name, which is also the start of the entry's key, so it is set
  // again before the second logout.
  prefs.SetString("LoginUsername", "Guide@example.org");
  rig.screen->Logout();
  // The key is the saved name in its stored spelling, with the capital G, followed by a fixed
  // ending. A space follows every id, including the last, so code that splits the text must allow
  // for the one at the end.
  EXPECT_EQ(prefs.GetString("Guide@example.orgSupportTickets"), "41 42 ");
  EXPECT_EQ(cleared, 1);
  EXPECT_EQ(identities, (std::vector<std::string>{"|", "|"}));
  EXPECT_FALSE(prefs.HasKey("LoginUsername"));
}

TEST(LoginScreen, TheGuestEntryActsOnceASecond) {
  LoginRig rig;
  rig.d->world.RunFor(2.0);
  rig.screen->OnGuestModeButton();
  EXPECT_EQ(Data::UserManager::CurrentPersona()->Name(), "Guest");
  Data::UserManager::SetCurrentPersona(std::make_shared<Data::Creator>());
  rig.d->world.RunFor(0.5);
  rig.screen->OnGuestModeButton();
  EXPECT_EQ(Data::UserManager::CurrentPersona()->Name(), "Creator");
  rig.d->world.RunFor(0.6);
  rig.screen->OnGuestModeButton();
  EXPECT_EQ(Data::UserManager::CurrentPersona()->Name(), "Guest");
}

}  // namespace
}  // namespace Mirvel::Screens
