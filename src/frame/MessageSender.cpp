/*
 * Sends the chosen message; after a failed name lookup, the next Send tries again.
 */
#include "frame/MessageSender.h"

namespace Mirvel::MessageBus {

void MessageSender::Start() { UseFirstTypeIfNameEmpty(); }

void MessageSender::Send() {
  if (!_messageObj) _messageObj = GetMessageObj();
  if (_messageObj) _messageObj->Send();
}

}  // namespace Mirvel::MessageBus
