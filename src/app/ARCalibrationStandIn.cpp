/*
 * Keeps one on/off flag and, when it changes, writes the transcript line before raising the event.
 */
#include "app/ARCalibrationStandIn.h"

#include "app/Transcript.h"
#include "engine/World.h"

namespace Mirvel::App {

void ARCalibrationStandIn::Awake() { General::IARSwitch::Register(GetWorld(), Weak<General::IARSwitch>()); }

void ARCalibrationStandIn::SetAREnabled(bool enabled) {
  // Setting the same value again is silent: SetAREnabled(false) at the start writes and raises
  // nothing.
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Transcript::Of(GetWorld()).Write(enabled ? "ar: on" : "ar: off");
  onARChanged_.Raise(enabled);
}

}  // namespace Mirvel::App
