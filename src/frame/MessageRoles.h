// Optional roles of a text-command handler (a CoreMessageBase), tested by the
// dispatcher each time a command arrives:
//   IOverrideMessageValidation  decides itself which commands it takes,
//                               instead of the name test;
//   IMessageCallback            runs a command with a channel for
//                               intermediate text back to the caller.
//
// Thread rules: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/Routine.h"
#include "frame/CoreMessage.h"

namespace Mirvel::Core {

// The caller's channel for intermediate text; Callback may be empty.
struct CallbackDelegate {
  std::function<void(const std::string&)> Callback;
};

class IOverrideMessageValidation {
 public:
  virtual ~IOverrideMessageValidation() = default;
  // Whether this handler takes the command.
  virtual bool ValidateMessage(const CoreMessage& message) = 0;
};

class IMessageCallback {
 public:
  virtual ~IMessageCallback() = default;
  // Used instead of OnMessageReceived; sets message->Succeeded like it.
  virtual Engine::Routine ReceiveMessage(std::shared_ptr<CoreMessage> message, CallbackDelegate callback) = 0;
};

}  // namespace Mirvel::Core
