// FreePlacementInteraction: tap-to-place, the alternative to home mode at a
// free-placement station. The current scene's root is put 2 m in front of
// the camera, shrunk until all its objects are in view, then follows the
// aim: it hovers over the plane under the screen centre until the checkmark
// puts it there. Afterwards two fingers scale it (pinch) and turn it about
// the vertical (twist), one finger lifts and lowers it, and a double tap on
// a placed object starts the placement again.
//
// The gestures are this component's own handling and nothing else's: the
// editor's gesture components are never added to the root, so each finger
// movement is applied once.
// Started through ARSceneManager::StartFreePlacement. Owner: the main scene.
// Thread rules: main thread only.
#pragma once

#include <functional>
#include <string>

#include <glm/glm.hpp>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Routine.h"
#include "engine/Scheduler.h"
#include "engine/WeakPtr.h"
#include "engine/World.h"

namespace Mirvel::Engine {
class Node;
class Text;
}  // namespace Mirvel::Engine
namespace Mirvel::General {
class IInfoOverlay;
}
namespace Mirvel::Location {
class ContentManager;
}

namespace Mirvel::ARCalibration {

class ARCalibrationManager;

class FreePlacementInteraction : public Engine::Component {
 public:
  static constexpr float kPlaceAheadMetres = 2.0f;
  static constexpr double kDoubleTapSeconds = 0.4;

  Engine::WeakPtr<Engine::Node> checkmarkButton;
  Engine::Template floorCirclePrefab;
  Engine::Template scaleCardPrefab;
  Engine::Event<> OnSceneObjectPlaced;
  // A placement begins, before the scene is fitted into view: whatever
  // still moves or sizes the scene's parent must settle now, or the fit
  // measures a passing size and ends on a different halving at each frame rate.
  Engine::Event<> OnPlacementStarted;
  // A two-finger gesture on the placed scene ended (the fingers lifted).
  Engine::Event<> OnTwoFingerGestureEnded;
  float doLocalMoveOffset = 0.08f;

  // Set by the scene builder.
  Engine::WeakPtr<ARCalibrationManager> calibrationManager;
  Engine::WeakPtr<Location::ContentManager> contentManager;
  Engine::WeakPtr<General::IInfoOverlay> infoOverlay;
  // ARSceneManager::StartFreePlacement(true), for the double tap.
  std::function<void()> startFreePlacement;

  void PlaceCurrentSceneObject(Engine::Node* root);
  void OnCheckmarkButtonPressed();
  void GetReadyForFutureSceneObjectManipulation();
  void ResetAll();

  bool IsAiming() const { return _isSceneObjectAnchored; }
  bool IsMoving() const { return _isMovingSceneObject; }
  Engine::Node* Selected() const { return _currentSelectedSceneObject.Get(); }
  // "Real life size" at the reference scale, else the percentage ("50%").
  std::string ScaleText() const;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  Engine::Routine ScaleDown();
  void StartAiming();
  void Aim(Engine::Node& root);
  void Gestures(Engine::Node& root);
  void OnFingerUp(const struct FingerUpInfo& info);
  bool FreePlacementStation() const;

  Engine::WeakPtr<Engine::Node> _currentSelectedSceneObject;
  Engine::WeakPtr<Engine::Node> _floorCircleInstance;
  Engine::WeakPtr<Engine::Node> _scaleCardInstance;
  Engine::WeakPtr<Engine::Text> _scaleCardText;
  bool _isSceneObjectAnchored = false;
  bool _isMovingSceneObject = false;
  bool _isEditing = false;
  bool _isScaling = false;
  bool _twoFingers = false;
  glm::vec3 _referenceScaleOfSceneObject{0.0f};
  glm::vec3 _latestRaycastPosition{0.0f};
  Engine::ScheduleHandle scaleDown_;
  Engine::EventToken arToken_;
  Engine::EventToken tapToken_;
  double lastTapTime_ = -1.0;
  glm::vec2 lastTapPosition_{0.0f};
};

}  // namespace Mirvel::ARCalibration
