// ContentTriggeredByTrigger: reports the physics trigger contacts of its
// node: onEnterTrigger (true) when one begins, onStayInTrigger (true) at
// every physics pass while it lasts, onExitTrigger (false) when it ends.
// Every collider counts.
// Owner: its node in a content template. Thread rules: main thread only.
#pragma once

#include "content/InteractivePrefab.h"
#include "engine/Component.h"
#include "engine/ITriggerListener.h"

namespace Mirvel::Content {

class ContentTriggeredByTrigger : public Engine::Component, public Engine::ITriggerListener {
 public:
  ContentTriggeredByTrigger() = default;
  ContentTriggeredByTrigger(const ContentTriggeredByTrigger& other) : Engine::Component(other) {}

  InteractivePrefabBoolEvent onEnterTrigger;
  InteractivePrefabBoolEvent onStayInTrigger;
  InteractivePrefabBoolEvent onExitTrigger;

  void OnTriggerEnter(Engine::Collider&, Engine::Collider&) override { onEnterTrigger.Raise(true); }
  void OnTriggerStay(Engine::Collider&, Engine::Collider&) override { onStayInTrigger.Raise(true); }
  void OnTriggerExit(Engine::Collider&, Engine::Collider&) override { onExitTrigger.Raise(false); }
};

}  // namespace Mirvel::Content
