// LoginViewController: the login screen. It signs a guide or creator in
// with an e-mail address and a password (UserManager), waits up to 15 s for
// that account's tour database to arrive, then opens the screen that was
// asked for (LoginAndShowView, the gate in front of screens that need a
// login); it lets a visitor continue as a guest and logs a user out.
//
// The password field is a masked field; its text is never logged nor put in
// a popup. The watchdog of an attempt never reports a failure once the
// account's database has arrived, nor for an attempt that a later one
// replaced, nor while the account is signed in: when it fires it signs the
// account out (and the app in again anonymously) before it reports.
// Owner: its node (a view of the screen framework; the scene builder sets
// the references). Thread rules: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/Button.h"
#include "engine/InputField.h"
#include "engine/WeakPtr.h"
#include "screens/ILoginScreen.h"
#include "ui/AbstractViewController.h"
#include "ui/IPopupWindow.h"

namespace Mirvel::Data {
class DatabaseManager;
class UserManager;
}  // namespace Mirvel::Data

namespace Mirvel::Screens {

class EmailFieldController {
 public:
  // A bare address (local part and domain in RFC 5322's dot-atom form, or a
  // domain literal), surrounding blanks allowed, not ending with ".".
  static bool isValidEmail(const std::string& email);
};

class LoginViewController : public UI::AbstractViewController, public ILoginScreen {
 public:
  static constexpr double kDatabaseWaitSeconds = 15.0;
  static constexpr double GuestModeButtonCooldownTime = 1.0;

  // Set by the scene builder.
  Engine::WeakPtr<Engine::InputField> usernameInputField;
  Engine::WeakPtr<Engine::InputField> passwordInputField;
  Engine::WeakPtr<Engine::Button> loginButton;
  Engine::WeakPtr<Engine::Node> backButton;
  Engine::WeakPtr<Engine::Node> guestModeButton;
  Engine::WeakPtr<Data::UserManager> userManager;
  std::function<Data::DatabaseManager*()> databaseManager;
  Engine::WeakPtr<General::IPopupWindow> popup;
  // Opens the screen given to the gate (none: nothing); the content editor
  // when its node's name contains "Deridiri"; forgets the built-in database.
  std::function<void(Engine::Node*)> showNextView;
  std::function<void()> openContentEditor;
  std::function<void()> forgetBuiltInDatabase;
  // Closes AR, else initialises the map, after a login.
  std::function<void()> returnToMap;

  void Show(bool show, bool showBackButton);
  void ShowLoginViewWithBackButton() { Show(true, true); }
  void LoginAndShowView(Engine::Node* view);
  void OnLoginButton();
  void OnPasswordFieldDone(const std::string& content, bool doneKey);
  void OnGuestModeButton();
  void Logout();
  bool IsAttemptRunning() const { return attempt_ != nullptr; }

  // ILoginScreen.
  bool IsVisible() const override { return isVisible; }
  void Show(bool withBackButton) override { Show(true, withBackButton); }
  Engine::Event<>& OnBecameVisible() override { return becameVisible_; }

 protected:
  void Awake() override;

 private:
  struct Attempt;

  void SetInteractable(bool on);
  void Fail(const std::shared_ptr<Attempt>& attempt, const std::string& logLine);
  void OnDatabaseChanged(const std::shared_ptr<Attempt>& attempt);
  void ShowNextView();
  double Now() const;

  std::shared_ptr<Attempt> attempt_;
  Engine::WeakPtr<Engine::Node> nextView_;
  double lastGuestPress_ = -1e9;
  Engine::Event<> becameVisible_;
};

}  // namespace Mirvel::Screens
