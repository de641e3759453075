// Physics: one per world (Physics::Of(world)): the registry of enabled
// colliders, the layer-collision matrix and the trigger pass that reports
// contacts to ITriggerListener components once per frame.
//
// Made on first use as a world service and hooked to the world's scheduler;
// it lives as long as its world. Thread rules: main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "engine/Ray.h"
#include "engine/Scheduler.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {

class Collider;
class World;

// When the pass runs: in the world's scheduler pass (after every Update,
// before tweens and LateUpdate), through GetScheduler().Every(0) hooked on
// first use rather than a hidden node, so a collider moved in Update is tested
// where it stands that frame whatever the components' order, and no scene
// query or scene load ever sees it.
//
// What is tested: a pair with at least one trigger, on different nodes,
// whose layers do not ignore each other. Each pass reports to the listeners
// on both nodes: first the contacts that ended (exit), then the new ones
// (enter), then those that go on (stay), each in the order the pairs'
// colliders were registered. Disabling or destroying a collider ends its
// contacts at once with an exit to both sides, so every enter is followed by
// exactly one exit, except once the world is quitting: then nothing more is
// reported. Pairs are found by sort and sweep along x over the colliders'
// bounds, and only when at least one trigger exists, so a scene of many
// solid colliders costs one pass over them.
class Physics {
 public:
  Physics() = default;
  Physics(const Physics&) = delete;
  Physics& operator=(const Physics&) = delete;

  // The world's physics, hooked to the world's frame on the first call.
  static Physics& Of(World& world);

  // Layers are 0..31; others are refused with a log line. Symmetric.
  void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
  bool GetIgnoreLayerCollision(int layerA, int layerB) const;

  std::size_t ColliderCount() const { return colliders_.size(); }
  // Trigger contacts currently open.
  std::size_t ContactCount() const { return contacts_.size(); }
  bool AreTouching(const Collider& a, const Collider& b) const;

  struct RaycastHit {
    Collider* collider = nullptr;
    float distance = 0;
  };
  // Every enabled collider on a layer of `layerMask` that the ray (unit
  // direction) meets within maxDistance, nearest first; valid for this call.
  std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance, std::uint32_t layerMask = ~0u) const;

  const WeakAnchor& Anchor() const { return anchor_; }

  // A contact's colliders by registration id, the earlier one first.
  using Key = std::pair<std::uint64_t, std::uint64_t>;

 private:
  friend class Collider;
  struct Contact {
    WeakPtr<Collider> a;
    WeakPtr<Collider> b;
    bool entered = false;
  };
  enum class Phase { Enter, Stay, Exit };

  void Hook(World& world);
  void Register(Collider& collider);
  void Unregister(Collider& collider);
  void RunTriggerPass();
  void Deliver(Phase phase, const WeakPtr<Collider>& a, const WeakPtr<Collider>& b);

  bool hooked_ = false;
  World* world_ = nullptr;  // the world that owns this service
  ScheduleHandle pass_;
  std::uint64_t nextId_ = 0;
  // By registration id, which is registration order.
  std::map<std::uint64_t, WeakPtr<Collider>> colliders_;
  std::map<Key, Contact> contacts_;
  // The trigger pass's working lists, kept to spare their allocations.
  struct Live {
    std::uint64_t id;
    Collider* collider;
    float minX, maxX;
    bool trigger;
  };
  std::vector<Live> live_;
  std::vector<std::size_t> activeTriggers_, activeSolids_;
  std::array<std::uint32_t, 32> ignoredLayers_{};
  WeakAnchor anchor_;
};

}  // namespace Mirvel::Engine
