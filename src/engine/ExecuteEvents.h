// ExecuteEvents: sends one event-system call to a node. The EventSystem routes
// pointer input through it, and components that pass events on (a list that
// hands a sideways drag to its pager, a hit area that forwards presses to its
// button) use it to call the handlers of another node.
//
//   ExecuteEvents::Execute(node, data, &IPointerClickHandler::OnPointerClick);
//
// Only components that are active and enabled are called, in the order they
// were added. The handlers of a node are collected before the first call and
// each is checked again before its own call, so a handler may destroy the
// node or its neighbours. Thread rules: main thread only.
#pragma once

#include <vector>

#include "engine/Component.h"
#include "engine/IEventSystemHandler.h"
#include "engine/Node.h"

namespace Mirvel::Engine {

class ExecuteEvents {
 public:
  // Whether the node has an active and enabled component that implements H.
  template <class H>
  static bool CanHandle(const Node* node) {
    if (!node || !node->ActiveInHierarchy()) return false;
    for (H* h : node->GetComponents<H>())
      if (Usable(h)) return true;
    return false;
  }

  // The node itself or its nearest ancestor that can handle H, or nullptr.
  template <class H>
  static Node* GetEventHandler(Node* start) {
    for (Node* n = start; n; n = n->Parent())
      if (CanHandle<H>(n)) return n;
    return nullptr;
  }

  // Calls fn(handler) on every usable H of the node; whether any ran.
  template <class H, class Fn>
  static bool Execute(Node* node, Fn&& fn) {
    if (!node || !node->ActiveInHierarchy()) return false;
    std::vector<WeakPtr<Component>> targets;
    for (H* h : node->GetComponents<H>())
      if (Usable(h)) targets.push_back(dynamic_cast<Component*>(h)->Weak());
    bool any = false;
    for (auto& weak : targets) {
      Component* c = weak.Get();
      if (!c || !c->IsActiveAndEnabled()) continue;
      if (H* h = dynamic_cast<H*>(c)) {
        fn(*h);
        any = true;
      }
    }
    return any;
  }

  template <class H, class Data>
  static bool Execute(Node* node, Data& data, void (H::*method)(Data&)) {
    return Execute<H>(node, [&](H& h) { (h.*method)(data); });
  }

  // Executes on the first node from `start` upwards that handles H; returns it.
  template <class H, class Data>
  static Node* ExecuteHierarchy(Node* start, Data& data, void (H::*method)(Data&)) {
    Node* target = GetEventHandler<H>(start);
    if (target) Execute(target, data, method);
    return target;
  }

 private:
  template <class H>
  static bool Usable(H* h) {
    auto* c = dynamic_cast<Component*>(h);
    return c && c->IsActiveAndEnabled() && !c->IsDestroying();
  }
};

}  // namespace Mirvel::Engine
