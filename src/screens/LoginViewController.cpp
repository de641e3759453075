#include "screens/LoginViewController.h"

#include <algorithm>
#include <cctype>

#include "data/DatabaseManager.h"
#include "data/Personas.h"
#include "data/UserManager.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/Logger.h"
#include "platform/cloud/CloudPaths.h"

namespace Mirvel::Screens {

namespace {

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

bool IsAtext(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("!#$%&'*+-/=?^_`{|}~").find(c) != std::string_view::npos;
}

bool IsDotAtom(std::string_view s) {
  if (s.empty() || s.front() == '.' || s.back() == '.') return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '.') {
      if (s[i + 1] == '.') return false;
    } else if (!IsAtext(s[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool EmailFieldController::isValidEmail(const std::string& email) {
  const std::string bare = Trimmed(email);
  if (bare.empty() || bare.back() == '.') return false;
  const std::size_t at = bare.rfind('@');
  if (at == std::string::npos || at == 0 || at + 1 == bare.size()) return false;
  const std::string_view local(bare.data(), at), domain(bare.data() + at + 1, bare.size() - at - 1);
  if (!IsDotAtom(local)) return false;
  if (domain.front() == '[') return domain.back() == ']' && domain.size() > 2 &&
                                    domain.find_first_of("[]\\", 1) == domain.size() - 1;
  return IsDotAtom(domain);
}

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
    if (auto* button = loginButton.Get()) button->SetInteractable(true);
  });
  Listen(OnViewDidBecomeVisible, [this] { becameVisible_.Raise(); });
  if (auto* password = passwordInputField.Get()) password->SetContentType(Engine::InputContentType::Password);
  const auto settings = General::ActiveProjectConfiguration::Current();
  if (Engine::Node* guest = guestModeButton.Get()) guest->SetActive(settings && settings->useMultipeerGuideSync);
}

double LoginViewController::Now() const { return GetWorld().GetClock().Time(); }

void LoginViewController::Show(bool show, bool showBackButton) {
  AbstractViewController::Show(show, [weak = Weak<LoginViewController>(), show, showBackButton] {
    if (LoginViewController* self = weak.Get())
      if (Engine::Node* back = self->backButton.Get()) back->SetActive(show && showBackButton);
  });
}

void LoginViewController::SetInteractable(bool on) {
  if (auto* b = loginButton.Get()) b->SetInteractable(on);
  if (auto* f = usernameInputField.Get()) f->SetInteractable(on);
  if (auto* f = passwordInputField.Get()) f->SetInteractable(on);
}

void LoginViewController::OnPasswordFieldDone(const std::string&, bool doneKey) {
  if (doneKey) OnLoginButton();
}

void LoginViewController::OnLoginButton() {
  Engine::InputField* nameField = usernameInputField.Get();
  Engine::InputField* passwordField = passwordInputField.Get();
  if (!nameField || !passwordField) return;
  std::string username = nameField->GetText();
  std::transform(username.begin(), username.end(), username.begin(), [](unsigned char c) { return std::tolower(c); });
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
  if (attempt_) attempt_->databaseToken.Remove();
  auto attempt = std::make_shared<Attempt>();
  attempt->username = username;
  attempt_ = attempt;
  if (Data::DatabaseManager* db = databaseManager ? databaseManager() : nullptr)
    attempt->databaseToken = db->OnDatabaseChanged.Subscribe([this, attempt] { OnDatabaseChanged(attempt); });
  auto self = Weak<LoginViewController>();
  users->LoginWithUserAndPassword(
      username, password,
      [self, attempt] {
        LoginViewController* screen = self.Get();
        if (!screen) return;
        screen->Own(screen->GetWorld().GetScheduler().After(
            kDatabaseWaitSeconds,
            [self, attempt] {
              LoginViewController* s = self.Get();
              // Only the attempt still running, and only while its database has not come.
              if (!s || s->attempt_ != attempt || attempt->databaseArrived) return;
              // A failure is never reported while the account stays signed in: it is signed out first.
              if (Data::UserManager* users = s->userManager.Get(); users && users->isLoggedIn) {
                users->DeleteSavedCredentials();
                users->Logout(true);
              }
              s->Fail(attempt, "login failed");
            },
            screen->Anchor().Flag()));
      },
      [self, attempt](const std::optional<std::string>& error) {
        if (LoginViewController* s = self.Get(); s && s->attempt_ == attempt)
          s->Fail(attempt, "login failed (" + error.value_or("") + ")");
      });
}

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

void LoginViewController::OnDatabaseChanged(const std::shared_ptr<Attempt>& attempt) {
  Data::DatabaseManager* db = databaseManager ? databaseManager() : nullptr;
  if (!db || attempt_ != attempt || !db->BelongsToLogin(attempt->username)) return;
  attempt->databaseToken.Remove();
  attempt->databaseArrived = true;
  attempt_.reset();
  ShowNextView();
  Show(false, true);
  SetInteractable(true);
  if (returnToMap) returnToMap();
}

void LoginViewController::ShowNextView() {
  if (showNextView && nextView_.Get()) showNextView(nextView_.Get());
}

void LoginViewController::LoginAndShowView(Engine::Node* view) {
  nextView_ = view ? view->Weak() : Engine::WeakPtr<Engine::Node>();
  const auto settings = General::ActiveProjectConfiguration::Current();
  Data::UserManager* users = userManager.Get();
  if (settings && settings->requireLogin && !(users && users->isLoggedIn)) return Show(true, true);
  if (view && view->Name().find("Deridiri") != std::string::npos && openContentEditor) return openContentEditor();
  ShowNextView();
  Show(false, true);
}

void LoginViewController::OnGuestModeButton() {
  if (Now() - lastGuestPress_ <= GuestModeButtonCooldownTime) return;
  Data::UserManager::SetCurrentPersona(std::make_shared<Data::Guest>());
  Logout();
  lastGuestPress_ = Now();
  Show(false, true);
}

void LoginViewController::Logout() {
  Data::UserManager* users = userManager.Get();
  if (Data::DatabaseManager* db = databaseManager ? databaseManager() : nullptr) {
    const std::string prefix = db->LoginTermPrefix();
    const std::string login = prefix.empty() ? std::string() : prefix.substr(0, prefix.size() - 1);
    db->DeleteCurrentDatabase(true, login);
  }
  if (forgetBuiltInDatabase) forgetBuiltInDatabase();
  // The help desk's identity and support tickets belong to the support screens, not built here.
  if (users) users->DeleteSavedCredentials();
  GetWorld().Prefs().DeleteKey("deeplinkURL");
  GetWorld().Prefs().Flush();
  if (users) users->Logout(true);
}

}  // namespace Mirvel::Screens
