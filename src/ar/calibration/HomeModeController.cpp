/*
 * Lets the visitor aim a scene at the floor, drop it there and then move or scale it. When the
 * view appears, WaitForSceneObject finds the scene, saves its poses and has FloorCircleBehaviour
 * centre and fit it; PlacementLoop then moves the origin to where the screen centre meets a floor
 * plane. OnCheckmarkButton ends the aiming and starts Finalize, which leads into ManipulationLoop.
 * _doObjectPlacement keeps the aiming going, _manipulating permits gestures and _homeModeActive
 * remembers that this view is in charge. RestartPlacement, OnARChanged and the edit toolbar
 * handlers take the state down again.
 */
#include "ar/calibration/HomeModeController.h"

#include "ar/calibration/ARGroundShadowsManager.h"

#include <algorithm>
#include <cmath>

#include "ar/calibration/ARCalibrationManager.h"
#include "ar/calibration/ARSetupManager.h"
#include "ar/calibration/FreePlacementInteraction.h"
#include "data/SceneRecord.h"
#include "data/StationRecord.h"
#include "engine/CanvasGroup.h"
#include "engine/Collider.h"
#include "engine/GraphicRaycaster.h"
#include "engine/MeshRenderer.h"
#include "engine/Node.h"
#include "engine/Screen.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/AppStatus.h"
#include "frame/IInfoOverlay.h"
#include "location/ContentManager.h"
#include "platform/ar/ARPlaneManager.h"
#include "platform/ar/ARRaycastManager.h"
#include "platform/gestures/FingerTracker.h"
#include "ui/IPointOfInterestPanel.h"

