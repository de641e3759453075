/*
 * Ties a handler's enabled state to its registration with the dispatcher and gives it a weakly
 * held SDK. Enabling settles the SDK first and registers only once there is one; disabling
 * unregisters. ReceiveMessage passes a command on to the subclass's routine, while
 * DebugMessageReceived feeds that routine the definition's example directly, without the
 * dispatcher.
 */
#include "frame/CoreMessageBase.h"

#include "engine/Log.h"
#include "engine/World.h"
#include "frame/BaseMessageSystem.h"
#include "frame/BaseSDK.h"

namespace Mirvel::Core {

CoreMessageBase::CoreMessageBase(const CoreMessageBase& other) : Component(other), sdk_(other.sdk_) {}

Engine::Routine CoreMessageBase::ReceiveMessage(std::shared_ptr<CoreMessage> message) {
  return OnMessageReceived(std::move(message));
}

void CoreMessageBase::DebugMessageReceived() {
  // Copies the example into shared ownership, because MessageDefinition() returns a temporary that
  // is gone after this line.
  auto example = std::make_shared<CoreMessage>(MessageDefinition().Message);
  (void)StartRoutine(OnMessageReceived(std::move(example)));
}

BaseSDK* CoreMessageBase::SDK() const { return sdk_.Get(); }

void CoreMessageBase::SetSDK(BaseSDK* sdk) { sdk_ = sdk ? sdk->Weak<BaseSDK>() : Engine::WeakPtr<BaseSDK>(); }

void CoreMessageBase::OnEnable() {
  if (!sdk_) {
    if (BaseSDK* found = GetWorld().FindComponent<BaseSDK>()) sdk_ = found->Weak<BaseSDK>();
  }
  if (!sdk_) {
    Engine::Log::Error("No SDK found in scene");
    SetEnabled(false);
    // Returns before the registration below, so a handler without an SDK is not offered commands.
    return;
  }
  if (BaseMessageSystem* system = BaseMessageSystem::Instance()) system->RegisterMessageDefinition(this);
}

void CoreMessageBase::OnDisable() {
  // Only a dispatcher that exists: disabling must not create one.
  if (!BaseMessageSystem::isInstantiated()) return;
  if (BaseMessageSystem* system = BaseMessageSystem::Instance()) system->UnregisterMessageDefinition(this);
}

}  // namespace Mirvel::Core
