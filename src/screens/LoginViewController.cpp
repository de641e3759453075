/*
 * Checks the login fields as they are edited and runs a login from button press to the requested
 * screen. LoginAndShowView remembers the wanted view and shows this screen if a login is needed;
 * OnLoginButton then creates an Attempt, which ends in OnDatabaseChanged, Fail or NoTourYet.
 * Accepted credentials alone open nothing: the database event does, and a timer started on
 * acceptance covers the case that it never comes. The shared state is attempt_, and callbacks
 * compare their own attempt with it so that a replaced one has no effect. Each of the three
 * endings clears attempt_ and makes the inputs usable again.
 */
#include "screens/LoginViewController.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "data/DatabaseManager.h"
#include "data/Personas.h"
#include "data/UserManager.h"
#include "engine/Camera.h"
#include "engine/Canvas.h"
#include "engine/HorizontalLayoutGroup.h"
#include "engine/LayoutRebuilder.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/Screen.h"
#include "engine/World.h"
#include "platform/device/NativeKeyboard.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/Logger.h"
#include "platform/cloud/CloudPaths.h"
#include "screens/KeyboardLift.h"

namespace Mirvel::Screens {

namespace {

// Text made only of blanks gives an empty string. For two spaces, "a b" and one space, first is 2
// and last is 4, so 3 characters are kept.
std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

bool IsAtext(char c) {
  // The cast matters: passing a negative char to isalnum is undefined behaviour.
  return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("!#$%&'*+-/=?^_`{|}~").find(c) != std::string_view::npos;
}

bool IsDotAtom(std::string_view s) {
  if (s.empty() || s.front() == '.' || s.back() == '.') return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '.') {
      // Reading s[i + 1] stays in range because a string ending in a dot was refused above. "a.b"
      // passes, "a..b" does not.
      if (s[i + 1] == '.') return false;
    } else if (!IsAtext(s[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace

void LoginInputFieldController::Start() {
  Engine::InputField* field = inputField.Get();
  if (!field) return;
  Listen(field->OnBeginEdit, [this](const std::string&) {
    if (Engine::Graphic* line = outline.Get()) line->SetEnabled(true);
    AnimateOutline(defaultFeedbackColor);
  });
  // Both events go through the virtual Validate, so EmailFieldController needs no wiring of its
  // own. OnLoginButton also raises OnEndEdit itself to bring up this feedback on empty fields.
  Listen(field->OnEndEdit, [this](const std::string& text) { Validate(text); });
  Listen(field->OnValueChanged, [this](const std::string& text) { Validate(text); });
}

void LoginInputFieldController::SetShown(const Engine::WeakPtr<Engine::Node>& node, bool shown) {
  if (Engine::Node* n = node.Get()) n->SetActive(shown);
}

void LoginInputFieldController::AnimateOutline(glm::vec4 to) {
  Engine::Graphic* line = outline.Get();
  if (!line) return;
  // Typing can validate on every key, so the previous tween is stopped before a new one starts
  // from the line's present colour; otherwise two would write to the same outline.
  GetWorld().Tweens().Kill(outlineTween_);
  outlineTween_ = GetWorld()
                      .Tweens()
                      .Color(line->Color(), to, kOutlineSeconds,
                             [weak = outline](glm::vec4 c) {
                               if (Engine::Graphic* g = weak.Get()) g->SetColor(c);
                             })
                      .SetTarget(line->GetNode().Anchor().Flag())
                      .Handle();
}

// Only emptiness counts here: the text isn't trimmed, so a single space passes.
void LoginInputFieldController::Validate(const std::string& text) {
  const bool empty = text.empty();
  SetShown(successFeedbackImage, !empty);
  SetShown(errorFeedbackImage, empty);
  SetShown(errorFeedbackText, empty);
  AnimateOutline(empty ? errorFeedbackColor : successFeedbackColor);
  OnValidated.Raise(!empty);
}

void EmailFieldController::Validate(const std::string& text) {
  // At most one of the two texts shows: "required" for an empty field, the e-mail text for a
  // filled but invalid one. A field holding only blanks counts as filled and invalid.
  SetShown(errorFeedbackText, text.empty());
  if (text.empty()) {
    // Only "required": the outline and the success image stay as they were.
    SetShown(errorFeedbackImage, true);
    SetShown(errorEmailIDText, false);
    OnValidated.Raise(false);
    return;
  }
  const bool valid = isValidEmail(text);
  SetShown(errorEmailIDText, !valid);
  SetShown(successFeedbackImage, valid);
  SetShown(errorFeedbackImage, !valid);
  AnimateOutline(valid ? successFeedbackColor : errorFeedbackColor);
  OnValidated.Raise(valid);
}

bool EmailFieldController::isValidEmail(const std::string& email) {
  const std::string bare = Trimmed(email);
  if (bare.empty() || bare.back() == '.') return false;
  // Splits at the last "@". With two of them, the first lands in the local part, where IsAtext
  // refuses it, so the address fails.
  const std::size_t at = bare.rfind('@');
  if (at == std::string::npos || at == 0 || at + 1 == bare.size()) return false;
  // Both views point into `bare`, which must outlive them. The check above leaves neither part
  // empty, so front() and back() below are valid.
  const std::string_view local(bare.data(), at), domain(bare.data() + at + 1, bare.size() - at - 1);
  if (!IsDotAtom(local)) return false;
  // The first bracket or backslash after the opening one must be the final character. "[a]" has
  // size 3 and finds "]" at index 2, so it passes; "[]" fails on size and "[a]b]" on the early
  // bracket.
  if (domain.front() == '[') return domain.back() == ']' && domain.size() > 2 &&
                                    domain.find_first_of("[]\\", 1) == domain.size() - 1;
  return IsDotAtom(domain);
}

// One press of the login button that got past the checks. The button's callbacks share it, and its
// address is its identity: attempt_ != attempt means that this one has ended or been replaced.
struct LoginViewController::Attempt {
  std::string username;
  bool databaseArrived = false;
  Engine::EventToken databaseToken;
};

void LoginViewController::Awake() {
  AbstractViewController::Awake();
  Listen(OnViewWillBecomeVisible, [this] {
    // The saved user name (lower case) and the saved password, as the login left them.
    if (auto* name = usernameInputField.Get()) {
      std::string saved = GetWorld().Prefs().GetString(Data::UserManager::kUsernameKey);
      std::transform(saved.begin(), saved.end(), saved.begin(), [](unsigned char c) { return std::tolower(c); });
      name->SetTextWithoutNotify(saved);
    }
    if (auto* password = passwordInputField.Get()) password->SetTextWithoutNotify(Data::UserManager::GetAndDecryptPassword());
    // This handler runs at every opening, so old subscriptions are dropped first; otherwise each
    // reopening could add another call per event.
    for (Engine::EventToken& token : beginEditTokens_) token.Remove();
    beginEditTokens_.clear();
    for (const auto& weakField : {usernameInputField, passwordInputField})
      if (Engine::InputField* field = weakField.Get())
        beginEditTokens_.push_back(field->OnBeginEdit.Subscribe([this](const std::string& reason) {
          TweakInputFieldsForActionBar(reason);
        }));
    keyboardToken_.Remove();
    keyboardToken_ = Platform::Device::NativeKeyboard::Of(GetWorld()).OnKeyboardHeightChanged.Subscribe(
        [this](int height) { OnKeyboardHeightChanged(height); });
    // Taken anew at each opening as the base for the keyboard lift. This relies on the padding
    // having been put back when the view was last hidden, or a lifted padding would become the
    // resting one.
    if (const Engine::VerticalLayoutGroup* layout = contentLayoutGroup.Get()) defaultPadding_ = layout->Padding();
    if (auto* button = loginButton.Get()) button->SetInteractable(true);
  });
  Listen(OnViewDidBecomeVisible, [this] { becameVisible_.Raise(); });
  Listen(OnViewDidBecomeInvisible, [this] {
    for (Engine::EventToken& token : beginEditTokens_) token.Remove();
    beginEditTokens_.clear();
    keyboardToken_.Remove();
    // Hidden with the keyboard up: the next opening starts from the resting place.
    if (Engine::VerticalLayoutGroup* layout = contentLayoutGroup.Get()) layout->SetPadding(defaultPadding_);
  });
  if (auto* password = passwordInputField.Get()) password->SetContentType(Engine::InputContentType::Password);
  const auto settings = General::ActiveProjectConfiguration::Current();
  // Without a project configuration the guest button stays hidden.
  if (Engine::Node* guest = guestModeButton.Get()) guest->SetActive(settings && settings->useMultipeerGuideSync);
}

double LoginViewController::Now() const { return GetWorld().GetClock().Time(); }

void LoginViewController::OnKeyboardHeightChanged(int keyboardHeight) {
  Engine::VerticalLayoutGroup* layout = contentLayoutGroup.Get();
  if (!layout) return;
  const Engine::Button* button = loginButton.Get();
  LiftAboveKeyboard(*layout, defaultPadding_, button ? &button->GetNode() : nullptr, keyboardHeight, kKeyboardMargin);
}

void LoginViewController::TweakInputFieldsForActionBar(const std::string&) {
  // An edit beginning in either field switches off the row layout of both; the argument isn't
  // used.
  for (const auto& weakField : {usernameInputField, passwordInputField})
    if (Engine::InputField* field = weakField.Get())
      if (auto* row = field->GetNode().GetComponent<Engine::HorizontalLayoutGroup>()) row->SetEnabled(false);
}

// Opens on the third click within 1.5 s of the first. Clicks at 10.0, 10.5 and 11.0: the first
// opens the window, the next two raise the count to 1 and 2. Had the third come at 11.6, it would
// have started a new window. timeSinceLastClick_ therefore holds the start of the window; counted
// clicks don't move it.
void LoginViewController::ShowLoginViewFromMirvelButton() {
  const double now = Now();
  if (now - timeSinceLastClick_ > kHiddenOpenerSeconds) {
    numberOfClicks_ = 0;
    timeSinceLastClick_ = now;
    return;
  }
  if (++numberOfClicks_ < 2) return;
  numberOfClicks_ = 0;
  timeSinceLastClick_ = now;
  // The login screen takes the settings screen's place while it is open.
  auto visible = std::make_shared<Engine::EventToken>();
  *visible = OnViewDidBecomeVisible.Subscribe([this, visible] {
    // Each of the two subscriptions serves once. The token sits in a shared pointer because the
    // handler must remove a token that is only assigned after the handler has been made.
    visible->Remove();
    UI::AbstractViewController* settings = settingsScreen.Get();
    if (!settings) return;
    // Settings hides only once the login view is visible, and the inner handler brings it back
    // when the login view starts to leave.
    settings->Show(false, {});
    auto hiding = std::make_shared<Engine::EventToken>();
    *hiding = OnViewWillBecomeInvisible.Subscribe([this, hiding] {
      hiding->Remove();
      if (UI::AbstractViewController* s = settingsScreen.Get()) s->Show(true, {});
    });
  });
  // Called after subscribing, so the visible event can't be missed even if it is raised during the
  // call.
  Show(true, true);
}

void LoginViewController::Show(bool show, bool showBackButton) {
  AbstractViewController::Show(show, [weak = Weak<LoginViewController>(), show, showBackButton] {
    // The back button needs both flags, so Show(false, true) hides it just as Show(false, false)
    // does.
    if (LoginViewController* self = weak.Get())
      if (Engine::Node* back = self->backButton.Get()) back->SetActive(show && showBackButton);
  });
}

void LoginViewController::SetInteractable(bool on) {
  if (auto* b = loginButton.Get()) b->SetInteractable(on);
  if (auto* f = usernameInputField.Get()) f->SetInteractable(on);
  if (auto* f = passwordInputField.Get()) f->SetInteractable(on);
}

// Only the done key submits; leaving the field in another way does nothing here.
void LoginViewController::OnPasswordFieldDone(const std::string&, bool doneKey) {
  if (doneKey) OnLoginButton();
}

void LoginViewController::OnLoginButton() {
  Engine::InputField* nameField = usernameInputField.Get();
  Engine::InputField* passwordField = passwordInputField.Get();
  if (!nameField || !passwordField) return;
  std::string username = nameField->GetText();
  std::transform(username.begin(), username.end(), username.begin(), [](unsigned char c) { return std::tolower(c); });
  // The name is lowered and trimmed, while the password is used exactly as typed, blanks included.
  username = Trimmed(username);
  const std::string password = passwordField->GetText();
  if (username.empty() || password.empty()) {
    // The fields' own widgets show what is missing.
    nameField->OnEndEdit.Raise(nameField->GetText());
    passwordField->OnEndEdit.Raise(password);
    return;
  }
  Data::UserManager* users = userManager.Get();
  if (!users) return;
  SetInteractable(false);
  users->Logout(false);
  // Frees the earlier attempt's subscription. Replacing attempt_ below then makes that attempt's
  // late timer or error callback do nothing.
  if (attempt_) attempt_->databaseToken.Remove();
  auto attempt = std::make_shared<Attempt>();
  attempt->username = username;
  attempt_ = attempt;
  // Subscribed before the login starts, so a database that arrives during the call is still
  // noticed. With no database manager, only the error callback or the timer can end the attempt.
  if (Data::DatabaseManager* db = databaseManager ? databaseManager() : nullptr)
    attempt->databaseToken = db->OnDatabaseChanged.Subscribe([this, attempt] { OnDatabaseChanged(attempt); });
  auto self = Weak<LoginViewController>();
  users->LoginWithUserAndPassword(
      username, password,
      [self, attempt] {
        LoginViewController* screen = self.Get();
        if (!screen) return;
        // The 15 s count from the accepted credentials, not from the button press, so a slow
        // sign-in doesn't use up the wait for the database.
        screen->Own(screen->GetWorld().GetScheduler().After(
            kDatabaseWaitSeconds,
            [self, attempt] {
              LoginViewController* s = self.Get();
              // Only the attempt still running, and only while its database has not come.
              if (!s || s->attempt_ != attempt || attempt->databaseArrived) return;
              // Still signed in: the account is real but has no tour (yet). It stays
              // signed in with its saved credentials, so a first upload makes its tour.
              if (Data::UserManager* users = s->userManager.Get(); users && users->isLoggedIn)
                return s->NoTourYet(attempt);
              s->Fail(attempt, "login failed");
            },
            screen->Anchor().Flag()));
      },
      [self, attempt](const std::optional<std::string>& error) {
        // An error that belongs to a replaced attempt is dropped, as it would otherwise unlock the
        // inputs in the middle of the newer login.
        if (LoginViewController* s = self.Get(); s && s->attempt_ == attempt)
          s->Fail(attempt, "login failed (" + error.value_or("") + ")");
      });
}

// `attempt` must be the caller's own pointer, not a reference to attempt_, which is reset here.
// Without a popup window the failure is still logged and the inputs still come back.
void LoginViewController::Fail(const std::shared_ptr<Attempt>& attempt, const std::string& logLine) {
  attempt->databaseToken.Remove();
  attempt_.reset();
  if (General::IPopupWindow* window = popup.Get()) {
    std::vector<General::PromptButton> buttons;
    buttons.emplace_back("Button.Okay");
    window->Show("Popup.LoginFailed.Title", "Popup.LoginFailed.Message", std::move(buttons), General::Icon::Warning);
  }
  General::Logger::LogToUI(General::Logger::LogType::Logic, logLine);
  SetInteractable(true);
}

// Ends the attempt as Fail does, with another message and icon; neither of them signs the user
// out.
void LoginViewController::NoTourYet(const std::shared_ptr<Attempt>& attempt) {
  attempt->databaseToken.Remove();
  attempt_.reset();
  if (General::IPopupWindow* window = popup.Get()) {
    std::vector<General::PromptButton> buttons;
    buttons.emplace_back("Button.Okay");
    window->Show("Popup.LoginNoTourYet.Title", "Popup.LoginNoTourYet.Message", std::move(buttons), General::Icon::Mirvel);
  }
  General::Logger::LogToUI(General::Logger::LogType::Logic, "login failed: the account has no tour yet");
  SetInteractable(true);
}

void LoginViewController::OnDatabaseChanged(const std::shared_ptr<Attempt>& attempt) {
  Data::DatabaseManager* db = databaseManager ? databaseManager() : nullptr;
  // The event can also report a database that isn't this user's. Such a report returns with the
  // subscription intact, so the attempt goes on waiting for the right one or for the timer.
  if (!db || attempt_ != attempt || !db->BelongsToLogin(attempt->username)) return;
  attempt->databaseToken.Remove();
  // The timer may still be pending; this flag and the cleared attempt_ both make it return without
  // a popup.
  attempt->databaseArrived = true;
  attempt_.reset();
  ShowNextView();
  Show(false, true);
  SetInteractable(true);
  if (returnToMap) returnToMap();
}

void LoginViewController::ShowNextView() {
  // The view is held weakly, so one destroyed during the login is skipped. nextView_ isn't cleared
  // here; it stays until LoginAndShowView sets it again.
  if (showNextView && nextView_.Get()) showNextView(nextView_.Get());
}

void LoginViewController::LoginAndShowView(Engine::Node* view) {
  // Stored before the login check, because after a login OnDatabaseChanged opens whatever is
  // remembered here. A null view clears the earlier one.
  nextView_ = view ? view->Weak() : Engine::WeakPtr<Engine::Node>();
  const auto settings = General::ActiveProjectConfiguration::Current();
  Data::UserManager* users = userManager.Get();
  // When a login is required, a missing user manager counts as not signed in.
  if (settings && settings->requireLogin && !(users && users->isLoggedIn)) return Show(true, true);
  if (view && view->Name().find("Deridiri") != std::string::npos && openContentEditor) return openContentEditor();
  ShowNextView();
  Show(false, true);
}

void LoginViewController::OnGuestModeButton() {
  // A press at 20.0 blocks those up to and including 21.0. Ignored presses don't extend the block,
  // and the start value of -1e9 lets the first press through.
  if (Now() - lastGuestPress_ <= GuestModeButtonCooldownTime) return;
  Data::UserManager::SetCurrentPersona(std::make_shared<Data::Guest>());
  Logout();
  lastGuestPress_ = Now();
  Show(false, true);
}

// The order matters: the login is read from the database before that is deleted, and the support
// tickets are saved while the user name that forms their key is still stored.
void LoginViewController::Logout() {
  Data::UserManager* users = userManager.Get();
  if (Data::DatabaseManager* db = databaseManager ? databaseManager() : nullptr) {
    const std::string prefix = db->LoginTermPrefix();
    // Drops the last character of the prefix, so "abc/" becomes "abc"; an empty prefix stays
    // empty.
    const std::string login = prefix.empty() ? std::string() : prefix.substr(0, prefix.size() - 1);
    db->DeleteCurrentDatabase(true, login);
  }
  if (forgetBuiltInDatabase) forgetBuiltInDatabase();
  SaveSupportTickets();
  if (setHelpDeskIdentity) setHelpDeskIdentity("", "");
  if (users) users->DeleteSavedCredentials();
  GetWorld().Prefs().DeleteKey("deeplinkURL");
  GetWorld().Prefs().Flush();
  if (users) users->Logout(true);
}

void LoginViewController::SaveSupportTickets() {
  const std::vector<std::string> ids = supportRequestIds ? supportRequestIds() : std::vector<std::string>();
  // With no ids nothing is written, so a list saved earlier for this user stays.
  if (ids.empty()) return;
  std::string text;
  // Each id is followed by a space, the last one too: "12" and "15" become "12 15 ".
  for (const std::string& id : ids) text += id + " ";
  Engine::PlayerPreferences& prefs = GetWorld().Prefs();
  // The key starts with the saved user name, which keeps one list per user; a new list replaces
  // the old one.
  prefs.SetString(prefs.GetString(Data::UserManager::kUsernameKey) + "SupportTickets", text);
  prefs.Flush();
  // Cleared only after the copy has been written and flushed, so the ids aren't dropped before
  // they are stored.
  if (clearSupportStorage) clearSupportStorage();
}

}  // namespace Mirvel::Screens
