/*
 * Stores the new state before raising the event, so a handler that calls IsMuted already reads the
 * new value.
 */
#include "platform/device/MuteSwitchDetector.h"

#include "engine/World.h"

namespace Mirvel::Platform::Device {

MuteSwitchDetector& MuteSwitchDetector::Of(Engine::World& world) { return world.Service<MuteSwitchDetector>(); }

void MuteSwitchDetector::SetMuted(bool muted) {
  if (muted == muted_) return;
  muted_ = muted;
  OnMuteSwitchChanged.Raise(muted);
}

}  // namespace Mirvel::Platform::Device
