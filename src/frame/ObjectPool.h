// ObjectPool: a stack of idle scene nodes to reuse instead of making and
// destroying them (the map's station markers).
//
// Owned by whoever pools (a plain member, not a component); it holds nodes by
// weak handle, so a pooled node destroyed by someone else is skipped.
// Thread rules: main thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <unordered_set>
#include <vector>

#include "engine/Node.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Helpers {

// Get hands out the node released last, or a new one from the instantiator;
// Release parks a node, inactive and with a reset local pose, under the pool
// parent. The pool never destroys nodes and never calls the destroy
// callback; the nodes die with their scene or their owner.
class ObjectPool {
 public:
  using Instantiator = std::function<Engine::Node*()>;
  using NodeAction = std::function<void(Engine::Node&)>;

  // Any callback may be empty; `poolParent` may be null (idle nodes are then roots).
  ObjectPool(Instantiator instantiator, Engine::Node* poolParent, NodeAction actionOnGet = {},
             NodeAction actionOnRelease = {}, NodeAction actionOnDestroy = {});

  // The node released last (taken out as an inactive root node with its
  // local pose kept: position zero, scale one, no rotation), else the
  // instantiator's node as it made it. Then the get callback. Null when the
  // pool is empty and the instantiator is missing or makes nothing.
  Engine::Node* Get();
  // Deactivates the node, parks it under the pool parent with a reset local
  // pose, calls the release callback and pushes it. A node already waiting in
  // the pool is not pushed twice (it would be handed out twice).
  void Release(Engine::Node* node);

  // Idle nodes waiting in the pool (destroyed ones not counted).
  std::size_t CountInactive() const;

 private:
  Instantiator _instantiator;
  Engine::WeakPtr<Engine::Node> _poolParent;
  NodeAction _actionOnGet;
  NodeAction _actionOnRelease;
  // Kept for the owner's sake; the pool itself never destroys a node.
  NodeAction _actionOnDestroy;
  // Last released at the back.
  std::vector<Engine::WeakPtr<Engine::Node>> reusableInstances;
  // The ids of the nodes in reusableInstances, so a release checks for a
  // double release at once (pools of thousands of markers). Ids are never
  // reused, so a destroyed node's id is harmless until its entry is popped.
  std::unordered_set<Engine::NodeId> waitingIds_;
};

}  // namespace Mirvel::Helpers
