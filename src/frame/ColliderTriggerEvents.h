// ColliderTriggerEvents: content authors attach it to a node with a trigger
// collider to run their handlers when another collider enters the trigger
// volume (onTriggerEnter) and leaves it (onTriggerExit); the other collider
// is not passed on.
//
// A component. Thread rules: main thread only.
#pragma once

#include <utility>
#include <vector>

#include "engine/Collider.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/ITriggerListener.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Helpers {

// Contacts in which this node's collider is not the trigger (this node
// entering someone else's trigger) are ignored. The world's physics reports
// the contacts (Engine::Physics): in the frame's scheduler pass, and at once
// with an exit when either collider is disabled. An exit fires only for a
// contact whose enter fired, so the two stay paired even when isTrigger
// changes during a contact. A clone starts without handlers: the scene
// builder wires them.
class ColliderTriggerEvents : public Engine::Component, public Engine::ITriggerListener {
 public:
  ColliderTriggerEvents() = default;
  ColliderTriggerEvents(const ColliderTriggerEvents& other) : Component(other) {}

  Engine::Event<> onTriggerEnter;
  Engine::Event<> onTriggerExit;

  void OnTriggerEnter(Engine::Collider& own, Engine::Collider& other) override;
  void OnTriggerExit(Engine::Collider& own, Engine::Collider& other) override;

 private:
  // Contacts whose enter fired: (own collider, other collider).
  std::vector<std::pair<Engine::WeakPtr<Engine::Collider>, Engine::WeakPtr<Engine::Collider>>> inside_;
};

}  // namespace Mirvel::Helpers
