#include "screens/SupportContactFormView.h"

#include "engine/Node.h"
#include "screens/LoginViewController.h"
#include "screens/SupportViewController.h"

namespace Mirvel::Screens {

namespace {

// Blanks around a typed text are no part of it (the address check lets them through).
std::string Trimmed(const std::string& text) {
  const char* blanks = " \t\r\n\v\f";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

void SupportContactFormView::Awake() {
  UI::AbstractViewController::Awake();
  if (Engine::InputField* email = emailInputField.Get()) {
    email->SetContentType(Engine::InputContentType::EmailAddress);
    email->SetCharacterLimit(kMaxEmailLength);
  }
  if (Engine::InputField* name = nameInputField.Get()) name->SetCharacterLimit(kMaxNameLength);
  Listen(OnViewWillBecomeVisible, [this] {
    if (Engine::Button* submit = submitButton.Get()) submit->SetInteractable(true);
  });
}

void SupportContactFormView::Show(bool show, bool /*showBackButton*/) { UI::AbstractViewController::Show(show, {}); }

void SupportContactFormView::OnSubmitButton() {
  const Engine::InputField* email = emailInputField.Get();
  const std::string address = Trimmed(email ? email->GetText() : std::string());
  Engine::Node* error = ValidEmailIdError.Get();
  if (address.empty() || address.size() > kMaxEmailLength || !EmailFieldController::isValidEmail(address)) {
    if (error) error->SetActive(true);
    return;
  }
  if (error) error->SetActive(false);
  emailID = address;
  const Engine::InputField* name = nameInputField.Get();
  userName = Trimmed(name ? name->GetText() : std::string());
  if (ISupportDesk* d = desk.Get()) d->SetIdentity(emailID, userName);
  std::function<void()> then = std::move(onSubmitted);
  onSubmitted = nullptr;
  UI::AbstractViewController::Show(false, {});
  if (then) then();
}

}  // namespace Mirvel::Screens
