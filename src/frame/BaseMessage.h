// BaseMessage: the common base of the message classes. It provides Hash() from
// the object's run-time type, so a message type needs no code of its own to
// be found by name.
//
// Owned by the bus like every message object. The name is computed on the
// first Hash() read (demangling allocates) and cached, so later reads are free.
//
// Thread rules: main thread only (the cache is filled without a lock).
#pragma once

#include <string>

#include "frame/IMessage.h"

namespace Mirvel::MessageBus {

class BaseMessage : public IMessage {
 public:
  const std::string& Hash() const override;

 private:
  // Empty until the first Hash() read.
  mutable std::string hash;
};

}  // namespace Mirvel::MessageBus
