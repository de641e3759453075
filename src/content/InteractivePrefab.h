// The interactive kit's shared contract: the bindable event types through
// which triggers and actions report (handlers run in attachment order; one
// added or removed during a raise counts from the next raise), the
// preparation interface of self-running components, and what they ask of
// the app around them (AR on, calibration, the visible scene, the AR camera,
// edit mode).
// Thread rules: main thread only.
#pragma once

#include <string>

#include <glm/glm.hpp>

#include "engine/Event.h"
#include "engine/Routine.h"

namespace Mirvel::Engine {
class Node;
class RectTransform;
}  // namespace Mirvel::Engine

namespace Mirvel::Content {

// The raising component's own node unless a component says otherwise.
using InteractivePrefabEvent = Engine::Event<Engine::Node*>;
using InteractivePrefabIntEvent = Engine::Event<int>;
using InteractivePrefabFloatEvent = Engine::Event<float>;
using InteractivePrefabBoolEvent = Engine::Event<bool>;
using InteractivePrefabStringEvent = Engine::Event<const std::string&>;
using InteractivePrefabVectorEvent = Engine::Event<glm::vec3>;
// A progress from 0 to 1, or a count.
using ContentProgressEvent = Engine::Event<float>;
// A UI element's rectangle.
using ContentUIEvent = Engine::Event<Engine::RectTransform*>;

class IInteractivePrefab {
 public:
  virtual ~IInteractivePrefab() = default;
  // Gets ready without starting; a prepared component ignores it.
  virtual void PreparePrefab() = 0;
};

namespace Kit {

bool IsAREnabled();
bool IsCalibrated();
// The AR state is the visible scene.
bool IsSceneVisible();
bool IsEditMode();
// Raised when the edit toolbar shows, and when it hides; none without an editor.
Engine::Event<>* EditToolbarShown();
Engine::Event<>* EditToolbarHidden();
// The AR camera's node; none while AR is off or without a rig.
Engine::Node* ARCameraNode();
// The current scene's root; none without one.
Engine::Node* CurrentSceneRoot();
// Frame by frame while AR is on and the station is not calibrated.
Engine::Routine WaitForCalibration();

}  // namespace Kit

}  // namespace Mirvel::Content
