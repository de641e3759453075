/*
 * Turns physics trigger contacts into argument-free events, using inside_ as the record that links
 * an exit to its enter.
 */
#include "frame/ColliderTriggerEvents.h"

#include <algorithm>

namespace Mirvel::Helpers {

void ColliderTriggerEvents::OnTriggerEnter(Engine::Collider& own, Engine::Collider& other) {
  if (!own.isTrigger) return;
  // Contacts of colliders that are gone ended long ago.
  std::erase_if(inside_, [](const auto& contact) { return !contact.first || !contact.second; });
  inside_.emplace_back(own.Weak<Engine::Collider>(), other.Weak<Engine::Collider>());
  onTriggerEnter.Raise();
}

void ColliderTriggerEvents::OnTriggerExit(Engine::Collider& own, Engine::Collider& other) {
  auto it = std::find_if(inside_.begin(), inside_.end(), [&own, &other](const auto& contact) {
    return contact.first.Get() == &own && contact.second.Get() == &other;
  });
  if (it == inside_.end()) return;
  // The contact is removed before the event is raised, so the iterator is no longer needed if a
  // handler causes inside_ to change.
  inside_.erase(it);
  onTriggerExit.Raise();
}

}  // namespace Mirvel::Helpers
