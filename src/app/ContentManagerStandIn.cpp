/*
 * Switches the current station and announces it, staying silent for null or an unchanged record.
 */
#include "app/ContentManagerStandIn.h"

namespace Mirvel::App {

void ContentManagerStandIn::SetCurrentStation(std::shared_ptr<Data::StationRecord> station) {
  if (!station || station == currentStation_) return;
  currentStation_ = std::move(station);
  onCurrentStationChanged_.Raise();
}

}  // namespace Mirvel::App
