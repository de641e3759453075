// SharedBundleComponents: the multi-user layer's kit components as content
// bundles carry them ("ContentSwitch", "ContentWorldTrigger"), added to the
// world's bundle kit so bundles may name them and bind them to and from the
// kit's own components.
// Registered per world by the app, after the kit. Thread rules: main thread only.
#pragma once

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::Multiuser {

// False, and nothing added, when `world` has no kit (or has them already).
bool AddSharedBundleComponents(Engine::World& world);

}  // namespace Mirvel::Multiuser
