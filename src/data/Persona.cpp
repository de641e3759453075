/*
 * Checks a right against whatever set the concrete persona returns.
 */
#include "data/Persona.h"

namespace Mirvel::Data {

bool Persona::Can(Access permission) const { return Permissions().contains(permission); }

}  // namespace Mirvel::Data