namespace Mirvel::ARCalibration {

// The shadow manager's offset wins when there is one. It is read at each call, so a change shows
// at the next placement step.
float HomeModeController::ShadowOffset() const {
  const ARGroundShadowsManager* shadows = groundShadows.Get();
  return shadows ? shadows->shadowOffset : shadowOffset;
}

namespace {

// Matches parts of names, so a node called "HomeMode_Arrow (2)" is left out as well.
bool Excluded(const Engine::Node& node) {
  const std::string& name = node.Name();
  return name.find("SceneOrigin") != std::string::npos || name.find("HomeMode_Arrow") != std::string::npos ||
         name.find("NavigationTargetObject") != std::string::npos;
}

// Walks depth first below the node, which is not tested itself. An inactive child hides its whole
// subtree, while an excluded child is merely not collected and its children are still visited.
void CollectTagged(Engine::Node& node, std::vector<Engine::Node*>& out) {
  for (Engine::Node* child : node.Children()) {
    if (!child->ActiveSelf()) continue;
    if (child->Tag() == FloorCircleBehaviour::kObjectTag && !Excluded(*child)) out.push_back(child);
    CollectTagged(*child, out);
  }
}

// Joins the boxes through their corners. On one axis, a box centred at 0 and one centred at 3,
// both 2 long, span -1 to 4 and give centre 1.5 and size 5.
void Grow(Engine::Bounds& box, const Engine::Bounds& other) {
  const glm::vec3 lo = glm::min(box.center - box.Extents(), other.center - other.Extents());
  const glm::vec3 hi = glm::max(box.center + box.Extents(), other.center + other.Extents());
  box = Engine::Bounds((lo + hi) * 0.5f, hi - lo);
}

}  // namespace

// ---- the floor circle -------------------------------------------------------

void FloorCircleBehaviour::Awake() {
  auto& fingers = Platform::Gestures::FingerTracker::Of(GetWorld());
  Listen(fingers.OnFingerUpdate, [this](const Platform::Gestures::Finger&) { OnGestureFrame(); });
  Listen(fingers.OnFingerUp, [this](const Platform::Gestures::Finger& finger) { OnFingerLifted(finger); });
}

// Brings the circle back when a finger touches the scene. The event is raised for a finger, so the
// frame number keeps the work to once a frame however many are down. One finger over the UI
// cancels the attempt, and at least one must be new, so a finger held for long does not call the
// circle up again.
void FloorCircleBehaviour::OnGestureFrame() {
  const std::int64_t frame = GetWorld().GetClock().FrameCount();
  if (frame == _gestureFrame) return;
  _gestureFrame = frame;
  auto* group = GetNode().GetComponent<Engine::CanvasGroup>();
  if (!group || !GetNode().ActiveInHierarchy() || !allowFadeIn || _isFadingIn || group->Alpha() >= 1.0f) return;
  const auto& fingers = Platform::Gestures::FingerTracker::Of(GetWorld()).Fingers();
  bool fresh = false;
  for (const auto& f : fingers) {
    if (Engine::GraphicRaycaster::IsScreenPointOverUI(GetWorld(), f.screenPosition)) return;
    fresh = fresh || f.age <= kFreshFingerSeconds;
  }
  if (fingers.empty() || !fresh) return;
  // A delayed or running fade-out would write the same alpha, so it is stopped before the fade-in
  // starts.
  GetWorld().Tweens().Kill(_fadeTween);
  _isFadingIn = true;
  _fadeTween = GetWorld()
                   .Tweens()
                   .Float(group->Alpha(), 1.0f, 0.25, [weak = group->Weak<Engine::CanvasGroup>()](float a) {
                     if (auto* g = weak.Get()) g->SetAlpha(a);
                   })
                   .OnKill([weak = Weak<FloorCircleBehaviour>()] {
                     if (auto* me = weak.Get()) me->_isFadingIn = false;
                   })
                   .SetTarget(Anchor().Flag())
                   .Handle();
}

// Starts the fade-out afresh, so its delay counts from the latest lift. Touches that began or
// ended on the UI do not count, nor does any lift before SetAllowFadeOut has permitted fading.
void FloorCircleBehaviour::OnFingerLifted(const Platform::Gestures::Finger& finger) {
  if (finger.startedOverGui || Engine::GraphicRaycaster::IsScreenPointOverUI(GetWorld(), finger.screenPosition)) return;
  if (!GetNode().ActiveInHierarchy() || !_allowFadeOut) return;
  SetAllowFadeOut(true);
}

// Back to the state before a scene is fitted: opaque, no fade running and none permitted.
// _firstScaleUpdate makes the next Update set the scale outright instead of easing from an old
// one.
void FloorCircleBehaviour::Reset() {
  GetNode().SetLocalScale(glm::vec3(0.015f));
  if (auto* group = GetNode().GetComponent<Engine::CanvasGroup>()) group->SetAlpha(1.0f);
  _baseScale = 0.01f;
  scaleMultiplier = 1.0f;
  GetWorld().Tweens().Kill(_fadeTween);
  _isFadingIn = false;
  _allowFadeOut = false;
  _firstScaleUpdate = true;
}

// A running fade is stopped for either value, so passing false freezes the circle at its present
// alpha. Passing true waits 3 s and then fades out over 1 s.
void FloorCircleBehaviour::SetAllowFadeOut(bool value) {
  _allowFadeOut = value;
  GetWorld().Tweens().Kill(_fadeTween);
  if (!value) return;
  auto* group = GetNode().GetComponent<Engine::CanvasGroup>();
  if (!group) return;
  _fadeTween = GetWorld()
                   .Tweens()
                   .Float(group->Alpha(), 0.0f, 1.0, [weak = group->Weak<Engine::CanvasGroup>()](float a) {
                     if (auto* g = weak.Get()) g->SetAlpha(a);
                   })
                   .SetDelay(3.0)
                   .SetTarget(Anchor().Flag())
                   .Handle();
}

// Takes over _fadeTween, so one fade at a time drives the alpha. The permission flags are left
// alone; a caller that wants the circle to stay hidden must also clear allowFadeIn.
void FloorCircleBehaviour::FadeTo(float alpha, double seconds) {
  GetWorld().Tweens().Kill(_fadeTween);
  auto* group = GetNode().GetComponent<Engine::CanvasGroup>();
  if (!group) return;
  _fadeTween = GetWorld()
                   .Tweens()
                   .Float(group->Alpha(), alpha, seconds, [weak = group->Weak<Engine::CanvasGroup>()](float a) {
                     if (auto* g = weak.Get()) g->SetAlpha(a);
                   })
                   .SetTarget(Anchor().Flag())
                   .Handle();
}

void FloorCircleBehaviour::Update() {
  const float target = _baseScale * scaleMultiplier;
  if (_firstScaleUpdate) {
    GetNode().SetLocalScale(glm::vec3(target));
    _firstScaleUpdate = false;
    return;
  }
  // Covers a share of the remaining way in proportion to the frame time: 10 % at 0.02 s. From 0.2
  // s on the share is clamped to 1, so a slow frame lands on the target instead of shooting past
  // it.
  const float k = std::clamp(5.0f * static_cast<float>(GetWorld().GetClock().DeltaTime()), 0.0f, 1.0f);
  GetNode().SetLocalScale(glm::mix(GetNode().LocalScale(), glm::vec3(target), k));
}

// Centres the scene's children over their root, measures the tagged nodes and shrinks the origin
// if the scene is too large to aim with. The root is active and at scale 1 meanwhile; its active
// state is put back at the end, its scale is not.
void FloorCircleBehaviour::SetOrigin(Engine::Node& go, Engine::Node* origin, IHomeModeScenes* scenes) {
  Reset();
  const bool wasActive = go.ActiveSelf();
  go.SetActive(true);
  go.SetLocalScale(glm::vec3(1.0f));

  std::vector<Engine::Node*> tagged;
  CollectTagged(go, tagged);
  std::vector<Engine::Node*> children;
  for (Engine::Node* child : go.Children())
    if (child->ActiveSelf() && !Excluded(*child)) children.push_back(child);
  if (scenes)
    for (Engine::Node* node : tagged) scenes->AddAdminColliders(*node);

  // A root without children has no average of their places: its own place is the centre.
  glm::vec3 centre = go.Position();
  if (!children.empty()) {
    centre = glm::vec3(0.0f);
    for (Engine::Node* child : children) centre += child->Position();
    centre /= static_cast<float>(children.size());
  }
  const glm::vec3 offset = centre - go.Position();
  // Children already centred on the root give a length near 0; the zero direction avoids a
  // division by it and leaves them in place.
  const float length = glm::length(offset);
  const glm::vec3 direction = length > 1e-5f ? offset / length : glm::vec3(0.0f);

  // Starts as a point at the centre. With no tagged nodes the size stays 0, which gives the
  // smallest circle and no shrinking. Only the size is used later, so moving the children
  // afterwards does not spoil the measurement.
  _childBoundsFromRenderer = Engine::Bounds(centre, glm::vec3(0.0f));
  for (Engine::Node* node : tagged) {
    if (auto* renderer = node->GetComponent<Engine::MeshRenderer>())
      Grow(_childBoundsFromRenderer, renderer->WorldBounds());
    else if (auto* collider = node->GetComponent<Engine::Collider>())
      Grow(_childBoundsFromRenderer, collider->WorldBounds());
  }

  // A lone child needs no average: its local x and z become 0 and its height is kept.
  if (children.size() == 1) {
    const glm::vec3 p = children.front()->LocalPosition();
    children.front()->SetLocalPosition(glm::vec3(0.0f, p.y, 0.0f));
  } else if (!children.empty()) {
    const glm::vec3 remembered = origin ? origin->LocalScale() : glm::vec3(1.0f);
    if (origin) origin->SetLocalScale(glm::vec3(1.0f));
    for (Engine::Node* child : children) {
      const float height = child->Position().y;
      // Direction times length is the offset of the average from the root, so the group shifts as
      // a whole and keeps its layout. With the root at x 0, children at x 1 and 3 average 2 and
      // end at -1 and 1. Heights are put back, so nothing sinks or rises.
      glm::vec3 p = child->Position() - direction * length;
      p.y = height;
      child->SetPosition(p);
    }
    if (origin) origin->SetLocalScale(remembered);
  }

  const glm::vec3 size = _childBoundsFromRenderer.size;
  const float largest = std::max({size.x, size.y, size.z});
  // The largest side less 1, but at least 1, in hundredths: a 4 m scene gives 0.03, while anything
  // up to 2 m gives 0.01.
  _baseScale = std::max(largest - 1.0f, 1.0f) * 0.01f;

  if (origin) {
    glm::vec3 ratio(1.0f);
    bool fits = true;
    for (int axis = 0; axis < 3; ++axis) {
      // A flat axis has size 0 and counts as fitting, which also avoids dividing by zero. A side
      // twice as long as kFitMetres gives 0.5.
      ratio[axis] = size[axis] > 0.0f ? kFitMetres / size[axis] : 1.0f;
      if (ratio[axis] < 1.0f) fits = false;
    }
    if (!fits) {
      ratio = glm::clamp(ratio, glm::vec3(0.01f), glm::vec3(1.0f));
      // The smallest ratio is used on all axes, so the scene keeps its proportions. A scene that
      // fits never gets here, so it is not enlarged. Because of the clamp, the scale does not drop
      // below 0.01.
      origin->SetLocalScale(glm::vec3(std::min({ratio.x, ratio.y, ratio.z})));
    }
  }
  go.SetActive(wasActive);
}

// ---- the view ---------------------------------------------------------------

void HomeModeController::Awake() {
  UI::AbstractViewController::Awake();
  Engine::Screen& screen = Engine::Screen::Of(GetWorld());
  // The aiming ray of PlacementLoop goes through this point, the middle of the screen as it was at
  // Awake.
  _screenPoint = glm::vec2(screen.Width() * 0.5f, screen.Height() * 0.5f);
  // Built once and kept inactive; PlacementLoop shows it at the first floor hit. A prefab without
  // the behaviour gets one added, since the fitting and fading depend on it.
  if (floorCirclePrefab.build)
    if (Engine::Node* circle = GetWorld().Instantiate(floorCirclePrefab)) {
      _floorCircleInstance = circle->Weak();
      auto* behaviour = circle->GetComponent<FloorCircleBehaviour>();
      if (!behaviour) behaviour = circle->AddComponent<FloorCircleBehaviour>();
      _floorCircleBehavior = behaviour->Weak<FloorCircleBehaviour>();
      circle->SetActive(false);
    }
  Listen(OnViewDidBecomeVisible, [this] {
    // While the editor is open it owns the scene, so showing the view must not start a placement.
    if (ICalibrationEditing* edit = editing.Get(); edit && edit->IsEditToolbarShown()) return;
    _homeModeActive = true;
    // Showing is forbidden from the hide's callback, not before it, and through a weak pointer
    // because the panel may be gone by then.
    if (General::IPointOfInterestPanel* panel = poiPanel.Get())
      panel->Hide(true, [weak = poiPanel] {
        if (auto* p = weak.Get()) p->SetDontAllowShowing(true);
      });
    _objectsOrigin = objectsOrigin;
    StopRoutine(sceneWait_);
    sceneWait_ = StartRoutine(WaitForSceneObject());
  });
  Listen(OnViewWillBecomeInvisible, [this] {
    if (General::IPointOfInterestPanel* panel = poiPanel.Get()) panel->SetDontAllowShowing(false);
  });
  Listen(OnViewWillBecomeVisible, [this] { WatchCaptureView(); });
}

// While the capture view shows, the circle stays out of the picture.
void HomeModeController::WatchCaptureView() {
  UI::AbstractViewController* capture = captureView.Get();
  if (!capture) return;
  // Runs each time this view is about to show, so older subscriptions are removed first; otherwise
  // the handlers would pile up and run several times.
  captureShows_.Remove();
  captureHides_.Remove();
  captureShows_ = capture->OnViewWillBecomeVisible.Subscribe([this] {
    if (FloorCircleBehaviour* circle = _floorCircleBehavior.Get()) {
      circle->FadeTo(0.0f, 0.5);
      // Without this a touch during the capture would make OnGestureFrame fade the circle back in.
      circle->allowFadeIn = false;
    }
    SetOriginGestures(false);
  });
  captureHides_ = capture->OnViewWillBecomeInvisible.Subscribe([this] {
    if (FloorCircleBehaviour* circle = _floorCircleBehavior.Get()) circle->allowFadeIn = true;
    // Only a placed scene gets them back: during placement the aim moves it.
    if (GesturesWanted()) SetOriginGestures(true);
    // The pair serves one showing of the capture view and then removes itself; WatchCaptureView
    // subscribes again when this view next appears.
    captureShows_.Remove();
    captureHides_.Remove();
  });
}

void HomeModeController::Start() {
  if (ARCalibrationManager* manager = calibrationManager.Get())
    Listen(manager->OnARChanged(), [this](bool on) { OnARChanged(on); });
  if (ICalibrationEditing* edit = editing.Get()) {
    Listen(edit->OnShowToolbar(), [this] { OnEditToolbarShown(); });
    Listen(edit->OnHideToolbar(), [this] { OnEditToolbarHidden(); });
  }
  if (FreePlacementInteraction* hand = handPlacement.Get()) Listen(hand->OnPlacementStarted, [this] { SettleDrop(); });
  if (IHomeModeScenes* s = scenes.Get())
    Listen(s->OnARScenesInitialized(), [this] {
      if (FreePlacementStation()) RestartPlacement();
    });
  // Back from the background the floor may have moved under the scene: place it again.
  if (General::AppStatus* status = General::AppStatus::Instance())
    Listen(status->onFocus, [this] {
      ARCalibrationManager* manager = calibrationManager.Get();
      // Only a scene that has been placed needs placing again. RestartPlacement repeats the
      // station and AR checks, because either may change during the delay.
      if (!FreePlacementStation() || !manager || !manager->IsCalibrated()) return;
      Own(GetWorld().GetScheduler().After(kFocusRestartSeconds, [weak = Weak<HomeModeController>()] {
        if (HomeModeController* me = weak.Get()) me->RestartPlacement();
      }));
    });
}

// Once, for this placement: a handler left subscribed would toggle the audio
// again (pause it) at every later load.
void HomeModeController::AutoPlaySceneAudio() {
  const auto settings = General::ActiveProjectConfiguration::Current();
  const Location::ContentManager* content = contentManager.Get();
  IHomeModeSceneAudio* audio = sceneAudio.Get();
  // The project's setting and the scene's own flag must both allow it.
  if (!audio || !settings || !settings->autoPlaySceneAudio || !content || !content->currentScene ||
      !content->currentScene->autoPlayAudio)
    return;
  // Drops a wait left from an earlier placement, so one load cannot press the button twice.
  audioLoaded_.Remove();
  if (audio->IsAudioForCurrentSceneLoaded()) {
    if (!audio->IsAudioStarted()) audio->PressPlayPause();
    return;
  }
  audioLoaded_ = audio->OnAudioForCurrentSceneHasLoaded().Subscribe([this] {
    audioLoaded_.Remove();
    if (IHomeModeSceneAudio* a = sceneAudio.Get(); a && !a->IsAudioStarted()) a->PressPlayPause();
  });
}

// Guards the handlers that stay subscribed at other stations too: without a station, or with
// another calibration mode, they do nothing.
bool HomeModeController::FreePlacementStation() const {
  const Location::ContentManager* content = contentManager.Get();
  return content && content->currentStation &&
         content->currentStation->calibrationMode == Data::CalibrationMode::FreePlacement;
}

// Stops finding and aiming only. Finalize and ManipulationLoop run on the scheduler and are not
// touched by this.
void HomeModeController::StopViewRoutines() {
  StopRoutine(sceneWait_);
  StopRoutine(placement_);
  _doObjectPlacement = false;
}

// A smooth swing between 0 and 1 that repeats every 4 s. Time is folded into a ramp up and back
// down, then eased at both ends: 0 s gives 0, 1 s gives 0.5, 2 s gives 1 and 3 s gives 0.5 again.
float HomeModeController::Bob() const {
  const double t = std::fmod(GetWorld().GetClock().Time() * 0.5, 2.0);
  const float p = static_cast<float>(t <= 1.0 ? t : 2.0 - t);
  return std::clamp(3.0f * p * p - 2.0f * p * p * p, 0.0f, 1.0f);
}

// Prepares the found scene for aiming. The poses are saved before SetOrigin changes anything,
// because RestoreObjectPoses has to bring back the layout from before the placement.
Engine::Routine HomeModeController::WaitForSceneObject() {
  for (;;) {
    IHomeModeScenes* s = scenes.Get();
    Engine::Node* root = s ? s->FindCurrentSceneRoot() : nullptr;
    _currentSceneObject = root ? root->Weak() : Engine::WeakPtr<Engine::Node>();
    co_await Engine::Wait::Seconds(0.5);
    // Tested after the pause through the weak pointers, so a root destroyed within that half
    // second is looked for again.
    if (_currentSceneObject && _objectsOrigin) break;
  }
  Engine::Node* root = _currentSceneObject.Get();
  Engine::Node* origin = _objectsOrigin.Get();
  if (!root || !origin) co_return;
  // Entries of an earlier scene must go, or a later restore would move its nodes as well.
  _originalPoses.clear();
  auto save = [this](Engine::Node& node) {
    _originalPoses[node.Id()] = {node.Weak(), ObjectPose{node.Position(), node.Rotation(), node.LocalScale()}};
  };
  save(*origin);
  for (Engine::Node* child : origin->Children()) save(*child);
  if (!_floorCircleBehavior && floorCirclePrefab.build)
    if (Engine::Node* circle = GetWorld().Instantiate(floorCirclePrefab)) {
      _floorCircleInstance = circle->Weak();
      auto* behaviour = circle->GetComponent<FloorCircleBehaviour>();
      if (!behaviour) behaviour = circle->AddComponent<FloorCircleBehaviour>();
      _floorCircleBehavior = behaviour->Weak<FloorCircleBehaviour>();
    }
  if (FloorCircleBehaviour* circle = _floorCircleBehavior.Get()) {
    circle->SetOrigin(*root, origin, scenes.Get());
    circle->GetNode().SetActive(false);
  }
  if (General::IInfoOverlay* toasts = infoOverlay.Get()) {
    General::ToastTermRequest request;
    request.term = kGuide1Term;
    // The id is kept so that OnCheckmarkButton can take this hint down.
    toasts->ShowTerm(request, [weak = Weak<HomeModeController>()](const std::string& id) {
      if (auto* me = weak.Get()) me->_placementToastId = id;
    });
  }
  // With its direct children at its own place, unturned and at scale 1, moving the origin alone
  // carries the scene to the aimed point.
  for (Engine::Node* child : origin->Children()) {
    child->SetLocalPosition(glm::vec3(0.0f));
    child->SetLocalRotation(glm::quat(1, 0, 0, 0));
    child->SetLocalScale(glm::vec3(1.0f));
  }
  if (ICalibrationEditing* edit = editing.Get()) {
    // One subscription at a time: a second placement replaces the handler of the first.
    toolbarRestore_.Remove();
    toolbarRestore_ = edit->OnShowToolbar().Subscribe([this] { RestoreObjectPoses(); });
  }
  root->SetActive(false);
  if (IHomeModeScenes* s = scenes.Get()) s->ShowCurrentScene(true);
  StopRoutine(placement_);
  placement_ = StartRoutine(PlacementLoop());
}

// Follows the floor under the screen centre until _doObjectPlacement is cleared. The flag is
// tested again right after the frame wait, so a confirmed scene is not moved once more. Managers
// and nodes are looked up anew each frame because they may disappear between frames.
Engine::Routine HomeModeController::PlacementLoop() {
  ARCalibrationManager* manager = calibrationManager.Get();
  ARSetupManager* rig = manager ? manager->ARSetup() : nullptr;
  if (rig)
    if (auto* raycasts = rig->arRaycastManager.Get()) raycasts->SetEnabled(true);
  if (manager) manager->EnablePlaneDetection();
  bool firstHit = true;
  if (Engine::Node* root = _currentSceneObject.Get()) root->SetActive(true);
  _doObjectPlacement = true;
  std::vector<Platform::AR::ARRaycastHit> hits;
  while (_doObjectPlacement) {
    co_await Engine::Wait::NextFrame();
    if (!_doObjectPlacement) co_return;
    manager = calibrationManager.Get();
    rig = manager ? manager->ARSetup() : nullptr;
    Platform::AR::ARRaycastManager* raycasts = rig ? rig->arRaycastManager.Get() : nullptr;
    Platform::AR::ARPlaneManager* planes = rig ? rig->arPlaneManager.Get() : nullptr;
    Engine::Node* origin = _objectsOrigin.Get();
    FloorCircleBehaviour* circle = _floorCircleBehavior.Get();
    const float m = Bob();
    if (raycasts && planes && origin &&
        raycasts->Raycast(_screenPoint, hits, Platform::AR::TrackableType::PlaneWithinPolygon)) {
      _hitPosition = hits.front().pose.position;
      const Platform::AR::ARPlane* plane = planes->GetPlane(hits.front().trackableId);
      // An unclassified plane is accepted, so aiming also works where planes carry no
      // classification. A surface classified as something other than floor is refused, as are
      // walls and ceilings.
      const bool floor = plane && plane->Alignment() == Platform::AR::PlaneAlignment::HorizontalUp &&
                         (plane->Classification() == Platform::AR::PlaneClassification::None ||
                          plane->Classification() == Platform::AR::PlaneClassification::Floor);
      if (!floor) continue;
      // While aiming, the scene hovers between 0.002 and 0.08 above the shadow offset: halfway
      // through the swing, at 0.5, it is at 0.041.
      const glm::vec3 target = _hitPosition + glm::vec3(0.0f, ShadowOffset() + 0.002f + (0.08f - 0.002f) * m, 0.0f);
      const float k = std::clamp(10.0f * static_cast<float>(GetWorld().GetClock().DeltaTime()), 0.0f, 1.0f);
      // The first hit jumps straight to the floor, so the scene does not glide in from its old
      // place. Later hits cover a share of the way, 20 % at a 0.02 s frame, which smooths a
      // jittery ray.
      origin->SetPosition(firstHit ? target : glm::mix(origin->Position(), target, k));
      origin->SetRotation(glm::quat(1, 0, 0, 0));
      if (circle) {
        circle->GetNode().SetActive(true);
        if (firstHit) {
          circle->GetNode().SetPosition(_hitPosition + glm::vec3(0.0f, ShadowOffset(), 0.0f));
          // From the first floor hit the visitor needs no more help finding a plane, so the
          // manager is told and the coaching overlay goes.
          if (manager) manager->isARPlaneDetected = true;
          if (manager)
            if (IARCoachingOverlay* coaching = manager->coachingOverlay.Get()) coaching->ShowARCoachingOverlay(false, false);
        } else {
          const glm::vec3 to = _hitPosition + glm::vec3(0.0f, 0.01f, 0.0f);
          circle->GetNode().SetPosition(glm::mix(circle->GetNode().Position(), to, k));
        }
      }
      if (Engine::Node* root = _currentSceneObject.Get(); root && !root->ActiveSelf()) root->SetActive(true);
      firstHit = false;
    }
    if (circle) {
      glm::vec3 scale = circle->GetNode().LocalScale();
      // Adds a little each frame and never subtracts. FloorCircleBehaviour::Update pulls the scale
      // back towards its target, and the two together make the circle pulse.
      scale.x += 0.0005f * m;
      scale.z += 0.0005f * m;
      circle->GetNode().SetLocalScale(scale);
    }
  }
}

// Confirms the aimed place. _doObjectPlacement is cleared before the tweens start, or
// PlacementLoop would go on writing the origin's position against the drop.
void HomeModeController::OnCheckmarkButton() {
  if (Engine::Node* circle = _floorCircleInstance.Get()) circle->SetActive(false);
  _doObjectPlacement = false;
  if (General::IInfoOverlay* toasts = infoOverlay.Get()) {
    if (!_placementToastId.empty()) toasts->RemoveToast(_placementToastId, false);
    General::ToastTermRequest request;
    request.term = kGuide2Term;
    request.timeoutSeconds = 8.0f;
    toasts->ShowTerm(request, {});
  }
  Hide();
  Engine::TweenManager& tweens = GetWorld().Tweens();
  tweens.Kill(_moveYTween);
  tweens.Kill(_scaleTween);
  if (Engine::Node* origin = _objectsOrigin.Get()) {
    const float fromY = origin->Position().y;
    const float toY = _hitPosition.y + ShadowOffset();
    // The scene hovers while aimed, so it now falls from its present height to the floor plus the
    // shadow offset. Each step reads the position again and changes y alone, so sideways moves
    // made during the fall are kept.
    _moveYTween = tweens
                      .Float(fromY, toY, 1.0,
                             [weak = origin->Weak()](float y) {
                               if (Engine::Node* o = weak.Get()) {
                                 glm::vec3 p = o->Position();
                                 p.y = y;
                                 o->SetPosition(p);
                               }
                             })
                      .SetEase(Engine::Ease::OutBounce)
                      .SetTarget(origin->Anchor().Flag())
                      .Handle();
    // SetOrigin may have shrunk a large scene for aiming; here it grows back to full size.
    _scaleTween = tweens.ScaleLocal(*origin, glm::vec3(1.0f), 1.75).SetEase(Engine::Ease::OutElastic).Handle();
  }
  // On the scheduler, not the view: it outlives the view's routines.
  Own(GetWorld().GetScheduler().StartRoutine(Finalize(Weak<HomeModeController>())));
}

// Turns the aiming off and the placed scene on, a step per frame. It holds only a weak pointer and
// looks the controller up again after each wait, as the controller may be destroyed in between; me
// must not be used across a co_await without that check.
Engine::Routine HomeModeController::Finalize(Engine::WeakPtr<HomeModeController> self) {
  HomeModeController* me = self.Get();
  if (!me) co_return;
  ARCalibrationManager* manager = me->calibrationManager.Get();
  ARSetupManager* rig = manager ? manager->ARSetup() : nullptr;
  if (!rig) {
    me->Hide();
    co_return;
  }
  if (auto* raycasts = rig->arRaycastManager.Get()) raycasts->SetEnabled(false);
  co_await Engine::Wait::NextFrame();
  if (!(me = self.Get()) || !(manager = me->calibrationManager.Get())) co_return;
  manager->DisablePlaneDetection(true);
  co_await Engine::Wait::NextFrame();
  if (!(me = self.Get()) || !(manager = me->calibrationManager.Get())) co_return;
  if (General::IPointOfInterestPanel* panel = me->poiPanel.Get()) panel->SetDontAllowShowing(false);
  // Has to come before ManipulationLoop starts, since that loop leaves as soon as the manager is
  // not calibrated.
  manager->FakeARCalibration(false);
  co_await Engine::Wait::NextFrame();
  if (!(me = self.Get())) co_return;
  if (General::AppStatus* status = General::AppStatus::Instance())
    status->SetArState(General::AppStatus::ARState::sceneVisible);
  co_await Engine::Wait::NextFrame();
  if (!(me = self.Get())) co_return;
  if (Engine::Node* circle = me->_floorCircleInstance.Get()) circle->SetActive(true);
  co_await Engine::Wait::NextFrame();
  if (!(me = self.Get())) co_return;
  std::vector<std::function<void()>> activations;
  if (IHomeModeScenes* s = me->scenes.Get())
    if (Engine::Node* root = me->_currentSceneObject.Get()) activations = s->SceneActivations(*root);
  // One activation per frame spreads the cost of waking a large scene. The list is local, so
  // checking that the controller still exists is enough here.
  for (auto& activate : activations) {
    if (!self.Get()) co_return;
    activate();
    co_await Engine::Wait::NextFrame();
  }
  if (!(me = self.Get())) co_return;
  if (FloorCircleBehaviour* circle = me->_floorCircleBehavior.Get()) circle->SetAllowFadeOut(true);
  // A second placement must not leave two loops switching the same gestures.
  me->GetWorld().GetScheduler().Abort(me->manipulation_);
  me->manipulation_ = me->GetWorld().GetScheduler().StartRoutine(ManipulationLoop(self));
  me->Own(me->manipulation_);
  me->AutoPlaySceneAudio();
  me->OnHomeModeScenePlaced.Raise();
}

// Watches a placed scene for as long as it stays calibrated and the editor stays closed. It
// switches the origin's gestures when GesturesWanted changes and shows the scale while the visitor
// pinches.
Engine::Routine HomeModeController::ManipulationLoop(Engine::WeakPtr<HomeModeController> self) {
  HomeModeController* me = self.Get();
  if (!me || !me->FreePlacementStation()) co_return;
  const Engine::Node* origin = me->objectsOrigin.Get();
  const glm::vec3 startScale = origin ? origin->LocalScale() : glm::vec3(1.0f);
  if (FloorCircleBehaviour* circle = me->_floorCircleBehavior.Get()) circle->SetAllowFadeOut(true);
  me->_manipulating = true;
  bool enabled = me->GesturesWanted();
  me->SetOriginGestures(enabled);
  for (;;) {
    co_await Engine::Wait::NextFrame();
    if (!(me = self.Get())) co_return;
    const ARCalibrationManager* manager = me->calibrationManager.Get();
    const ICalibrationEditing* edit = me->editing.Get();
    if (!manager || !manager->IsCalibrated() || (edit && edit->IsEditToolbarShown())) {
      me->_manipulating = false;
      me->SetOriginGestures(false);
      co_await Engine::Wait::NextFrame();
      co_return;
    }
    // enabled holds the state last set, so the gesture component is called only when the wish
    // changes, not every frame.
    if (me->GesturesWanted() != enabled) me->SetOriginGestures(enabled = !enabled);
    origin = me->objectsOrigin.Get();
    const IHomeModeGestures* g = me->gestures.Get();
    if (!enabled || !origin || !g || !g->IsScaling(*origin)) continue;
    const glm::vec3 change = origin->LocalScale() - startScale;
    // A pinch that has not yet changed the size shows no percentage; the limit is a difference of
    // about 0.00001.
    if (glm::dot(change, change) < 1e-10f) continue;
    me->ShowScaleToast(origin->LocalScale().x);
  }
}

// Shows the scale as a percentage, so 1.254 reads "125%", and lets the floor circle grow along
// through its multiplier. The previous toast is removed first, so the numbers do not stack up
// during a pinch.
void HomeModeController::ShowScaleToast(float scale) {
  if (FloorCircleBehaviour* circle = _floorCircleBehavior.Get()) circle->scaleMultiplier = scale;
  General::IInfoOverlay* toasts = infoOverlay.Get();
  if (!toasts) return;
  if (!_scaleToastId.empty()) toasts->RemoveToast(_scaleToastId, true);
  General::ToastTermRequest request;
  request.term = std::to_string(std::lround(scale * 100.0f)) + "%";
  request.timeoutSeconds = 3.0f;
  request.instantly = true;
  toasts->ShowTerm(request, [weak = Weak<HomeModeController>()](const std::string& id) {
    if (auto* me = weak.Get()) me->_scaleToastId = id;
  });
}

// Placed by hand, the scene is fitted against its parent as it will stand:
// the drop and the growth back end where they were going.
void HomeModeController::SettleDrop() {
  GetWorld().Tweens().Complete(_moveYTween);
  GetWorld().Tweens().Complete(_scaleTween);
}

// While the scene is aimed or moved by hand the gestures are off, or both would move the origin at
// once.
bool HomeModeController::GesturesWanted() const {
  const FreePlacementInteraction* hand = handPlacement.Get();
  return _manipulating && !(hand && (hand->IsAiming() || hand->IsMoving()));
}

void HomeModeController::SetOriginGestures(bool enabled) {
  // Uses objectsOrigin rather than _objectsOrigin: the latter is emptied when the editor takes
  // over or AR changes, and gestures still have to be switched then.
  Engine::Node* origin = objectsOrigin.Get();
  if (IHomeModeGestures* g = gestures.Get(); g && origin) g->SetGesturesEnabled(*origin, enabled);
}

// The editor takes the scene over at full size where it stands; the station
// stays calibrated so the editor has an origin to work from.
void HomeModeController::OnEditToolbarShown() {
  if (!FreePlacementStation()) return;
  // Handed to Hide below, so it may run after this method has returned; it therefore holds the
  // origin weakly and does not capture this.
  auto fullSize = [weak = objectsOrigin] {
    Engine::Node* origin = weak.Get();
    if (!origin) return;
    origin->SetLocalScale(glm::vec3(1.0f));
    origin->SetLocalPosition(glm::vec3(0.0f));
    for (Engine::Node* child : origin->Children()) child->SetLocalScale(glm::vec3(1.0f));
  };
  // Without an active home mode there is no view, routine or gesture to stop, so the resize
  // happens at once.
  if (!_homeModeActive) {
    fullSize();
    return;
  }
  StopViewRoutines();
  if (General::IInfoOverlay* toasts = infoOverlay.Get()) toasts->RemoveAllToasts();
  ARCalibrationManager* manager = calibrationManager.Get();
  if (manager)
    if (IARCoachingOverlay* coaching = manager->coachingOverlay.Get()) coaching->ShowARCoachingOverlay(false, false);
  _objectsOrigin.Reset();
  if (Engine::Node* circle = _floorCircleInstance.Get()) circle->SetActive(false);
  // When the toolbar opens during aiming nothing is calibrated yet, so it is done here.
  // _homeModeActive stays set, which tells OnEditToolbarHidden to reset the calibration later.
  if (manager && !manager->IsCalibrated()) manager->FakeARCalibration(true);
  _manipulating = false;
  SetOriginGestures(false);
  Hide(fullSize);
}

void HomeModeController::OnEditToolbarHidden() {
  if (!FreePlacementStation() || !_homeModeActive) return;
  _homeModeActive = false;
  if (ARCalibrationManager* manager = calibrationManager.Get()) manager->ResetARCalibration(false, false, true);
}

void HomeModeController::RestoreObjectPoses() {
  if (!FreePlacementStation()) return;
  // Nodes are held weakly, so those destroyed since the poses were saved are skipped.
  for (auto& [id, saved] : _originalPoses)
    if (Engine::Node* node = saved.first.Get()) {
      node->SetPosition(saved.second.position);
      node->SetRotation(saved.second.rotation);
      node->SetLocalScale(saved.second.scale);
    }
  if (Engine::Node* root = _currentSceneObject.Get()) root->SetLocalScale(glm::vec3(1.0f));
}

// Takes a placed or half-placed scene back to the start. Does nothing when AR is off or the
// station uses another calibration mode.
void HomeModeController::RestartPlacement() {
  ARCalibrationManager* manager = calibrationManager.Get();
  if (!FreePlacementStation() || !manager || !manager->IsAREnabled()) return;
  if (Engine::Node* origin = _objectsOrigin.Get()) {
    origin->SetRotation(glm::quat(1, 0, 0, 0));
    origin->SetLocalScale(glm::vec3(1.0f));
  }
  if (Engine::Node* circle = _floorCircleInstance.Get()) circle->SetActive(false);
  // Killed, not completed: the tweens would otherwise go on moving and scaling the origin after
  // the reset.
  GetWorld().Tweens().Kill(_moveYTween);
  GetWorld().Tweens().Kill(_scaleTween);
  StopViewRoutines();
  Own(GetWorld().GetScheduler().StartRoutine(ResetRoutine(Weak<HomeModeController>())));
}

Engine::Routine HomeModeController::ResetRoutine(Engine::WeakPtr<HomeModeController> self) {
  HomeModeController* me = self.Get();
  if (!me) co_return;
  if (General::IPointOfInterestPanel* panel = me->poiPanel.Get()) panel->Hide(true, {});
  // The root may be unknown, for instance after an AR change emptied it, so it is searched twice a
  // second. The wait ends without a reset if AR goes off or the controller is destroyed.
  while ((me = self.Get()) && !me->_currentSceneObject) {
    ARCalibrationManager* manager = me->calibrationManager.Get();
    if (!manager || !manager->IsAREnabled()) co_return;
    if (IHomeModeScenes* s = me->scenes.Get())
      if (Engine::Node* root = s->FindCurrentSceneRoot()) {
        me->_currentSceneObject = root->Weak();
        break;
      }
    co_await Engine::Wait::Seconds(0.5);
  }
  if (!(me = self.Get())) co_return;
  // Poses go back before the calibration is reset, so the next placement starts from, and saves,
  // the original layout.
  me->RestoreObjectPoses();
  if (ARCalibrationManager* manager = me->calibrationManager.Get()) manager->ResetARCalibration(false, false, true);
}

// Clears everything a placement has built up, whichever way AR was switched. The origin and the
// scene root are put back and hidden through the weak pointers first, and only then are these
// emptied, so that the next showing of the view searches afresh.
void HomeModeController::OnARChanged(bool) {
  if (!FreePlacementStation()) return;
  if (FloorCircleBehaviour* circle = _floorCircleBehavior.Get()) circle->Reset();
  // Both handlers belong to the placement being dropped; left in place they could restore old
  // poses or start the audio later.
  toolbarRestore_.Remove();
  audioLoaded_.Remove();
  StopViewRoutines();
  _homeModeActive = false;
  _manipulating = false;
  SetOriginGestures(false);
  if (Engine::Node* origin = _objectsOrigin.Get()) {
    origin->SetLocalScale(glm::vec3(1.0f));
    origin->SetLocalPosition(glm::vec3(0.0f));
  }
  if (Engine::Node* root = _currentSceneObject.Get()) root->SetActive(false);
  _currentSceneObject.Reset();
  _objectsOrigin.Reset();
  if (Engine::Node* circle = _floorCircleInstance.Get()) circle->SetActive(false);
  if (isVisible) Hide();
}

}  // namespace Mirvel::ARCalibration
