// GeofencesPopupController: a popup that asks the visitor to switch on
// geofence notifications: a message, an action button with its own label
// and a skip button. Both buttons hide the popup after their callback; the
// callbacks of a call replace those of an earlier call (handlers the layout
// wired stay).
// Owner: its node (a view of the screen framework). Thread rules: main
// thread only.
#pragma once

#include <functional>
#include <string>

#include "engine/Event.h"
#include "engine/WeakPtr.h"
#include "ui/AbstractViewController.h"

namespace Mirvel::Engine {
class Button;
class Text;
}  // namespace Mirvel::Engine

namespace Mirvel::Screens {

class GeofencesPopupController : public UI::AbstractViewController {
 public:
  GeofencesPopupController() = default;
  // A copy takes the settings, never the references or handlers.
  GeofencesPopupController(const GeofencesPopupController& other);
  ~GeofencesPopupController() override;

  Engine::WeakPtr<Engine::Text> notificationLabel;
  // The action button's text.
  Engine::WeakPtr<Engine::Text> notificationButtonLabel;
  Engine::WeakPtr<Engine::Button> notificationButton;
  Engine::WeakPtr<Engine::Button> skipButton;

  void CreatePermissionPopup(const std::string& label, const std::string& buttonLabel,
                             std::function<void()> onButtonClick, std::function<void()> onSkipClicked = {});

 private:
  void OnButton(bool skip);

  std::function<void()> onButtonClick_;
  std::function<void()> onSkipClicked_;
  Engine::EventToken buttonToken_;
  Engine::EventToken skipToken_;
};

}  // namespace Mirvel::Screens
