/*
 * Subscribes in Awake or in OnEnable, depending on onlyCallWhenObjectActive, and unsubscribes with
 * an equal handler that Proxy builds again.
 */
#include "frame/MessageListener.h"

namespace Mirvel::MessageBus {

void MessageListener::ListenerProxy() { onMessageReceived.Raise(); }

void MessageListener::AddListener() {
  UseFirstTypeIfNameEmpty();
  // Kept so that RemoveProxy later asks this same message, even if messageName has changed since.
  _messageObj = GetMessageObj();
  if (_messageObj) _messageObj->AddListener(Proxy());
}

void MessageListener::Awake() {
  if (!onlyCallWhenObjectActive) AddListener();
}

void MessageListener::OnEnable() {
  if (onlyCallWhenObjectActive) AddListener();
}

void MessageListener::OnDisable() {
  if (onlyCallWhenObjectActive) RemoveProxy();
}

void MessageListener::OnDestroy() {
  // In either mode; after OnDisable already removed it this finds nothing.
  RemoveProxy();
}

void MessageListener::RemoveProxy() {
  if (_messageObj) _messageObj->RemoveListener(Proxy());
}

}  // namespace Mirvel::MessageBus
