/*
 * Forwards to the engine's converter, so MessageType.h need not include engine/TypeName.h.
 */
#include "frame/MessageType.h"

#include "engine/TypeName.h"

namespace Mirvel::MessageBus::internal {

std::string FullTypeName(const std::type_info& type) { return Engine::FullTypeName(type); }

}  // namespace Mirvel::MessageBus::internal
