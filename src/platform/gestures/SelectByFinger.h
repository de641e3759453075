// SelectByFinger and SelectableByFinger: tapping objects in a 3D view (the
// map's station markers). SelectByFinger follows the world's fingers; a
// finger that lifts as a tap (not cancelled, not started over the UI, moved
// at most maxTapPixels and held at most maxTapSeconds) casts a ray from
// `camera` through the point where it went down, and the nearest collider on
// a layer of `layerMask` whose node (or a parent) carries an enabled
// SelectableByFinger selects that component: it raises OnSelected. A
// disabled selectable, or a collider without one, takes the tap and selects
// nothing (what is in front hides what is behind it).
//
// Owner: their nodes. Thread rules: main thread only; the finger events
// arrive in the scheduler pass.
#pragma once

#include <cstdint>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/WeakPtr.h"
#include "platform/gestures/Finger.h"

namespace Mirvel::Engine {
class Camera;
}

namespace Mirvel::Platform::Gestures {

class SelectableByFinger : public Engine::Component {
 public:
  SelectableByFinger() = default;
  // A copy (a cloned marker) starts without listeners.
  SelectableByFinger(const SelectableByFinger& other) : Component(other) {}

  Engine::Event<> OnSelected;
};

class SelectByFinger : public Engine::Component {
 public:
  Engine::WeakPtr<Engine::Camera> camera;
  std::uint32_t layerMask = ~0u;
  float maxDistance = 10000.0f;
  float maxTapPixels = 20.0f;
  double maxTapSeconds = 0.5;
  // Raised with every selection, before the selectable's own event.
  Engine::Event<SelectableByFinger&> OnSelect;

  // The selectable hit at a screen point, as a tap there would choose it;
  // nullptr when the ray meets nothing selectable first.
  SelectableByFinger* SelectableAt(const glm::vec2& screenPoint) const;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  void OnFingerUp(const Finger& finger);
  Engine::EventToken upToken_;
};

}  // namespace Mirvel::Platform::Gestures
