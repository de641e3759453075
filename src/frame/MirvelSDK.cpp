/*
 * Applies the frame settings first, then raises onInitialize, then calls the callback, so
 * listeners and caller both run with the settings in place.
 */
#include "frame/MirvelSDK.h"

#include "engine/World.h"

namespace Mirvel::Core {

void MirvelSDK::OnInitialize(ResultsCallback callback) {
  Engine::World& world = GetWorld();
  world.vSyncCount = 0;
  world.targetFrameRate = kTargetFrameRate;
  onInitialize.Raise();
  if (callback) callback(ResultsData::Success("AR Session started"));
}

}  // namespace Mirvel::Core
