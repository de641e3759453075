/*
 * Tests the name, then the message argument, then picks the log level from type. Each early
 * co_return leaves Succeeded untouched, false by default, which marks the failure.
 */
#include "frame/DebugLogMessage.h"

#include "engine/Log.h"

namespace Mirvel::Core {

Engine::Routine DebugLogMessage::OnMessageReceived(std::shared_ptr<CoreMessage> message) {
  // Dispatch matches names without regard to case; this handler does not.
  if (message->Message != "log") co_return;
  const std::string* text = message->Find("message");
  // Only a missing key ends here: "log?message=" finds an empty value, logs it and succeeds.
  if (!text) co_return;
  const std::string* type = message->Find("type");
  if (type && *type == "error")
    Engine::Log::Error(*text);
  else if (type && *type == "warning")
    Engine::Log::Warning(*text);
  else
    Engine::Log::Info(*text);
  message->Succeeded = true;
}

MessageDefinitionInfo DebugLogMessage::MessageDefinition() const {
  return {"Debug Log Message",
          "Logs a message to the engine's console. Available types are: error, warning, log.",
          CoreMessage("log?type=error&message=Test")};
}

}  // namespace Mirvel::Core
