/*
 * Fetches the link hub from the world's services, keeping no state here.
 */
#include "platform/device/DeepLinks.h"

#include "engine/World.h"

namespace Mirvel::Platform::Device {

DeepLinks& DeepLinks::Of(Engine::World& world) { return world.Service<DeepLinks>(); }

}  // namespace Mirvel::Platform::Device
