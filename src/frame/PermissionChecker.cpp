/*
 * Passes the gallery question to PermissionsManager's static check, whose Album branch needs both
 * write and read granted.
 */
#include "frame/PermissionChecker.h"

#include "engine/World.h"
#include "frame/PermissionsManager.h"

namespace Mirvel::General {

bool PermissionChecker::HasGalleryReadPermission() {
  Engine::World* world = Engine::World::Current();
  return world && PermissionsManager::CheckPermissionIn(*world, Permission::Album);
}

}  // namespace Mirvel::General
