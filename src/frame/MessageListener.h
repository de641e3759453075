// MessageListener: a scene component that runs its scene-configured event
// onMessageReceived whenever the chosen message is sent (the message's
// arguments are not passed on).
//
// onlyCallWhenObjectActive (default true) listens only while the component is
// enabled on an active node; false listens from the node's first activation
// until the component is destroyed, also while disabled or inactive.
//
// Lifetime: a component; it unsubscribes itself when destroyed. Not clonable
// (its event's subscribers belong to whoever wired them). Thread rules: main thread only.
#pragma once

#include "engine/Event.h"
#include "frame/MessageComponentBase.h"

namespace Mirvel::MessageBus {

class MessageListener : public MessageComponentBase {
 public:
  // The handler this component subscribes: raises onMessageReceived.
  void ListenerProxy();
  // Resolves messageName (the first listed type when empty) and subscribes
  // ListenerProxy. An unresolvable name logs an error and subscribes nothing.
  void AddListener();

  Engine::Event<> onMessageReceived;
  bool onlyCallWhenObjectActive = true;

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  MessageHandler<> Proxy() { return MessageHandler<>::Bind<&MessageListener::ListenerProxy>(this); }
  void RemoveProxy();
};

}  // namespace Mirvel::MessageBus
