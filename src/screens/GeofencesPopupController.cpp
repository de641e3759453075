/*
 * Shows a popup with two buttons whose callbacks are replaced on each request. Both buttons lead
 * to OnButton, which runs the matching callback and then hides the popup.
 */
#include "screens/GeofencesPopupController.h"

#include <utility>

#include "engine/Button.h"
#include "engine/Text.h"

namespace Mirvel::Screens {

GeofencesPopupController::GeofencesPopupController(const GeofencesPopupController& other)
    : UI::AbstractViewController(other) {}

GeofencesPopupController::~GeofencesPopupController() {
  // The subscribed handlers capture this, so they must not outlive the popup.
  buttonToken_.Remove();
  skipToken_.Remove();
}

void GeofencesPopupController::CreatePermissionPopup(const std::string& label, const std::string& buttonLabel,
                                                     std::function<void()> onButtonClick,
                                                     std::function<void()> onSkipClicked) {
  if (Engine::Text* text = notificationLabel.Get()) text->SetText(label);
  if (Engine::Text* text = notificationButtonLabel.Get()) text->SetText(buttonLabel);
  onButtonClick_ = std::move(onButtonClick);
  onSkipClicked_ = std::move(onSkipClicked);
  // The old subscriptions go first; otherwise a popup shown twice would run OnButton twice for one
  // press.
  buttonToken_.Remove();
  skipToken_.Remove();
  if (Engine::Button* button = notificationButton.Get())
    buttonToken_ = button->OnClick().Subscribe([this] { OnButton(false); });
  if (Engine::Button* button = skipButton.Get()) skipToken_ = button->OnClick().Subscribe([this] { OnButton(true); });
  Show();
}

void GeofencesPopupController::OnButton(bool skip) {
  // The callback may destroy the popup, so Hide goes through a weak reference checked afterwards.
  auto self = Weak<GeofencesPopupController>();
  // Copied: the callback may ask for a new popup, which replaces the members.
  std::function<void()> action = skip ? onSkipClicked_ : onButtonClick_;
  if (action) action();
  if (GeofencesPopupController* me = self.Get()) me->Hide();
}

}  // namespace Mirvel::Screens
