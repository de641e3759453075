/*
 * Fixes each persona's rights in its constructor's initialiser list, the last point at which the
 * const set can be filled.
 */
#include "data/Personas.h"

namespace Mirvel::Data {

using enum Access;

Traveller::Traveller() : permissions{GlimoMode, Map, Minimap, MediaControls} {}

Guest::Guest() : permissions{GlimoMode, Multipeer, PaparazzoMode, Minimap} {}

Guide::Guide()
    : permissions{GlimoMode, Multipeer, GuideMode, EditTools,     Deridiri,  PaparazzoMode,
                  Map,       Minimap,   MediaControls, DebugInfo, CloudAnchorPlacement} {}

Creator::Creator()
    : permissions{GlimoMode, GuideMode,     EditTools, Deridiri,             PaparazzoMode, Map,
                  Minimap,   MediaControls, DebugInfo, CloudAnchorPlacement, MultiUser} {}

const AccessSet& NullPersona::Permissions() const {
  // Static because a reference to it is returned; all null personas share this one set, whose
  // initialisation is thread-safe.
  static const AccessSet none;
  return none;
}

}  // namespace Mirvel::Data
