// ITriggerListener: implemented by a component that wants to hear about the
// trigger contacts of colliders on its own node. The world's physics calls it
// (see Physics.h for when and in which order); a component that is not active
// and enabled is not called.
//
// `own` is the collider of the listener's node in the contact, `other` the
// collider it touches; at least one of the two is a trigger. Both are alive
// for the duration of the call only: keep Weak() handles, never references.
//
// Thread rules: main thread only.
#pragma once

namespace Mirvel::Engine {

class Collider;

class ITriggerListener {
 public:
  virtual ~ITriggerListener() = default;
  virtual void OnTriggerEnter(Collider& /*own*/, Collider& /*other*/) {}
  virtual void OnTriggerStay(Collider& /*own*/, Collider& /*other*/) {}
  virtual void OnTriggerExit(Collider& /*own*/, Collider& /*other*/) {}
};

}  // namespace Mirvel::Engine
