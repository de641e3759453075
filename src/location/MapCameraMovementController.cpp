/*
 * Turns finger and wheel input into new centres and zoom levels for the map view. Finger events
 * set and clear `_dragStarted`; Update lets the tracker process its events first, then hands a
 * running drag to HandleTouch, which picks ZoomMap for two fingers or Pan, with a double-tap
 * check, for one. Both project the screen point onto the map plane through the map UI's camera and
 * stop when there is no hit. `didHaveZeroTouches` links the frames: a pinch clears it, and panning
 * and OnZoomEnded wait until a frame without counting fingers sets it again.
 */
#include "location/MapCameraMovementController.h"

#include <algorithm>
#include <cmath>

#include "data/UserManager.h"
#include "engine/Camera.h"
#include "engine/EventSystem.h"
#include "engine/InputState.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/AppStatus.h"
#include "frame/InputHelpers.h"
#include "location/MapController.h"
#include "location/MapUIController.h"
#include "platform/gestures/FingerTracker.h"
#include "platform/map/MapCamera.h"
#include "platform/map/MapView.h"
#include "platform/map/WebMercator.h"
#include "ui/DetectDeviceOrientationChange.h"

namespace Mirvel::Location {

using Platform::Gestures::Finger;
using Platform::Gestures::FingerTracker;
using Platform::Map::MapCamera;
using Platform::Map::MapView;
using Platform::Map::Vector2d;
using Platform::Map::WebMercator;

namespace {
// A missing AppStatus counts as outside the map state, so gestures stay off.
bool InMapState() {
  General::AppStatus* status = General::AppStatus::Instance();
  return status && status->appUIState() == General::AppStatus::AppUIState::map;
}
}  // namespace

Engine::Camera* MapCameraMovementController::ReferenceCamera() const {
  MapUIController* ui = mapUIController.Get();
  return ui ? ui->mapCamera.Get() : nullptr;
}

bool MapCameraMovementController::MapInitialized() const {
  MapUIController* ui = mapUIController.Get();
  return ui && ui->MapInitialized();
}

float MapCameraMovementController::CameraHeight() const {
  Engine::Camera* camera = ReferenceCamera();
  return camera ? camera->GetNode().LocalPosition().y : 0.0f;
}

void MapCameraMovementController::Awake() {
  FingerTracker& tracker = FingerTracker::Of(GetWorld());
  Listen(tracker.OnFingerDown, [this](const Finger& f) { FingerDown(f); });
  Listen(tracker.OnFingerUp, [this](const Finger& f) { FingerUp(f); });
}

// Start calls this once and Update repeats it, so a map handle set late is still picked up; the
// flag keeps it to one listener. The view's state is read as well as its event, because the view
// may have initialised earlier.
void MapCameraMovementController::SubscribeToMap() {
  MapView* view = map.Get();
  if (subscribedToMap_ || !view) return;
  subscribedToMap_ = true;
  _isInitialized = view->IsInitialized();
  Listen(view->OnInitialized, [this] { _isInitialized = true; });
}

void MapCameraMovementController::Start() {
  SubscribeToMap();
  if (UI::DetectDeviceOrientationChange* orientation = UI::DetectDeviceOrientationChange::Instance())
    Listen(orientation->OnDimensionsChanged, [this] {
      MapView* view = map.Get();
      if (view && MapInitialized()) view->UpdateMap();
    });
}

// A finger that began on the UI is ruled out even after sliding onto the map; one that began on
// the map stops counting while it is over the UI.
bool MapCameraMovementController::Counts(const Finger& finger) const {
  if (finger.startedOverGui) return false;
  return !Engine::EventSystem::Of(GetWorld()).IsScreenPointOverUI(finger.screenPosition);
}

int MapCameraMovementController::CountingFingers() const {
  int n = 0;
  for (const Finger& f : FingerTracker::Of(GetWorld()).Fingers()) n += Counts(f) ? 1 : 0;
  return n;
}

void MapCameraMovementController::FingerDown(const Finger&) {
  if (!_dragStarted && CountingFingers() > 0 && InMapState()) _dragStarted = true;
}

void MapCameraMovementController::FingerUp(const Finger& finger) {
  // The lifted finger is no longer listed: it was the only one when none is left.
  const auto& fingers = FingerTracker::Of(GetWorld()).Fingers();
  const bool onlyOne = std::none_of(fingers.begin(), fingers.end(),
                                    [&](const Finger& f) { return f.fingerId != finger.fingerId; });
  if (onlyOne) isMapMoving = false;
  // Lifting any finger ends the drag, so the finger left over from a pinch needs a new finger-down
  // before it is handled again.
  _dragStarted = false;
}

void MapCameraMovementController::Update() {
  // The finger events and lists of this frame before the gesture reads them.
  FingerTracker::Of(GetWorld()).Process();
  SubscribeToMap();
  if (!_isInitialized || !isMovementEnabled || !InMapState()) return;
  if (CountingFingers() == 0) didHaveZeroTouches = true;
  if (_dragStarted) {
    MapController* controller = mapController();
    // MapController::Update would otherwise put the centre back on the user in each frame and undo
    // the pan.
    if (controller) controller->keepFocusOnUserLocation = false;
    if (!controller || !controller->isMapAnimating) HandleTouch();
  } else {
    // The next drag then takes its first touch as a new anchor instead of jumping from the old
    // one.
    _shouldDrag = false;
  }
  // During a pinch `didHaveZeroTouches` is false, so the end is reported once, after the fingers
  // have gone. A wheel step without fingers is reported in the next frame.
  if (_wasZoomingLastFrame && didHaveZeroTouches) {
    OnZoomEnded.Raise();
    _wasZoomingLastFrame = false;
  }
  const Engine::InputState& input = GetWorld().Service<Engine::InputState>();
  if (input.MousePresent() && input.MouseScrollDelta().y != 0.0f) {
    // The engine's input has no mouse buttons, so the wheel never pans here.
    const float f = Helpers::InputHelpers::GetMouseScrollDelta(input);
    if (f != 0.0f) ZoomMap(f, glm::vec3(input.MousePosition(), CameraHeight()));
  }
}

void MapCameraMovementController::HandleTouch() {
  std::vector<const Finger*> counting;
  for (const Finger& f : FingerTracker::Of(GetWorld()).Fingers())
    if (Counts(f)) counting.push_back(&f);
  if (counting.size() == 2) {
    didHaveZeroTouches = false;
    const Finger& a = *counting[0];
    const Finger& b = *counting[1];
    const glm::vec2 q1 = a.screenPosition - a.ScreenDelta();
    const glm::vec2 q2 = b.screenPosition - b.ScreenDelta();
    // The change in finger distance since the last step sets the zoom: from 200 to 250 pixels
    // gives 50 x 0.01 = 0.5, which ZoomMap multiplies by `_zoomSpeed` (0.3 by default) to 0.15
    // levels.
    const float factor =
        (glm::distance(a.screenPosition, b.screenPosition) - glm::distance(q1, q2)) * kPinchFactorPerPixel;
    ZoomMap(factor, glm::vec3((a.screenPosition + b.screenPosition) * 0.5f, CameraHeight()));
    return;
  }
  if (counting.size() != 1) return;
  const Finger& finger = *counting[0];
  if (!didHaveZeroTouches || finger.startedOverGui) return;
  // All listed fingers are passed, not just the counting ones, so a second finger resting on the
  // UI makes Pan drop its anchor.
  Pan(finger.screenPosition, static_cast<int>(FingerTracker::Of(GetWorld()).Fingers().size()));
  if (finger.down) {
    const double now = GetWorld().GetClock().Time();
    // A tap at 10.0 s leaves the count at 0; one at 10.2 s makes it 1 and zooms in by 1.5 x 0.3 =
    // 0.45 levels at the default speed. A gap of 0.3 s or more starts again at 0.
    doubletapCount = now - lastTapTime < kDoubleTapSeconds ? doubletapCount + 1 : 0;
    lastTapTime = now;
    if (doubletapCount == 1) {
      doubletapCount = 0;
      ZoomMap(kDoubleTapZoomFactor, glm::vec3(finger.screenPosition, CameraHeight()));
    }
  } else {
    doubletapCount = 0;
  }
}

void MapCameraMovementController::Pan(glm::vec2 screen, int fingersDown) {
  OnMapPanChanged.Raise();
  isMapMoving = true;
  if (fingersDown != 1) {
    _shouldDrag = false;
    return;
  }
  MapView* view = map.Get();
  Engine::Camera* camera = ReferenceCamera();
  if (!view || !camera) return;
  const std::optional<glm::dvec3> hit = MapCamera::ScreenToMapPlane(*camera, *view, screen);
  if (!hit) return;
  _touchPosition = *hit;
  // On the first step the anchor equals the touch, so the differences below are zero and the map
  // stays put.
  if (!_shouldDrag) {
    _shouldDrag = true;
    _origin = _touchPosition;
    _touchPositionPrevious = _touchPosition;
  }
  const glm::dvec3 change = _touchPositionPrevious - _touchPosition;
  if (change.x != 0.0 || change.z != 0.0) {
    // Old minus new position: a finger moving right shifts the centre left, so the map follows the
    // finger.
    const glm::dvec3 offset = _origin - _touchPosition;
    if (offset.x != 0.0 || offset.z != 0.0) {
      const Vector2d& center = view->CenterLatitudeLongitude();
      if (_useDegreeMethod) {
        const float factor = _panSpeed * static_cast<float>(WebMercator::TileScaleInDegrees(center.x, view->AbsoluteZoom()));
        latitudeLongitude = {center.x + offset.z * factor, center.y + offset.x * factor};
      } else {
        // World units per Mercator metre at the current zoom; dividing the offset by it gives
        // metres to add to the centre. With an initial zoom of 12 and an absolute zoom of 14 the
        // last factor is 2^-2 = 0.25.
        const double unitsPerMeter = view->WorldRelativeScale() * view->GetNode().LocalScale().x *
                                     std::exp2(view->InitialZoom() - view->AbsoluteZoom());
        latitudeLongitude =
            WebMercator::MetersToLatLon(view->CenterMercator() + Vector2d(offset.x, offset.z) / unitsPerMeter);
      }
      if (MapInitialized()) view->UpdateMap(latitudeLongitude, view->Zoom());
    }
  }
  // The next step is measured from here, so it adds its own movement and not the whole drag again.
  _origin = _touchPosition;
  _touchPositionPrevious = _touchPosition;
}

void MapCameraMovementController::ZoomMap(float zoomFactor, const glm::vec3& screenPoint) {
  if (!Data::UserManager::CurrentPersona()->Can(Data::Access::Map)) return;
  MapView* view = map.Get();
  Engine::Camera* camera = ReferenceCamera();
  if (!view || !camera) return;
  const std::optional<glm::dvec3> point = MapCamera::ScreenToMapPlane(*camera, *view, glm::vec2(screenPoint));
  if (!point) return;
  auto settings = General::ActiveProjectConfiguration::Current();
  const float minZoom = settings ? settings->minMapZoom : 2.0f;
  const float maxZoom = settings ? settings->maxMapZoom : 17.75f;
  const Vector2d before = WebMercator::LatLonToMeters(view->WorldToGeoPositionPrecise(*point));
  const float zoomBefore = view->Zoom();
  // At the default range, 17.6 + 0.45 is cut to 17.75.
  const float zoom = std::max(minZoom, std::min(zoomBefore + _zoomSpeed * zoomFactor, maxZoom));
  const bool initialized = MapInitialized();
  if (initialized) view->UpdateMap(view->CenterLatitudeLongitude(), zoom);
  // How far the ground under the touched point moved when zooming about the centre. A point 400 m
  // east of the centre is 200 m east one level further in, so delta is -200 m; subtracting it
  // below moves the centre 200 m east and brings the old ground back under the finger.
  const Vector2d delta = WebMercator::LatLonToMeters(view->WorldToGeoPositionPrecise(*point)) - before;
  if (zoomBefore == zoom && delta == Vector2d{}) return;
  // A step that lands on the maximum still changed the zoom: markers, the user
  // marker and clusters follow only these events. The touched point is not kept.
  const bool atMaximum = !(zoom < maxZoom);
  isMapMoving = true;
  // Each zoom step restarts the reset timer, so `isMapMoving` stays set through a run of steps. A
  // drag still going on when it fires keeps the flag for FingerUp to clear.
  GetWorld().GetScheduler().Abort(resetMapMovingRun);
  resetMapMovingRun = GetWorld().GetScheduler().After(
      kMovingResetSeconds,
      [this] {
        if (!_dragStarted) isMapMoving = false;
      },
      Anchor().Flag());
  if (!atMaximum) {
    const Vector2d center = WebMercator::MetersToLatLon(view->CenterMercator() - delta);
    if (initialized) view->UpdateMap(center, view->Zoom());
  }
  // Raised after both updates, so listeners read the final centre and zoom.
  OnMapZoomChanged.Raise();
  OnMapPanChanged.Raise();
  _wasZoomingLastFrame = true;
}

}  // namespace Mirvel::Location
