/*
 * Schedules the first size update and subscribes to later screen changes.
 */
#include "ui/AbstractAspectFitter.h"

#include "engine/World.h"
#include "ui/DetectDeviceOrientationChange.h"

namespace Mirvel::UI {

void AbstractAspectFitter::Start() {
  // The alive flag goes with the task because its callback captures a bare `this`.
  Own(GetWorld().GetScheduler().After(kFirstUpdateDelay, [this] { UpdatePreferredSize(); }, Anchor().Flag()));
  // Tested first so that Instance() is not what creates a detector.
  if (DetectDeviceOrientationChange::isInstantiated())
    if (auto* detector = DetectDeviceOrientationChange::Instance())
      dimensionsToken_ = detector->OnDimensionsChanged.Subscribe([this] { UpdatePreferredSize(); });
}

void AbstractAspectFitter::OnDestroy() { dimensionsToken_.Remove(); }

}  // namespace Mirvel::UI
