#include "platform/permissions/IPermissionPlatform.h"

#include "engine/World.h"
#include "platform/permissions/SimulatedPermissions.h"

namespace Mirvel::Platform::Permissions {

namespace {
struct RegisteredPlatform {
  std::shared_ptr<IPermissionPlatform> platform;
};
}  // namespace

void IPermissionPlatform::Register(Engine::World& world, std::shared_ptr<IPermissionPlatform> platform) {
  world.Service<RegisteredPlatform>().platform = std::move(platform);
}

std::shared_ptr<IPermissionPlatform> IPermissionPlatform::Of(Engine::World& world) {
  if (auto registered = world.Service<RegisteredPlatform>().platform) return registered;
  return SimulatedPermissions::SharedOf(world);
}

bool IPermissionPlatform::Granted(Engine::World& world, std::string_view permission) {
  // Held for the call: a registered platform's answer may replace the registration.
  if (auto registered = world.Service<RegisteredPlatform>().platform) return registered->IsGranted(permission);
  // The simulated device never re-registers while it answers.
  return SimulatedPermissions::Of(world).IsGranted(permission);
}

}  // namespace Mirvel::Platform::Permissions
