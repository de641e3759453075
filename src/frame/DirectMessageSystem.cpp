/*
 * Wraps one dispatcher run in an Operation. Run builds a finish callback that fills in an empty
 * result message, logs it, calls the caller's callback and completes the task; the dispatcher gets
 * it with a new id, or it is called at once with Failure when there is no instance. WaitFor polls
 * such a task.
 */
#include "frame/DirectMessageSystem.h"

#include <cstdio>
#include <random>

#include "engine/Log.h"

namespace Mirvel::Core {

namespace {
// A random (version 4) GUID in its text form. The dispatcher does not use the
// id, so the generator needs no seed discipline.
std::string NewGuid() {
  static std::mt19937_64 generator{std::random_device{}()};
  const std::uint64_t hi = generator(), lo = generator();
  unsigned char b[16];
  for (int i = 0; i < 8; ++i) {
    // Highest byte first: i = 0 shifts by 56, i = 7 by 0.
    b[i] = static_cast<unsigned char>(hi >> (56 - 8 * i));
    b[8 + i] = static_cast<unsigned char>(lo >> (56 - 8 * i));
  }
  // Puts the version, 4, in the high half: 0xAB becomes 0x4B.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  // Sets the top two bits to 10, the GUID variant: 0xFF becomes 0xBF.
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  // 32 hex digits, 4 hyphens and the closing zero make 37.
  char text[37];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return text;
}
}  // namespace

std::shared_ptr<Operation> DirectMessageSystem::Run(const std::string& message, CompletionCallback onComplete,
                                                    TextCallback callback) {
  auto task = std::make_shared<Operation>();
  // Holds the task by shared pointer, so it outlives a caller that drops the returned one.
  auto finish = [task, onComplete = std::move(onComplete)](ResultsData result) {
    if (result.message.empty()) result.message = result.Succeeded() ? "Success" : "Failure";
    Engine::Log::Info("Message completed: " + std::string(ToString(result.results)) +
                      ", return value: " + result.message);
    if (onComplete) onComplete(result);
    // Must stay last, as it moves from result, which onComplete reads above.
    task->Complete(std::move(result));
  };
  BaseMessageSystem* system = BaseMessageSystem::Instance();
  if (!system) {
    finish(ResultsData::Failure("No message system exists (the app is quitting or it was destroyed), so \"" +
                                message + "\" was not run."));
    return task;
  }
  system->Run(message, NewGuid(), std::move(finish), std::move(callback));
  return task;
}

std::shared_ptr<Operation> DirectMessageSystem::Run(const std::string& message) {
  return Run(message, CompletionCallback{}, TextCallback{});
}

Engine::Routine DirectMessageSystem::WaitFor(std::shared_ptr<const Operation> task) {
  while (task && !task->IsDone()) co_await Engine::Wait::Seconds(kPollSeconds);
}

}  // namespace Mirvel::Core
