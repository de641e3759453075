// ToggleTopMenu: the guide's menu bar at the top of the AR view, visible to
// personas with the EditTools right while AR is on (never in project
// "QTV"); it offers the way back to the map, asking first while guests are
// expected. Visibility lives in the canvas group on its own node; without
// one it logs an error and does nothing.
// Owner: the main scene. Thread rules: main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/WeakPtr.h"
#include "multiuser/GuidedTourCollaborators.h"

namespace Mirvel::Engine {
class CanvasGroup;
}
namespace Mirvel::General {
class IPopupWindow;
}

namespace Mirvel::Multiuser {

class GuideIndicatorController;

class ToggleTopMenu : public Engine::Component {
 public:
  Engine::WeakPtr<IGuideAR> arCalibration;
  Engine::WeakPtr<GuideIndicatorController> guideIndicator;
  Engine::WeakPtr<General::IPopupWindow> popup;

  void UpdateVisibilityState();
  void AskGoBackToMap();
  bool IsVisible() const;

 protected:
  void Start() override;
  void OnDestroy() override;

 private:
  Engine::WeakPtr<Engine::CanvasGroup> _canvasGroup;
  Engine::EventToken arToken_, personaToken_;
};

}  // namespace Mirvel::Multiuser
