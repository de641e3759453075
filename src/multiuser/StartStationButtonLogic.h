// StartStationButtonLogic: the guide's start-station button. While guests
// are expected it shows the group's state (listening to the status
// display: red "not all connected" and blue "not all scanned" keep it
// inactive, orange "content missing" and ready make it usable); with no
// guests expected and AR on it starts the tour as soon as it is enabled.
// Pressed, it starts the tour on every device and fades out.
// Each enabling listens once; disabling removes the listener.
// Owner: the start button's node. Thread rules: main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/WeakPtr.h"
#include "multiuser/GuideIndicatorController.h"
#include "multiuser/GuidedTourCollaborators.h"

namespace Mirvel::Engine {
class AudioSource;
class CanvasGroup;
class Node;
class Text;
}  // namespace Mirvel::Engine

namespace Mirvel::Multiuser {

class GuideModeController;

class StartStationButtonLogic : public Engine::Component {
 public:
  Engine::WeakPtr<GuideIndicatorController> guideIndicatorController;
  Engine::WeakPtr<Engine::Node> inactiveButton, activeButton;
  Engine::WeakPtr<Engine::Text> statusLabel;
  // The sound the interpreter plays when the tour starts.
  Engine::WeakPtr<Engine::AudioSource> audioEffect;
  Engine::WeakPtr<GuideModeController> guideModeController;
  Engine::WeakPtr<IGuideAR> arCalibration;
  // Hides the button when its fade ends; none: the node is switched off.
  Engine::WeakPtr<IStartTourButton> startTourButton;

  void UpdateButton(ConnectionStatus status);
  void OnStartButtonClicked();
  bool IsListening() const { return statusToken_.IsSet(); }

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  void ShowFace(bool active);
  Engine::WeakPtr<Engine::CanvasGroup> canvasGroup_;
  Engine::EventToken statusToken_;
};

}  // namespace Mirvel::Multiuser
