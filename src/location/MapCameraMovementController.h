// MapCameraMovementController: touch and wheel input as panning and zooming
// of the map. One finger drags, two fingers pinch about their midpoint, a
// double tap zooms in about the tapped point and the wheel zooms about the
// mouse. Zoom stays in the configured range and keeps the touched point in
// place on the screen. Each step raises OnMapPanChanged / OnMapZoomChanged;
// isMapMoving tells the map's own camera animations and the markers that the
// user has the map.
//
// Fingers come from the world's FingerTracker; for a gesture only those that
// neither started nor are over the UI count (the pan step and the finger-up
// rule count all). Idle while isMovementEnabled is clear, outside the `map`
// UI state, before the map kit has initialised and, for touch, while the map
// controller animates the camera (a drag still ends following the user).
//
// Owner: the map screen's scene; the scene builder sets the weak handles.
// Thread rules: main thread only; the 0.1 s moving reset is a deferred call.
#pragma once

#include <glm/glm.hpp>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Scheduler.h"
#include "engine/WeakPtr.h"
#include "platform/map/Vector2d.h"

namespace Mirvel::Engine {
class Camera;
}
namespace Mirvel::Platform::Gestures {
struct Finger;
}
namespace Mirvel::Platform::Map {
class MapView;
}

namespace Mirvel::Location {

class MapController;
class MapUIController;

class MapCameraMovementController : public Engine::Component {
 public:
  static constexpr double kDoubleTapSeconds = 0.3;
  static constexpr float kDoubleTapZoomFactor = 1.5f;
  static constexpr float kPinchFactorPerPixel = 0.01f;
  static constexpr double kMovingResetSeconds = 0.1;

  Engine::WeakPtr<Platform::Map::MapView> map;
  Engine::WeakPtr<MapUIController> mapUIController;
  Engine::WeakPtr<MapController> mapControllerRef;

  float _panSpeed = 1.42f;
  float _zoomSpeed = 0.3f;
  bool _useDegreeMethod = false;

  Engine::Event<> OnMapZoomChanged;
  Engine::Event<> OnMapPanChanged;
  Engine::Event<> OnZoomEnded;

  bool isMapMoving = false;
  bool isMovementEnabled = true;
  bool didHaveZeroTouches = false;

  // Zooms by `zoomFactor` x _zoomSpeed about the screen point (pixels; z is
  // the camera's height above the map and plays no part on a flat map).
  void ZoomMap(float zoomFactor, const glm::vec3& screenPoint);

  Engine::Camera* ReferenceCamera() const;
  MapController* mapController() const { return mapControllerRef.Get(); }
  bool IsInitialized() const { return _isInitialized; }
  bool DragStarted() const { return _dragStarted; }
  // The new centre of the last pan step.
  const Platform::Map::Vector2d& LastPanCenter() const { return latitudeLongitude; }

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;

 private:
  void SubscribeToMap();
  void FingerDown(const Platform::Gestures::Finger& finger);
  void FingerUp(const Platform::Gestures::Finger& finger);
  void HandleTouch();
  void Pan(glm::vec2 screen, int fingersDown);
  bool Counts(const Platform::Gestures::Finger& finger) const;
  int CountingFingers() const;
  float CameraHeight() const;
  bool MapInitialized() const;

  bool _isInitialized = false;
  bool _dragStarted = false;
  bool _shouldDrag = false;
  bool _wasZoomingLastFrame = false;
  glm::dvec3 _origin{0.0};
  glm::dvec3 _touchPosition{0.0};
  glm::dvec3 _touchPositionPrevious{0.0};
  // Far in the past, so the very first tap is never the second of a pair.
  double lastTapTime = -1.0e9;
  int doubletapCount = 0;
  Engine::ScheduleHandle resetMapMovingRun;
  Platform::Map::Vector2d latitudeLongitude;
  bool subscribedToMap_ = false;
};

}  // namespace Mirvel::Location
