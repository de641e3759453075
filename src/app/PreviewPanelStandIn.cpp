/*
 * Answers a request to enter the last previewed station: yes if one is set, otherwise no.
 */
#include "app/PreviewPanelStandIn.h"

#include "app/Transcript.h"
#include "data/StationRecord.h"
#include "engine/World.h"

namespace Mirvel::App {

void PreviewPanelStandIn::ShowPreviewedStation(std::function<void(bool entered)> done) {
  ++enters_;
  // Decided now, not in the next frame, so a station set or cleared in between does not change the
  // answer.
  const bool entered = lastPreviewedStation != nullptr;
  Transcript::Of(GetWorld()).Write(entered ? "preview: entering station " + lastPreviewedStation->stationID
                                           : "preview: no station to enter");
  (void)GetWorld().GetScheduler().NextFrame([done = std::move(done), entered] {
    if (done) done(entered);
  });
}

}  // namespace Mirvel::App
