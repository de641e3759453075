// PermissionChecker: answers whether the gallery may be read and written,
// for code that has no reference to the PermissionsManager (the capture
// view's gallery preview). The same test as PermissionsManager's
// CheckPermission of Album, in the current world; false with no world.
//
// Stateless; main thread only.
#pragma once

namespace Mirvel::General {

class PermissionChecker {
 public:
  static bool HasGalleryReadPermission();
};

}  // namespace Mirvel::General
