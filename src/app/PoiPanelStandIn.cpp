#include "app/PoiPanelStandIn.h"

#include "app/Transcript.h"
#include "engine/World.h"

namespace Mirvel::App {

void PoiPanelStandIn::Show(bool navBarContentOnly, bool, float, std::function<void()> done) {
  if (!dontAllowShowing_ && !shown_) {
    shown_ = true;
    Transcript::Of(GetWorld()).Write(navBarContentOnly ? "panel: shown (navigation bar)" : "panel: shown");
  }
  Complete(std::move(done));
}

void PoiPanelStandIn::Hide(bool, std::function<void()> done) {
  if (shown_) {
    shown_ = false;
    Transcript::Of(GetWorld()).Write("panel: hidden");
  }
  Complete(std::move(done));
}

void PoiPanelStandIn::Complete(std::function<void()> done) {
  if (!done) return;
  // Completes even if the panel goes meanwhile: the caller waits for exactly one call.
  (void)GetWorld().GetScheduler().NextFrame(std::move(done));
}

}  // namespace Mirvel::App
