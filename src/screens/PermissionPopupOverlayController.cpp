/*
 * Shows a message and, when asked, wires a button to a single action. ShowOverlay prepares text,
 * button and action before it calls Show; a click then goes to OnOptionalButton, which runs the
 * action and closes the view. References that are unset or gone are skipped, so Show is still
 * called without them.
 */
#include "screens/PermissionPopupOverlayController.h"

#include <utility>

#include "engine/Button.h"
#include "engine/Node.h"
#include "engine/Text.h"

namespace Mirvel::Screens {

PermissionPopupOverlayController::PermissionPopupOverlayController(const PermissionPopupOverlayController& other)
    : UI::AbstractViewController(other) {}

void PermissionPopupOverlayController::ShowOverlay(const std::string& label,
                                                   std::function<void()> onOptionalButtonClicked) {
  if (Engine::Text* text = indicationLabel.Get()) text->SetText(label);
  if (onOptionalButtonClicked)
    if (Engine::Button* button = optionalButton.Get()) {
      button->GetNode().SetActive(true);
      // Clearing first keeps handlers from piling up: after two calls with actions, one click runs
      // the second action only.
      button->OnClick().Clear();
      onOptionalButtonClicked_ = std::move(onOptionalButtonClicked);
      // The next call with an action clears it; no token to keep.
      (void)button->OnClick().Subscribe([self = Weak<PermissionPopupOverlayController>()] {
        if (PermissionPopupOverlayController* me = self.Get()) me->OnOptionalButton();
      });
    }
  Show();
}

void PermissionPopupOverlayController::OnOptionalButton() {
  auto self = Weak<PermissionPopupOverlayController>();
  // The action may show the overlay again with another action, or destroy it.
  std::function<void()> action = onOptionalButtonClicked_;
  if (action) action();
  PermissionPopupOverlayController* me = self.Get();
  // The action destroyed the overlay, so no member may be touched any more.
  if (!me) return;
  if (Engine::Button* button = me->optionalButton.Get()) button->GetNode().SetActive(false);
  me->Hide();
}

}  // namespace Mirvel::Screens
