// GenericViewController: a view whose visibility events are passed on to
// events that a scene wires (a screen with no code of its own).
// onViewWillAppear / onViewDidAppear / onViewWillDisappear /
// onViewDidDisappear follow OnViewWillBecomeVisible / OnViewDidBecomeVisible /
// OnViewWillBecomeInvisible / OnViewDidBecomeInvisible, raised from them.
// Owner: its node. Thread rules: main thread only.
#pragma once

#include "engine/WidgetEvent.h"
#include "ui/AbstractViewController.h"

namespace Mirvel::UI {

class GenericViewController : public AbstractViewController {
 public:
  Engine::WidgetEvent<> onViewWillAppear;
  Engine::WidgetEvent<> onViewDidAppear;
  Engine::WidgetEvent<> onViewWillDisappear;
  Engine::WidgetEvent<> onViewDidDisappear;

 protected:
  void Awake() override;
};

}  // namespace Mirvel::UI
