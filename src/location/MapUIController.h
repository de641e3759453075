// MapUIController: the map screen, a view of the UI framework. ShowMap and
// HideMap switch between the map and the AR camera view; the screen owns the
// map camera and its audio listener, initialises the map at the configured
// start point the first time it is shown (once per run) and turns the
// gestures and the markers' touch selection on and off with the screen.
// Hidden, the map camera goes off once the hide has ended and the AR camera
// is there, in that frame (the map stays behind the fading view until then).
//
// Owner: its node (a canvas view: RectTransform and CanvasGroup). The scene
// builder sets the weak handles; no AR camera skips its switching.
// Thread rules: main thread only.
#pragma once

#include "engine/Event.h"
#include "engine/Routine.h"
#include "engine/WeakPtr.h"
#include "ui/AbstractViewController.h"

#include <functional>

namespace Mirvel::Engine {
class AudioListener;
class Camera;
class Node;
}  // namespace Mirvel::Engine
namespace Mirvel::Platform::Map {
class MapView;
}

namespace Mirvel::Location {

class MapCameraMovementController;
class MapController;

// The markers' touch colliders and selection, switched with the screen.
class IMapMarkerTouch {
 public:
  virtual ~IMapMarkerTouch() = default;
  virtual void SetMarkersTouchable(bool touchable) = 0;
};

class MapUIController : public UI::AbstractViewController {
 public:
  static constexpr double kStartZoomDelaySeconds = 1.0;
  static constexpr const char* kDeridiriButtonName = "DeridiriButton";

  Engine::WeakPtr<Engine::Camera> mapCamera;
  // The map camera's ear: on while the map shows.
  Engine::WeakPtr<Engine::AudioListener> mapAudioListener;
  Engine::WeakPtr<Engine::Node> mapMarkerTouch;
  Engine::WeakPtr<Engine::Node> deridiriButton;
  Engine::WeakPtr<Platform::Map::MapView> map;
  Engine::WeakPtr<MapController> mapController;
  Engine::WeakPtr<MapCameraMovementController> movementController;
  Engine::WeakPtr<IMapMarkerTouch> markerTouch;
  // The AR setup's camera, asked each time (the AR rig is made for each AR
  // session); unset, or null while AR is not set up.
  std::function<Engine::Camera*()> arCamera;

  bool mapVisible = true;

  Engine::Event<> OnMapShown;
  Engine::Event<> OnMapHidden;

  void ShowMap(bool moveToUser, bool moveToUserAndStation);
  void HideMap();
  bool MapInitialized() const { return _mapInitialized; }
  MapCameraMovementController* mapCameraMovementController() const { return movementController.Get(); }
  void OnVarevedodoPreviewCanceled();

 protected:
  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  Engine::Routine SwitchOffMapCameraAfterHide();
  Engine::Camera* ARCamera() const { return arCamera ? arCamera() : nullptr; }
  void SwitchOffMapCamera();
  void ApplyDeridiriAccess();

  bool _mapInitialized = false;
  // The last ShowMap went through; mapVisible is true from construction.
  bool shownOnce_ = false;
  Engine::ScheduleHandle hideRoutine_;
};

}  // namespace Mirvel::Location
