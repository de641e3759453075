/*
 * Collects a visitor's address and name and passes them to the desk. Becoming visible records the
 * layout's resting insets and starts listening to the keyboard; hiding ends the listening and puts
 * those insets back. Submitting checks the address, sets the identity, hides the form and only
 * then runs the opener's callback.
 */
#include "screens/SupportContactFormView.h"

#include <algorithm>
#include <cmath>

#include "engine/Camera.h"
#include "engine/Canvas.h"
#include "engine/LayoutRebuilder.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/Screen.h"
#include "engine/World.h"
#include "platform/device/NativeKeyboard.h"
#include "screens/LoginViewController.h"
#include "screens/SupportViewController.h"
#include "screens/KeyboardLift.h"

namespace Mirvel::Screens {

namespace {

// Blanks around a typed text are no part of it (the address check lets them through).
std::string Trimmed(const std::string& text) {
  const char* blanks = " \t\r\n\v\f";
  const std::size_t first = text.find_first_not_of(blanks);
  // Without this exit, substr would be given npos as its start and throw for an empty or all-blank
  // text.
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
    if (const Engine::VerticalLayoutGroup* layout = contentLayoutGroup.Get()) defaultPadding_ = layout->Padding();
    // One keyboard listener while visible, however often the form opens.
    keyboardToken_.Remove();
    keyboardToken_ = Platform::Device::NativeKeyboard::Of(GetWorld()).OnKeyboardHeightChanged.Subscribe(
        [this](int height) { OnKeyboardHeightChanged(height); });
  });
  Listen(OnViewDidBecomeInvisible, [this] {
    // The listener goes first, so a later height change cannot lift the hidden form again.
    keyboardToken_.Remove();
    // Hidden with the keyboard up: the next opening starts from the resting place.
    if (Engine::VerticalLayoutGroup* layout = contentLayoutGroup.Get()) layout->SetPadding(defaultPadding_);
  });
}

void SupportContactFormView::OnDestroy() {
  // The keyboard handler holds a plain this, so it must be gone before the view is.
  keyboardToken_.Remove();
  UI::AbstractViewController::OnDestroy();
}

void SupportContactFormView::OnKeyboardHeightChanged(int keyboardHeight) {
  Engine::VerticalLayoutGroup* layout = contentLayoutGroup.Get();
  if (!layout) return;
  const Engine::Button* submit = submitButton.Get();
  LiftAboveKeyboard(*layout, defaultPadding_, submit ? &submit->GetNode() : nullptr, keyboardHeight, kKeyboardMargin);
}

void SupportContactFormView::Show(bool show, bool /*showBackButton*/) { UI::AbstractViewController::Show(show, {}); }

void SupportContactFormView::OnSubmitButton() {
  const Engine::InputField* email = emailInputField.Get();
  const std::string address = Trimmed(email ? email->GetText() : std::string());
  Engine::Node* error = ValidEmailIdError.Get();
  // A missing field arrives here as an empty address. After a refusal the form stays open and
  // onSubmitted is kept for the next try. size() counts bytes, so multi-byte characters use up the
  // limit sooner.
  if (address.empty() || address.size() > kMaxEmailLength || !EmailFieldController::isValidEmail(address)) {
    if (error) error->SetActive(true);
    return;
  }
  if (error) error->SetActive(false);
  emailID = address;
  const Engine::InputField* name = nameInputField.Get();
  userName = Trimmed(name ? name->GetText() : std::string());
  if (ISupportDesk* d = desk.Get()) d->SetIdentity(emailID, userName);
  // Taken out and cleared before anything runs: the callback may open the form again and set a new
  // onSubmitted, which clearing afterwards would wipe out.
  std::function<void()> then = std::move(onSubmitted);
  onSubmitted = nullptr;
  UI::AbstractViewController::Show(false, {});
  if (then) then();
}

}  // namespace Mirvel::Screens
