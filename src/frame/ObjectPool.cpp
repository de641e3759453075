/*
 * Recycles nodes through a stack of weak handles paired with a set of ids. Release resets a node
 * and pushes it; Get pops from the back until it finds a usable node, and otherwise asks the
 * instantiator. Stack and set must change together, because Release relies on the set to recognise
 * a node that is already waiting.
 */
#include "frame/ObjectPool.h"

#include <algorithm>

#include "engine/Log.h"

namespace Mirvel::Helpers {

ObjectPool::ObjectPool(Instantiator instantiator, Engine::Node* poolParent, NodeAction actionOnGet,
                       NodeAction actionOnRelease, NodeAction actionOnDestroy)
    : _instantiator(std::move(instantiator)),
      _poolParent(poolParent ? poolParent->Weak() : Engine::WeakPtr<Engine::Node>()),
      _actionOnGet(std::move(actionOnGet)),
      _actionOnRelease(std::move(actionOnRelease)),
      _actionOnDestroy(std::move(actionOnDestroy)) {}

Engine::Node* ObjectPool::Get() {
  Engine::Node* node = nullptr;
  // Dead entries are dropped on the way: with A below a destroyed B, the first pass pops B and the
  // second returns A.
  while (!node && !reusableInstances.empty()) {
    node = reusableInstances.back().Get();
    reusableInstances.pop_back();
    if (node) {
      waitingIds_.erase(node->Id());
      // A node already being destroyed still resolves, so it is rejected here, after its entry and
      // id have both been removed.
      if (node->IsDestroying()) node = nullptr;
    }
  }
  // Entries of destroyed nodes leave stale ids behind; drop them once the pool is empty.
  if (reusableInstances.empty()) waitingIds_.clear();
  if (node) {
    // Keep the local pose reset on release: under a moved pool parent, keeping
    // the world pose would hand the node out away from the origin.
    node->SetParent(nullptr, false);
    // A reused node leaves inactive, while a new one keeps the state its instantiator gave it, so
    // a get callback has to cope with both.
    node->SetActive(false);
  } else {
    if (_instantiator) node = _instantiator();
    if (!node) {
      Engine::Log::Error("ObjectPool.Get: the pool is empty and the instantiator made no node; give the pool an "
                         "instantiator that returns a node.");
      return nullptr;
    }
  }
  if (_actionOnGet) _actionOnGet(*node);
  return node;
}

void ObjectPool::Release(Engine::Node* node) {
  if (!node) return;
  // This must come before any change to the node; a refused release leaves it untouched.
  if (waitingIds_.count(node->Id()) != 0) {
    Engine::Log::Warning("ObjectPool.Release: \"" + node->Name() + "\" is already in the pool; release a node once "
                         "per Get.");
    return;
  }
  node->SetActive(false);
  // If the pool parent has been destroyed its handle gives null, and the node is parked as a root.
  node->SetParent(_poolParent.Get(), false);
  node->SetLocalPosition(glm::vec3(0.0f));
  node->SetLocalScale(glm::vec3(1.0f));
  node->SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
  // Runs after the pose reset and before the push, so a Get called inside the callback cannot hand
  // out this same node.
  if (_actionOnRelease) _actionOnRelease(*node);
  reusableInstances.push_back(node->Weak());
  waitingIds_.insert(node->Id());
}

// Resolves every handle on the stack, so the cost grows with the pool's size.
std::size_t ObjectPool::CountInactive() const {
  return static_cast<std::size_t>(std::count_if(reusableInstances.begin(), reusableInstances.end(),
                                                [](const Engine::WeakPtr<Engine::Node>& w) { return w.Get(); }));
}

}  // namespace Mirvel::Helpers
