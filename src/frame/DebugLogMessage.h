// DebugLogMessage: the handler of the text command "log". It writes the
// argument `message` to the console as an error (type=error), a warning
// (type=warning) or an ordinary line (any other type, or none), and succeeds;
// without `message`, or when the name is not exactly "log", it fails.
// It finishes within the frame it is run in.
//
// A component on the dispatcher's child "Messages". Thread rules: main thread only.
#pragma once

#include "frame/CoreMessageBase.h"

namespace Mirvel::Core {

class DebugLogMessage : public CoreMessageBase {
 public:
  DebugLogMessage() = default;
  DebugLogMessage(const DebugLogMessage&) = default;

  Engine::Routine OnMessageReceived(std::shared_ptr<CoreMessage> message) override;
  MessageDefinitionInfo MessageDefinition() const override;
};

}  // namespace Mirvel::Core
