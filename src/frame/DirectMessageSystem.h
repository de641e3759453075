// DirectMessageSystem: the dispatcher's form in the main scene, with an entry
// point that needs no reference to it. Run sends a command through the
// single instance and returns a task that is done when the command has
// completed; a routine waits on it with WaitFor, which tests every 100 ms.
//
// The task always completes (Failure when no dispatcher exists), and its
// message is never empty.
//
// Thread rules: main thread only.
#pragma once

#include <memory>
#include <string>

#include "engine/Routine.h"
#include "frame/BaseMessageSystem.h"
#include "frame/CoreOperation.h"

namespace Mirvel::Core {

// An empty result message becomes "Success" or "Failure". Each completion is
// written to the console as "Message completed: <result>, return value: <message>".
class DirectMessageSystem : public BaseMessageSystem {
 public:
  using BaseMessageSystem::Run;

  static constexpr double kPollSeconds = 0.1;

  // onComplete (if given) is called once, before the task is marked done.
  static std::shared_ptr<Operation> Run(const std::string& message, CompletionCallback onComplete,
                                        TextCallback callback = {});
  static std::shared_ptr<Operation> Run(const std::string& message);

  // Ends in the first 100 ms test at which the task is done.
  static Engine::Routine WaitFor(std::shared_ptr<const Operation> task);
};

}  // namespace Mirvel::Core
