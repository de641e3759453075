// SupportContactFormView: asks a visitor who is not logged in for an e-mail
// address and a name before support requests are made, and hands them to
// the help desk as its identity. The address is outside input: it must be a
// bare e-mail address (EmailFieldController::isValidEmail) within the
// fields' limits, else the invalid-address marker shows and nothing is sent.
// Both are taken without surrounding blanks; the name may be empty. A sent
// form hides and runs onSubmitted once.
// Owner: its node (a view of the screen framework; the scene builder sets
// the references). Thread rules: main thread only.
#pragma once

#include <functional>
#include <string>

#include "engine/Button.h"
#include "engine/InputField.h"
#include "engine/WeakPtr.h"
#include "ui/AbstractViewController.h"

namespace Mirvel::Screens {

class ISupportDesk;

class SupportContactFormView : public UI::AbstractViewController {
 public:
  static constexpr int kMaxEmailLength = 254;
  static constexpr int kMaxNameLength = 100;

  Engine::WeakPtr<Engine::InputField> emailInputField;
  Engine::WeakPtr<Engine::InputField> nameInputField;
  Engine::WeakPtr<Engine::Button> submitButton;
  Engine::WeakPtr<Engine::Node> ValidEmailIdError;
  Engine::WeakPtr<ISupportDesk> desk;
  // Set by whoever opened the form; runs after a sent form, then is cleared.
  std::function<void()> onSubmitted;

  std::string emailID;
  std::string userName;

  // The back button has no part in this form.
  void Show(bool show, bool showBackButton);
  void OnSubmitButton();

 protected:
  void Awake() override;
};

}  // namespace Mirvel::Screens
