// ContentTriggeredByRaycast: a kit trigger that fires when the visitor taps
// its node's own collider (the nearest hit of the tap's ray from the AR
// camera), and reports the deselection when a later tap misses it. Taps
// over the UI are ignored, and with `ignoreInputOnEditMode` taps while the
// edit toolbar shows. Owner: its node in a content template.
// Thread rules: main thread only.
#pragma once

#include <cstdint>

#include <glm/glm.hpp>

#include "content/InteractivePrefab.h"
#include "engine/Component.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class Collider;
}
namespace Mirvel::Platform::Gestures {
struct Finger;
}

namespace Mirvel::Content {

class ContentTriggeredByRaycast : public Engine::Component, public IInteractivePrefab {
 public:
  ContentTriggeredByRaycast() = default;
  ContentTriggeredByRaycast(const ContentTriggeredByRaycast& other);

  float raycastMaxDistance = 100.0f;
  std::uint32_t hitLayer = ~0u;
  bool ignoreInputOnEditMode = false;
  InteractivePrefabEvent onPrefabSelected;
  InteractivePrefabEvent onPrefabDeselected;

  void PreparePrefab() override;
  // Listens to taps (again after StopPrefab).
  void StartPrefab();
  void StopPrefab();
  // Does nothing: a tap trigger has nothing to re-arm.
  void ResetPrefab() {}
  void UpdateEditState();
  // A tap at a screen position (pixels, origin bottom-left), as a finger tap gives it.
  void Tap(glm::vec2 screenPosition);
  bool IsSelected() const { return selected_; }

 protected:
  void OnEnable() override { StartPrefab(); }
  void OnDisable() override;
  void OnDestroy() override;

 private:
  void OnFingerUp(const Platform::Gestures::Finger& finger);

  Engine::WeakPtr<Engine::Node> camera_;
  Engine::WeakPtr<Engine::Collider> collider_;
  bool selected_ = false;
  bool prepared_ = false;
  bool editMode_ = false;
  Engine::EventToken tapToken_;
  Engine::EventToken editToken_;
  Engine::EventToken hideToken_;  // the edit toolbar hiding
};

}  // namespace Mirvel::Content
