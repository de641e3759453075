/*
 * Looks up the world's share sheet; the recording itself is inline.
 */
#include "platform/device/ShareSheet.h"

#include "engine/World.h"

namespace Mirvel::Platform::Device {

ShareSheet& ShareSheet::Of(Engine::World& world) { return world.Service<ShareSheet>(); }

}  // namespace Mirvel::Platform::Device
