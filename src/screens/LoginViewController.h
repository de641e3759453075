// LoginViewController: the login screen. It signs a guide or creator in
// with an e-mail address and a password (UserManager), waits up to 15 s for
// that account's tour database to arrive, then opens the screen that was
// asked for (LoginAndShowView, the gate in front of screens that need a
// login); it lets a visitor continue as a guest and logs a user out.
//
// The password field is a masked field; its text is never logged nor put in
// a popup. The watchdog of an attempt never reports a failure once the
// account's database has arrived, nor for an attempt that a later one
// replaced. When it fires while the account is signed in, the account is
// kept (signed in, credentials saved: a brand-new guide's first upload makes
// its tour) and the popup says that it has no tour yet.
// Owner: its node (a view of the screen framework; the scene builder sets
// the references). Thread rules: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Button.h"
#include "engine/Graphic.h"
#include "engine/InputField.h"
#include "engine/Tween.h"
#include "engine/VerticalLayoutGroup.h"
#include "engine/WeakPtr.h"
#include "screens/ILoginScreen.h"
#include "ui/AbstractViewController.h"
#include "ui/IPopupWindow.h"

namespace Mirvel::Data {
class DatabaseManager;
class UserManager;
}  // namespace Mirvel::Data

namespace Mirvel::Screens {

// LoginInputFieldController: live feedback on one input field of the login
// screen: a field that must not be empty. Editing turns the outline on in
// the default colour; every change and the end of editing validate the text
// (error or success image and colour, the "required" text when empty).
// Wired when it starts, and only when it has a field. Main thread only.
class LoginInputFieldController : public Engine::Component {
 public:
  static constexpr double kOutlineSeconds = 0.1;

  Engine::WeakPtr<Engine::InputField> inputField;
  Engine::WeakPtr<Engine::Graphic> outline;
  glm::vec4 errorFeedbackColor{0.86f, 0.24f, 0.24f, 1.0f};
  glm::vec4 successFeedbackColor{0.24f, 0.68f, 0.35f, 1.0f};
  glm::vec4 defaultFeedbackColor{0.62f, 0.62f, 0.62f, 1.0f};
  Engine::WeakPtr<Engine::Node> errorFeedbackImage;
  Engine::WeakPtr<Engine::Node> successFeedbackImage;
  Engine::WeakPtr<Engine::Node> errorFeedbackText;

  virtual void Validate(const std::string& text);
  // Raised by every validation with whether the text passed.
  Engine::Event<bool> OnValidated;

 protected:
  void Start() override;
  void AnimateOutline(glm::vec4 to);
  static void SetShown(const Engine::WeakPtr<Engine::Node>& node, bool shown);

 private:
  Engine::TweenHandle outlineTween_;
};

// EmailFieldController: the same for a field that must hold an e-mail
// address; errorEmailIDText says that the address is not valid.
class EmailFieldController : public LoginInputFieldController {
 public:
  Engine::WeakPtr<Engine::Node> errorEmailIDText;

  // A bare address (local part and domain in RFC 5322's dot-atom form, or a
  // domain literal), surrounding blanks allowed, not ending with ".".
  static bool isValidEmail(const std::string& email);
  void Validate(const std::string& text) override;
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
  // The layout that stacks the content (the keyboard lift moves it).
  Engine::WeakPtr<Engine::VerticalLayoutGroup> contentLayoutGroup;
  // The help desk (the support screens' own): its identity, the support
  // request ids it keeps on the device and the clearing of that storage.
  // None: nothing to tell or keep.
  std::function<void(const std::string& email, const std::string& name)> setHelpDeskIdentity;
  std::function<std::vector<std::string>()> supportRequestIds;
  std::function<void()> clearSupportStorage;

  static constexpr float kKeyboardMargin = 25.0f;
  static constexpr double kHiddenOpenerSeconds = 1.5;
  // The settings screen the hidden opener stands in for (none: nothing to hide).
  Engine::WeakPtr<UI::AbstractViewController> settingsScreen;

  void Show(bool show, bool showBackButton);
  void ShowLoginViewWithBackButton() { Show(true, true); }
  void LoginAndShowView(Engine::Node* view);
  void OnLoginButton();
  void OnPasswordFieldDone(const std::string& content, bool doneKey);
  void OnGuestModeButton();
  void Logout();
  void SaveSupportTickets();
  void ShowLoginViewFromMirvelButton();
  void OnKeyboardHeightChanged(int keyboardHeight);
  void TweakInputFieldsForActionBar(const std::string& reason);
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
  void NoTourYet(const std::shared_ptr<Attempt>& attempt);
  void OnDatabaseChanged(const std::shared_ptr<Attempt>& attempt);
  void ShowNextView();
  double Now() const;

  std::shared_ptr<Attempt> attempt_;
  Engine::WeakPtr<Engine::Node> nextView_;
  Engine::RectOffset defaultPadding_;
  Engine::EventToken keyboardToken_;
  std::vector<Engine::EventToken> beginEditTokens_;
  int numberOfClicks_ = 0;
  double timeSinceLastClick_ = -1e9;
  double lastGuestPress_ = -1e9;
  Engine::Event<> becameVisible_;
};

}  // namespace Mirvel::Screens
