/*
 * Hands out and replaces the clipboard held in a world's service.
 */
#include "platform/device/Clipboard.h"

#include "engine/World.h"

namespace Mirvel::Platform::Device {

IClipboard& Clipboard::Of(Engine::World& world) { return *world.Service<Clipboard>().clipboard; }

void Clipboard::Install(Engine::World& world, std::shared_ptr<IClipboard> clipboard) {
  // Of dereferences without a check, so null becomes an empty in-memory clipboard.
  world.Service<Clipboard>().clipboard = clipboard ? std::move(clipboard) : std::make_shared<InMemoryClipboard>();
}

}  // namespace Mirvel::Platform::Device
