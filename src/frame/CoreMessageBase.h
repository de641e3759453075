// CoreMessageBase: base of the text-command handlers. A handler is a
// component; while enabled it is registered with the dispatcher
// (BaseMessageSystem's single instance), which offers it every command whose
// name matches its definition's example, without regard to case.
//
// When enabled without a known SDK it takes the scene's first BaseSDK; with
// none it logs "No SDK found in scene" and disables itself.
//
// Thread rules: main thread only.
#pragma once

#include <memory>

#include "engine/Component.h"
#include "engine/Routine.h"
#include "engine/WeakPtr.h"
#include "frame/CoreMessage.h"

namespace Mirvel::Core {

class BaseSDK;

// A subclass implements OnMessageReceived (a routine that carries the command
// out and sets message->Succeeded) and MessageDefinition. The dispatcher runs
// that routine on the handler, so it stops when the handler is disabled or
// destroyed; the command then completes with Failure.
class CoreMessageBase : public Engine::Component {
 public:
  // Carries the command out; sets message->Succeeded when it succeeds.
  virtual Engine::Routine OnMessageReceived(std::shared_ptr<CoreMessage> message) = 0;
  // What this handler answers to; the example's name is the command name.
  virtual MessageDefinitionInfo MessageDefinition() const = 0;

  // The routine that runs OnMessageReceived to its end.
  Engine::Routine ReceiveMessage(std::shared_ptr<CoreMessage> message);
  // Runs this handler's own example command on it, to try it by hand; the
  // outcome is not reported anywhere.
  void DebugMessageReceived();

  // The scene's SDK, or nullptr.
  BaseSDK* SDK() const;
  // Sets the SDK reference as a scene builder would.
  void SetSDK(BaseSDK* sdk);

 protected:
  CoreMessageBase() = default;
  CoreMessageBase(const CoreMessageBase& other);

  // Subclasses overriding these call the base first.
  void OnEnable() override;
  void OnDisable() override;

 private:
  Engine::WeakPtr<BaseSDK> sdk_;
};

}  // namespace Mirvel::Core
