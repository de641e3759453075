/*
 * Gates a panel's showing on the AR state and the current station, both read afresh at each
 * request; a later change of either does not close the panel from here.
 */
#include "ui/ModalPanelBehaviour.h"

#include "data/StationRecord.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "frame/IARSwitch.h"
#include "ui/ICurrentStationSource.h"

namespace Mirvel::UI {

bool ModalPanelBehaviour::InCloudAnchorAR() const {
  Engine::World::Scope scope(GetWorld());
  const General::IARSwitch* ar = General::IARSwitch::Registered();
  if (!ar || !ar->IsAREnabled()) return false;
  const ICurrentStationSource* source = ICurrentStationSource::Registered(GetWorld());
  const auto station = source ? source->CurrentStation() : nullptr;
  return station && station->useCloudAnchors;
}

void ModalPanelBehaviour::ShowIfInAR(bool show, std::function<void()> onFadeComplete) {
  if (show && !InCloudAnchorAR()) return;
  // Done for a hide as well, so Show meets a node that is switched on.
  if (!GetNode().ActiveSelf()) GetNode().SetActive(true);
  Show(show, std::move(onFadeComplete));
}

}  // namespace Mirvel::UI
