// GlimoButtonBehaviour: the capture button of the AR screen, which opens the
// capture view. It shows exactly while AR is on, the current scene allows
// captures (`useGlimoMode`) and the gallery and microphone permissions are
// granted; it hides whenever AR switches and is judged again after every
// successful calibration, every change of the current scene and whenever it
// is enabled. On phones it fades out while the point-of-interest panel is
// pulled from half its height to its top (fully opaque while the panel has
// no content). A press shows the capture view, or, in a permission-based
// onboarding without the gallery permission, the onboarding for the
// permissions still missing. Without a capture view it removes itself.
// Sits on the button's parent node, whose CanvasGroup carries the fade and
// whose child `button` is shown and hidden.
// Main thread only.
#pragma once

#include <functional>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class CanvasGroup;
class Node;
}  // namespace Mirvel::Engine
namespace Mirvel::Data {
class CloudBackendHandler;
}
namespace Mirvel::ARCalibration {
class ARCalibrationManager;
}
namespace Mirvel::Location {
class ContentManager;
}
namespace Mirvel::UI {
class PoiPanelLayoutController;
}

namespace Mirvel::Screens {

class GlimoViewController;

class GlimoButtonBehaviour : public Engine::Component {
 public:
  // Collaborators set when the button is built (before it wakes).
  Engine::WeakPtr<Engine::Node> button;
  Engine::WeakPtr<GlimoViewController> view;
  Engine::WeakPtr<ARCalibration::ARCalibrationManager> ar;
  Engine::WeakPtr<Location::ContentManager> content;
  Engine::WeakPtr<UI::PoiPanelLayoutController> panel;  // followed on phones only
  Engine::WeakPtr<Data::CloudBackendHandler> analytics;
  std::function<void()> showForRemainingPermissions;
  bool permissionBasedOnboarding = false;
  bool isPhone = true;

  void CheckIfShouldShowGlimoButton();
  void OnGlimoButtonClick();
  void OnPOIPanelMoved();
  // The button's alpha for the panel at `y` below `upper` (t from half height up).
  static float FadeAlpha(bool panelHasContent, float y, float upper);
  bool IsShown() const;
  Engine::Event<bool> OnShownChanged;
  float Alpha() const;

 protected:
  void Awake() override;
  void OnEnable() override;

 private:
  void SetShown(bool shown);

  Engine::CanvasGroup* group_ = nullptr;
};

}  // namespace Mirvel::Screens
