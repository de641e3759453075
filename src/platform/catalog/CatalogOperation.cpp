/*
 * Gives an error kind as text for logs and messages: its enumerator's name, or, since the switch
 * has no default, the plain number of a value outside the enum, so 9 gives "9".
 */
#include "platform/catalog/CatalogOperation.h"

namespace Mirvel::Platform::Catalog {

std::string CatalogErrorKindName(CatalogErrorKind kind) {
  switch (kind) {
    case CatalogErrorKind::None:
      return "None";
    case CatalogErrorKind::NotConfigured:
      return "NotConfigured";
    case CatalogErrorKind::InvalidKey:
      return "InvalidKey";
    case CatalogErrorKind::RemoteProviderError:
      return "RemoteProviderError";
    case CatalogErrorKind::InvalidDocument:
      return "InvalidDocument";
    case CatalogErrorKind::LoadFailed:
      return "LoadFailed";
  }
  return std::to_string(static_cast<int>(kind));
}

}  // namespace Mirvel::Platform::Catalog
