// CloneMap: which copy Instantiate made of each node and component of the
// subtree it cloned. Components that refer to others in their own subtree
// (a video player's audio source, say) move those references to the copies
// in Component::OnCloned; references to anything outside the subtree stay.
//
// Lives only for one Instantiate call; never keep it or its pointers.
// Thread rules: main thread only.
#pragma once

#include <type_traits>
#include <unordered_map>

#include "engine/Component.h"
#include "engine/Node.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {

class CloneMap {
 public:
  void Add(const Node& original, Node& copy) { nodes_[&original] = &copy; }
  void Add(const Component& original, Component& copy) { components_[&original] = &copy; }

  // nullptr when the original is not part of the cloned subtree.
  Node* CopyOf(const Node* original) const;
  Component* CopyOf(const Component* original) const;

  // The copy of what the handle points to when that was cloned, else the
  // handle itself (also when it reads none).
  template <class T>
  WeakPtr<T> Map(const WeakPtr<T>& handle) const {
    T* original = handle.Get();
    if (!original) return handle;
    if constexpr (std::is_base_of_v<Component, T>) {
      if (Component* copy = CopyOf(static_cast<const Component*>(original)))
        return copy->Weak<T>();
    } else if constexpr (std::is_same_v<Node, T>) {
      if (Node* copy = CopyOf(original)) return copy->Weak();
    }
    return handle;
  }

 private:
  std::unordered_map<const Node*, Node*> nodes_;
  std::unordered_map<const Component*, Component*> components_;
};

}  // namespace Mirvel::Engine
