#include "app/MapStandIn.h"

#include "app/Global.h"
#include "app/Transcript.h"
#include "data/DatabaseManager.h"
#include "engine/World.h"

namespace Mirvel::App {

void MapStandIn::ShowMap(bool, bool) {
  if (visible_) return;
  visible_ = true;
  initialized_ = true;
  Transcript::Of(GetWorld()).Write("map: shown");
}

void MapStandIn::HideMap() {
  if (!visible_) return;
  visible_ = false;
  Transcript::Of(GetWorld()).Write("map: hidden");
}

void MapStandIn::ZoomOnUserAndCurrentStation(General::CenterMapType) {
  animating_ = true;
  GetWorld().GetScheduler().Abort(zoomEnd_);
  zoomEnd_ = GetWorld().GetScheduler().After(zoomSeconds, [this] { animating_ = false; }, Anchor().Flag());
  Transcript::Of(GetWorld()).Write("map: zooming on the user and the current station");
}

void MapStandIn::InitStationMarkersAndFindClosestStation(bool, bool) {
  int count = 0;
  if (General::Global* global = General::Global::isInstantiated() ? General::Global::Instance() : nullptr;
      global && global->databaseManager)
    count = static_cast<int>(global->databaseManager->stations().size());
  markers_ = count;
  Transcript::Of(GetWorld()).Write("map: " + std::to_string(count) + " station markers placed");
}

bool MapStandIn::TouchStationMarker(const std::string& stationID) {
  Transcript::Of(GetWorld()).Write("map: station marker " + stationID + " touched");
  return true;
}

void MapStandIn::ClearMapVisuals() { markers_ = 0; }

void MapStandIn::RedrawAt(double, double) { Transcript::Of(GetWorld()).Write("map: redrawn at the start location"); }

}  // namespace Mirvel::App
