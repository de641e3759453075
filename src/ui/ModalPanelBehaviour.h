// ModalPanelBehaviour: a modal panel shown only while AR runs at a
// cloud-anchor station; the geospatial calibration and the plane-finding
// tutorial fill its parts and drive it.
// ShowIfInAR: a hide always goes through; a show only when AR is on and the
// current station uses cloud anchors. Going through activates the panel's
// node and runs Show with the same arguments; otherwise nothing happens and
// the callback does not run.
// Owner: its node. Thread rules: main thread only.
#pragma once

#include <functional>

#include "engine/WeakPtr.h"
#include "ui/AbstractViewController.h"

namespace Mirvel::Engine {
class Node;
class Slider;
class Text;
}  // namespace Mirvel::Engine

namespace Mirvel::UI {

class ModalPanelBehaviour : public AbstractViewController {
 public:
  Engine::WeakPtr<Engine::Node> doneButton;
  Engine::WeakPtr<Engine::Node> cancelButton;
  Engine::WeakPtr<Engine::Node> videoPlayer;
  Engine::WeakPtr<Engine::Text> titleText;
  Engine::WeakPtr<Engine::Text> subtext;
  Engine::WeakPtr<Engine::Slider> progressBar;

  void ShowIfInAR(bool show, std::function<void()> onFadeComplete);
  // Whether a show would go through now.
  bool InCloudAnchorAR() const;
};

}  // namespace Mirvel::UI
