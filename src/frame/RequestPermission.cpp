/*
 * Answers a permission command as a coroutine that may wait over several frames for the user. It
 * checks the command and its argument, then asks the requester only if the permission is not yet
 * granted. The requester's callback and the waiting coroutine share one Answer, which carries the
 * result back to the message. Each early exit before the grant check leaves Succeeded as it was.
 */
#include "frame/RequestPermission.h"

#include "engine/Log.h"

namespace Mirvel::Core {

namespace {
// answered is kept apart from granted so that a refusal also ends the wait.
struct Answer {
  bool answered = false;
  bool granted = false;
};
}  // namespace

std::optional<General::Permission> RequestPermission::PermissionFromName(std::string_view name) {
  if (name == "fineLocation") return General::Permission::FineLocation;
  if (name == "camera") return General::Permission::Camera;
  if (name == "microphone") return General::Permission::Microphone;
  return std::nullopt;
}

Engine::Routine RequestPermission::OnMessageReceived(std::shared_ptr<CoreMessage> message) {
  if (message->Message != "requestPermission") co_return;
  const std::string* name = message->Find("permission");
  if (!name) co_return;
  const std::optional<General::Permission> permission = PermissionFromName(*name);
  if (!permission) co_return;
  General::IPermissionRequester* requester = requester_.Get();
  if (!requester) {
    Engine::Log::Error("requestPermission has no permission requester; give the handler one with "
                       "SetPermissionRequester.");
    co_return;
  }
  if (requester->CheckPermission(*permission)) {
    message->Succeeded = true;
    co_return;
  }
  // Shared with the requester's callback, which may arrive after this
  // handler is gone; then it only writes here.
  auto answer = std::make_shared<Answer>();
  requester->RequestPermission(*permission, [answer](bool granted) {
    // Only the first answer counts; a repeated callback cannot change it.
    if (answer->answered) return;
    answer->answered = true;
    answer->granted = granted;
  });
  // The requester may call back before RequestPermission returns, and then there is nothing to
  // wait for.
  if (!answer->answered) {
    // Built outside the co_await: GCC 12 destroys a lambda written inside a
    // co_await operand twice.
    Engine::Wait::Until answered([answer] { return answer->answered; });
    co_await std::move(answered);
  }
  message->Succeeded = answer->granted;
}

MessageDefinitionInfo RequestPermission::MessageDefinition() const {
  return {"Request specific permission",
          "Message for requesting permissions. Available permissions are: fineLocation, camera, microphone.",
          CoreMessage("requestPermission?permission=fineLocation")};
}

}  // namespace Mirvel::Core
