// ARTrackableManager: what the plane, tracked-image and anchor managers
// share: they sit on the session origin's node (or below it), make one node
// per trackable under the origin's trackables node, from trackablePrefab when
// it has a builder, and forget everything when the session is reset.
//
// Changes are found in the manager's Update and reported in one event per
// frame (added, updated, removed; raw pointers valid during the call only).
// A removed trackable's node is destroyed at the end of that frame unless its
// destroyOnRemoval was switched off. Nothing changes while the session is not
// running, and a disabled manager reports nothing.
// Thread rules: main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "engine/Component.h"
#include "engine/World.h"

namespace Mirvel::Platform::AR {

class ARSessionOrigin;
class ARSimulation;
class ARTrackable;

class ARTrackableManager : public Engine::Component {
 public:
  // Built under the trackables node for each new trackable; the manager then
  // adds the trackable component to its root.
  Engine::Template trackablePrefab;

  // The origin on this node or above; none outside a rig.
  ARSessionOrigin* Origin() const;

 protected:
  ARSimulation& Sim() const;
  // A node named `name` under the trackables node; null outside a rig.
  Engine::Node* CreateTrackableNode(const std::string& name);
  // True once after each session reset.
  bool TakeReset();
  // Marks a trackable gone (state None), before the removal is reported.
  static void Retire(ARTrackable& trackable);
  // After the report: destroys its node at the end of the frame when it asks
  // for that (a handler may still switch destroyOnRemoval off).
  void DropRetired(ARTrackable& trackable);

 private:
  std::uint64_t epoch_ = 0;
  bool epochSeen_ = false;
};

}  // namespace Mirvel::Platform::AR
