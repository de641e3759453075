#include "frame/BaseMessage.h"

#include <typeinfo>

#include "frame/MessageType.h"

namespace Mirvel::MessageBus {

const std::string& BaseMessage::Hash() const {
  // No type name is empty, so an empty cache always means "not read yet".
  if (hash.empty()) hash = internal::FullTypeName(typeid(*this));
  return hash;
}

}  // namespace Mirvel::MessageBus
