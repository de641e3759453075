/*
 * Runs one placement as a chain of steps held in a few flags. PlaceCurrentSceneObject sets the
 * root ahead of the camera and starts the ScaleDown routine, which hands over to StartAiming once
 * the children fit the view. Update then calls Aim frame by frame until the checkmark swaps the
 * flags, and Gestures after that. The selected root is held weakly and looked up again by each
 * step, so a destroyed scene simply stops the work. Switching AR off leads to ResetAll, which
 * clears the flags and hides the helper nodes.
 */
#include "ar/calibration/FreePlacementInteraction.h"

#include <cmath>
#include <limits>

#include <glm/gtx/quaternion.hpp>

#include "ar/calibration/ARCalibrationManager.h"
#include "ar/calibration/ARSetupManager.h"
#include "data/StationRecord.h"
#include "engine/Camera.h"
#include "engine/Collider.h"
#include "engine/Node.h"
#include "engine/Physics.h"
#include "engine/Screen.h"
#include "engine/Text.h"
#include "frame/AppStatus.h"
#include "frame/IInfoOverlay.h"
#include "location/ContentManager.h"
#include "platform/ar/ARRaycastManager.h"
#include "platform/gestures/FingerTracker.h"

namespace Mirvel::ARCalibration {

namespace {

constexpr const char* kObjectTag = "varevedodoObjectPrefab";

// Folds time into a triangle wave with a period of 4 seconds and eases its ends with 3p² - 2p³. At
// time 1 p is 0.5 and the result 0.5, at time 2 it peaks at 1, and at time 3 it is back at 0.5.
float Smooth(double time) {
  const double t = std::fmod(time * 0.5, 2.0);
  const float p = static_cast<float>(t <= 1.0 ? t : 2.0 - t);
  return std::clamp(3.0f * p * p - 2.0f * p * p * p, 0.0f, 1.0f);
}

// Null when the manager, its rig or the camera is gone, so callers test a single pointer.
Engine::Camera* ARCameraOf(ARCalibrationManager* manager) {
  ARSetupManager* rig = manager ? manager->ARSetup() : nullptr;
  return rig ? rig->arCamera.Get() : nullptr;
}

}  // namespace

// Must stay outside the unnamed namespace, because the header's declaration names it in the
// enclosing one. It holds a reference, so it may not be kept after the OnFingerUp call.
struct FingerUpInfo {
  const Platform::Gestures::Finger& finger;
};

bool FreePlacementInteraction::FreePlacementStation() const {
  const Location::ContentManager* content = contentManager.Get();
  return content && content->currentStation &&
         content->currentStation->calibrationMode == Data::CalibrationMode::FreePlacement;
}

void FreePlacementInteraction::OnEnable() {
  if (ARCalibrationManager* manager = calibrationManager.Get())
    arToken_ = manager->OnARChanged().Subscribe([this](bool on) {
      if (on) return;
      ResetAll();
      _isMovingSceneObject = false;
    });
}

void FreePlacementInteraction::OnDisable() {
  arToken_.Remove();
  if (_isEditing) tapToken_.Remove();
  _isEditing = false;
}

// A null root leaves a running placement untouched.
void FreePlacementInteraction::PlaceCurrentSceneObject(Engine::Node* root) {
  if (!root && !_currentSelectedSceneObject) return;
  if (!root) return;
  _currentSelectedSceneObject = root->Weak();
  // Before the root is put in front of the camera: its parent may still move.
  OnPlacementStarted.Raise();
  ARCalibrationManager* manager = calibrationManager.Get();
  if (manager) {
    manager->EnablePlaneDetection();
    if (IARGuideTools* tools = manager->guideTools.Get()) tools->ShowPlanes(true);
  }
  // A lone child is moved onto the root's origin, so it lands exactly on the aim point. Several
  // children keep their layout.
  if (root->Children().size() == 1) root->Children().front()->SetLocalPosition(glm::vec3(0.0f));
  if (Engine::Camera* camera = ARCameraOf(manager)) {
    const Engine::Node& eye = camera->GetNode();
    root->SetRotation(eye.Rotation());
    root->SetPosition(eye.Position() + eye.Rotation() * glm::vec3(0, 0, kPlaceAheadMetres));
  }
  // Has to be read before ScaleDown runs, since that overwrites the root's scale with 1. ScaleText
  // measures against this value.
  _referenceScaleOfSceneObject = root->LocalScale();
  // A routine left from an earlier call would halve the same root a second time in each frame.
  StopRoutine(scaleDown_);
  scaleDown_ = StartRoutine(ScaleDown());
}

// Halves the hidden root once per frame until the origins of its children lie inside the view;
// their extents are not measured. A scene that would fit at 0.3 goes through 1 and 0.5 and ends at
// 0.25. A root without children passes at once and stays at 1.
Engine::Routine FreePlacementInteraction::ScaleDown() {
  Engine::Node* root = _currentSelectedSceneObject.Get();
  if (!root) co_return;
  root->SetActive(false);
  root->SetLocalScale(glm::vec3(1.0f));
  for (;;) {
    // Both are fetched anew after each wait, as either can vanish while the routine is suspended.
    root = _currentSelectedSceneObject.Get();
    Engine::Camera* camera = ARCameraOf(calibrationManager.Get());
    if (!root || !camera) co_return;
    bool allInView = true;
    for (Engine::Node* child : root->Children()) {
      const glm::vec3 v = camera->WorldToViewportPoint(child->Position());
      // The depth test is needed because a point behind the camera can still project to x and y
      // between 0 and 1.
      if (!(v.x > 0 && v.x < 1 && v.y > 0 && v.y < 1 && v.z > 0)) allInView = false;
    }
    if (allInView) break;
    root->SetLocalScale(root->LocalScale() * 0.5f);
    co_await Engine::Wait::NextFrame();
  }
  StartAiming();
}

void FreePlacementInteraction::StartAiming() {
  Engine::Node* root = _currentSelectedSceneObject.Get();
  if (!root) return;
  root->SetActive(true);
  // The circle is created under the root's parent rather than the root, so hiding, scaling or
  // turning the root does not affect it. It is reused for later placements while it exists.
  if (!_floorCircleInstance && floorCirclePrefab.build)
    if (Engine::Node* circle = GetWorld().Instantiate(floorCirclePrefab, root->Parent())) _floorCircleInstance = circle->Weak();
  if (Engine::Node* button = checkmarkButton.Get()) button->SetActive(true);
  if (Engine::Node* circle = _floorCircleInstance.Get()) circle->SetActive(true);
  ARSetupManager* rig = calibrationManager.Get() ? calibrationManager.Get()->ARSetup() : nullptr;
  if (rig)
    if (auto* raycasts = rig->arRaycastManager.Get(); raycasts && !raycasts->IsActiveAndEnabled()) raycasts->SetEnabled(true);
  // From here Update calls Aim. The two flags are set as a pair, so aiming and gestures do not run
  // together.
  _isSceneObjectAnchored = true;
  _isMovingSceneObject = false;
  if (General::IInfoOverlay* toasts = infoOverlay.Get()) toasts->ShowTerm({"Toast.HomeMode.Guide1"}, {});
}

void FreePlacementInteraction::Update() {
  ARCalibrationManager* manager = calibrationManager.Get();
  Engine::Node* root = _currentSelectedSceneObject.Get();
  if (!manager || !manager->IsAREnabled() || !FreePlacementStation() || !root) return;
  // A zero aim point means that no plane has been hit yet. The limit applies to the squared
  // length, so it stands for 0.00001 m. Aim runs after this test, so the first hit positions the
  // root and the next frame shows it.
  const bool hit = glm::dot(_latestRaycastPosition, _latestRaycastPosition) >= 1e-10f;
  if (root->ActiveSelf() != hit) root->SetActive(hit);
  if (_isSceneObjectAnchored) Aim(*root);
  if (_isMovingSceneObject) Gestures(*root);
}

void FreePlacementInteraction::Aim(Engine::Node& root) {
  // The shortest turn from the root's up axis to world up, which takes out the tilt copied from
  // the camera.
  const glm::quat upright =
      glm::rotation(root.Rotation() * glm::vec3(0, 1, 0), glm::vec3(0, 1, 0)) * root.LocalRotation();
  ARSetupManager* rig = calibrationManager.Get() ? calibrationManager.Get()->ARSetup() : nullptr;
  if (Platform::AR::ARRaycastManager* raycasts = rig ? rig->arRaycastManager.Get() : nullptr) {
    Engine::Screen& screen = Engine::Screen::Of(GetWorld());
    std::vector<Platform::AR::ARRaycastHit> hits;
    if (raycasts->Raycast(glm::vec2(screen.Width() * 0.5f, screen.Height() * 0.5f), hits,
                          Platform::AR::TrackableType::PlaneEstimated)) {
      // The 1 cm lift also keeps a hit exactly at the world origin above Update's zero test. On a
      // miss the last point stays in force.
      _latestRaycastPosition = hits.front().pose.position + glm::vec3(0.0f, 0.01f, 0.0f);
      if (Engine::Node* circle = _floorCircleInstance.Get()) circle->SetPosition(_latestRaycastPosition);
    }
  }
  // The hover is added to the hit point afresh each frame, so it never accumulates. With the
  // default offset of 0.08 and m at 0.5 the root floats 4 cm up.
  const float m = Smooth(GetWorld().GetClock().Time());
  root.SetPosition(_latestRaycastPosition + glm::vec3(0.0f, doLocalMoveOffset * m, 0.0f));
  root.SetRotation(upright);
}

void FreePlacementInteraction::Gestures(Engine::Node& root) {
  if (!_scaleCardInstance && scaleCardPrefab.build)
    if (Engine::Node* button = checkmarkButton.Get())
      if (Engine::Node* card = GetWorld().Instantiate(scaleCardPrefab, button->Parent())) {
        _scaleCardInstance = card->Weak();
        if (auto* text = card->GetComponentInChildren<Engine::Text>(true)) _scaleCardText = text->Weak<Engine::Text>();
      }
  // Fingers already marked as lifted are left out, so the count below is of those still touching.
  const auto& fingers = Platform::Gestures::FingerTracker::Of(GetWorld()).Fingers();
  std::vector<const Platform::Gestures::Finger*> live;
  for (const auto& f : fingers)
    if (!f.up) live.push_back(&f);
  _isScaling = false;
  if (live.size() == 2) {
    const glm::vec2 before = live[0]->lastScreenPosition - live[1]->lastScreenPosition;
    const glm::vec2 now = live[0]->screenPosition - live[1]->screenPosition;
    const float lengthBefore = glm::length(before);
    // Fingers 200 pixels apart that move to 300 give 1.5. If they coincided before, the ratio is 1
    // instead of a division by zero.
    const float p = lengthBefore > 0.0f ? glm::length(now) / lengthBefore : 1.0f;
    if (std::abs(p - 1.0f) > std::numeric_limits<float>::min()) {
      Engine::Node* target = root.Children().size() == 1 ? root.Children().front() : &root;
      target->SetLocalScale(target->LocalScale() * p);
    }
    _isScaling = true;
    // The signed angle between the two finger lines, from their cross and dot products: (100, 0)
    // to (0, 100) gives 90. The turn is multiplied on the left, so it is about the world's
    // vertical even if the root is tilted.
    const float twist = glm::degrees(std::atan2(before.x * now.y - before.y * now.x, glm::dot(before, now)));
    if (twist != 0.0f)
      root.SetRotation(glm::angleAxis(glm::radians(twist), glm::vec3(0, -1, 0)) * root.Rotation());
  } else if (live.size() == 1) {
    const glm::vec2 delta = live[0]->ScreenDelta();
    if (delta != glm::vec2(0.0f))
      if (Engine::Camera* camera = ARCameraOf(calibrationManager.Get())) {
        // A vertical move: the screen's pixels at the root's distance, in metres.
        const float distance = glm::length(root.Position() - camera->GetNode().Position());
        // The height of the view at the root's distance, divided by the pixels that span it. With
        // a 60 degree field of view, 2 m and 2000 pixels, one pixel is about 1.15 mm, and a drag
        // of 100 lifts the root about 11.5 cm.
        const float metresPerPixel =
            2.0f * distance * std::tan(glm::radians(camera->fieldOfView * 0.5f)) / static_cast<float>(camera->pixelHeight);
        root.SetPosition(root.Position() + glm::vec3(0.0f, delta.y * metresPerPixel, 0.0f));
      }
  }
  if (Engine::Node* card = _scaleCardInstance.Get()) card->SetActive(_isScaling);
  if (_isScaling)
    if (Engine::Text* text = _scaleCardText.Get()) text->SetText(ScaleText());
  // Compares with the previous frame's count, so it must come before the flag is overwritten. A
  // third finger ends the gesture just as lifting one does.
  const bool ended = _twoFingers && live.size() != 2;
  _twoFingers = live.size() == 2;
  if (ended) OnTwoFingerGestureEnded.Raise();
}

std::string FreePlacementInteraction::ScaleText() const {
  const Engine::Node* root = _currentSelectedSceneObject.Get();
  // A zero reference means that no scene is selected, and it would be a division by zero below.
  if (!root || _referenceScaleOfSceneObject.x == 0.0f) return {};
  // Rounding comes before the comparison, so a ratio of 0.996 already counts as real life size.
  const long percent = std::lround(root->LocalScale().x / _referenceScaleOfSceneObject.x * 100.0f);
  return percent == 100 ? std::string("Real life size") : std::to_string(percent) + "%";
}

void FreePlacementInteraction::OnCheckmarkButtonPressed() {
  Engine::Node* root = _currentSelectedSceneObject.Get();
  if (!_isSceneObjectAnchored || !root) return;
  _isSceneObjectAnchored = false;
  _isMovingSceneObject = true;
  // Drops the hover offset that Aim added, so the root rests on the aim point.
  root->SetPosition(_latestRaycastPosition);
  if (General::IInfoOverlay* toasts = infoOverlay.Get()) {
    General::ToastTermRequest request;
    request.term = "Toast.HomeMode.Guide2";
    request.timeoutSeconds = 8.0f;
    toasts->ShowTerm(request, {});
  }
  if (Engine::Node* button = checkmarkButton.Get()) button->SetActive(false);
  if (Engine::Node* circle = _floorCircleInstance.Get()) circle->SetActive(false);
  OnSceneObjectPlaced.Raise();
  GetReadyForFutureSceneObjectManipulation();
  if (ARCalibrationManager* manager = calibrationManager.Get()) manager->DisablePlaneDetection(false);
}

void FreePlacementInteraction::GetReadyForFutureSceneObjectManipulation() {
  // Removing the old subscription first keeps one tap from being counted twice.
  tapToken_.Remove();
  tapToken_ = Platform::Gestures::FingerTracker::Of(GetWorld()).OnFingerUp.Subscribe(
      [this](const Platform::Gestures::Finger& finger) { OnFingerUp(FingerUpInfo{finger}); });
}

// Pairs two short taps into a double tap. Outside the AR state the first lifted finger ends the
// subscription.
void FreePlacementInteraction::OnFingerUp(const FingerUpInfo& info) {
  const General::AppStatus* status = General::AppStatus::Instance();
  if (!status || status->appUIState() != General::AppStatus::AppUIState::AR) {
    _isEditing = false;
    tapToken_.Remove();
    return;
  }
  const Platform::Gestures::Finger& f = info.finger;
  const bool tap = !f.canceled && !f.startedOverGui && f.age <= 0.3 && glm::length(f.SwipeScreenDelta()) < 20.0f;
  if (!tap) return;
  const double now = GetWorld().GetClock().UnscaledTime();
  const bool second = lastTapTime_ >= 0 && now - lastTapTime_ <= kDoubleTapSeconds &&
                      glm::length(f.screenPosition - lastTapPosition_) < 40.0f;
  lastTapTime_ = now;
  lastTapPosition_ = f.screenPosition;
  if (!second) return;
  // Clearing the time stops a third tap from pairing with the second: of taps at 10.0, 10.3 and
  // 10.5 seconds, the last starts a new pair.
  lastTapTime_ = -1.0;
  Engine::Camera* camera = ARCameraOf(calibrationManager.Get());
  if (!camera) return;
  const auto hits = Engine::Physics::Of(GetWorld()).RaycastAll(camera->ScreenPointToRay(f.screenPosition),
                                                                std::numeric_limits<float>::infinity());
  // Goes through all hits, so an untagged collider in front does not hide the placed object.
  for (const auto& hit : hits)
    if (hit.collider && hit.collider->GetNode().Tag() == kObjectTag) {
      _isEditing = true;
      tapToken_.Remove();
      if (startFreePlacement) startFreePlacement();
      return;
    }
}

// The helper nodes are hidden, not destroyed, so the next placement can reuse them.
void FreePlacementInteraction::ResetAll() {
  if (General::IInfoOverlay* toasts = infoOverlay.Get()) toasts->RemoveAllToasts();
  for (const auto& weak : {checkmarkButton, _floorCircleInstance, _scaleCardInstance})
    if (Engine::Node* node = weak.Get()) node->SetActive(false);
  _currentSelectedSceneObject.Reset();
  _isSceneObjectAnchored = false;
  _isMovingSceneObject = false;
  _twoFingers = false;
  _referenceScaleOfSceneObject = glm::vec3(0.0f);
  StopRoutine(scaleDown_);
  if (_isEditing) tapToken_.Remove();
  _isEditing = false;
}

}  // namespace Mirvel::ARCalibration
