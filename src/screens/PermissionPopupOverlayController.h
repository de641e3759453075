// PermissionPopupOverlayController: an overlay with a message and an
// optional action button, for telling the visitor what a permission is for.
//
// ShowOverlay with an action takes the button over: every earlier click
// handler of it goes (also those the layout wired), and its one handler runs
// the action, hides the button and hides the overlay. Without an action the
// button keeps its state and handlers.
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

class PermissionPopupOverlayController : public UI::AbstractViewController {
 public:
  PermissionPopupOverlayController() = default;
  // A copy takes the settings, never the references or handlers.
  PermissionPopupOverlayController(const PermissionPopupOverlayController& other);

  Engine::WeakPtr<Engine::Text> indicationLabel;
  Engine::WeakPtr<Engine::Button> optionalButton;

  void ShowOverlay(const std::string& label, std::function<void()> onOptionalButtonClicked = {});

 private:
  void OnOptionalButton();

  std::function<void()> onOptionalButtonClicked_;
};

}  // namespace Mirvel::Screens
