// MessageSender: a scene component that sends the chosen (payload-less)
// message when a scene event, such as a button click, calls Send.
//
// The name is resolved on the first Send and kept. A sender with no name
// configured uses the first listed type once it has started; before that, a
// Send with an empty name logs an error and sends nothing.
//
// Lifetime: a component; clonable (the copy resolves its message anew).
// Thread rules: main thread only.
#pragma once

#include "frame/MessageComponentBase.h"

namespace Mirvel::MessageBus {

class MessageSender : public MessageComponentBase {
 public:
  void Send();

 protected:
  void Start() override;
};

}  // namespace Mirvel::MessageBus
