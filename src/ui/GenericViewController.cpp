/*
 * Subscribes after the base class's own Awake, so that each of the four visibility events raises
 * its scene-wired counterpart.
 */
#include "ui/GenericViewController.h"

namespace Mirvel::UI {

void GenericViewController::Awake() {
  AbstractViewController::Awake();
  Listen(OnViewWillBecomeVisible, [this] { onViewWillAppear.Raise(); });
  Listen(OnViewDidBecomeVisible, [this] { onViewDidAppear.Raise(); });
  Listen(OnViewWillBecomeInvisible, [this] { onViewWillDisappear.Raise(); });
  Listen(OnViewDidBecomeInvisible, [this] { onViewDidDisappear.Raise(); });
}

}  // namespace Mirvel::UI
