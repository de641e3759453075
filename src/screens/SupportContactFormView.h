// SupportContactFormView: asks a visitor who is not logged in for an e-mail
// address and a name before support requests are made, and hands them to
// the help desk as its identity. The address is outside input: it must be a
// bare e-mail address (EmailFieldController::isValidEmail) within the
// fields' limits, else the invalid-address marker shows and nothing is sent.
// Both are taken without surrounding blanks; the name may be empty. A sent
// form hides and runs onSubmitted once.
//
// While the form is visible it follows the on-screen keyboard: the content
// layout's insets lift it just enough to keep the submit button
// kKeyboardMargin pixels above the keyboard, and a closed keyboard (height
// 0) brings back the insets it had when it became visible.
// Owner: its node (a view of the screen framework; the scene builder sets
// the references). Thread rules: main thread only.
#pragma once

#include <functional>
#include <string>

#include "engine/Button.h"
#include "engine/Event.h"
#include "engine/InputField.h"
#include "engine/RectOffset.h"
#include "engine/VerticalLayoutGroup.h"
#include "engine/WeakPtr.h"
#include "ui/AbstractViewController.h"

namespace Mirvel::Screens {

class ISupportDesk;

class SupportContactFormView : public UI::AbstractViewController {
 public:
  static constexpr int kMaxEmailLength = 254;
  static constexpr int kMaxNameLength = 100;
  static constexpr float kKeyboardMargin = 25.0f;

  Engine::WeakPtr<Engine::VerticalLayoutGroup> contentLayoutGroup;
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
  // The keyboard's height in screen pixels (0: closed).
  void OnKeyboardHeightChanged(int keyboardHeight);

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  Engine::RectOffset defaultPadding_;
  Engine::EventToken keyboardToken_;
};

}  // namespace Mirvel::Screens
