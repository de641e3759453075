/*
 * Turns the finger movements of one frame into a new position, scale or rotation of the node the
 * component sits on. Each Update collects the usable fingers and acts by their number. No finger
 * history is kept here: the change comes from each finger's present and last screen positions, so
 * a finger added or lifted causes no jump. The camera is a weak handle and may be missing; the
 * gestures then fall back to world axes or leave out the part that needs it.
 */
#include "editor/ManipulationGestures.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ar/scene/ARSceneManager.h"
#include "ar/scene/SceneAccess.h"
#include "engine/Camera.h"
#include "engine/Node.h"
#include "engine/Screen.h"
#include "engine/World.h"
#include "platform/gestures/FingerTracker.h"

namespace Mirvel::Editor {

namespace {

using Platform::Gestures::Finger;

std::vector<Finger> Fingers(Engine::World& world) {
  std::vector<Finger> out;
  for (const Finger& f : Platform::Gestures::FingerTracker::Of(world).Fingers())
    if (!f.startedOverGui) out.push_back(f);
  return out;
}

// Instantiation is tested first, so that Instance() is not called while there is no manager.
bool PlacingByHand() {
  return ARScene::ARSceneManager::isInstantiated() && ARScene::ARSceneManager::Instance()->isOnFreePlacementMode;
}

glm::vec2 ScreenSize(Engine::World& world, const Engine::Camera* camera) {
  if (camera) return glm::vec2(camera->pixelWidth, camera->pixelHeight);
  const Engine::Screen& screen = Engine::Screen::Of(world);
  return glm::vec2(std::max(1, screen.Width()), std::max(1, screen.Height()));
}

// Mean distance of the fingers from their common centre. The list must not be empty, because its
// size is a divisor. Fingers at (0,0) and (100,0) have their centre at (50,0) and a spread of 50.
float Spread(const std::vector<Finger>& fingers, bool last) {
  glm::vec2 centre(0.0f);
  for (const Finger& f : fingers) centre += last ? f.lastScreenPosition : f.screenPosition;
  centre /= static_cast<float>(fingers.size());
  float sum = 0;
  for (const Finger& f : fingers) sum += glm::length((last ? f.lastScreenPosition : f.screenPosition) - centre);
  return sum / static_cast<float>(fingers.size());
}

}  // namespace

// ---- drag ----------------------------------------------------------------------

void DragTranslate::Awake() {
  const float dpi = Engine::Screen::Of(GetWorld()).Dpi();
  // A screen that reports no density counts as 100 dpi; 320 dpi gives 3.2.
  dpiAdjust = dpi > 0 ? dpi / 100.0f : 1.0f;
}

void DragTranslate::Update() {
  if (PlacingByHand() || !ARScene::SceneAccess::IsAREnabled()) return;
  const std::vector<Finger> fingers = Fingers(GetWorld());
  if (fingers.size() == 1) {
    const glm::vec2 delta = fingers[0].ScreenDelta();
    if (glm::dot(delta, delta) < 1e-10f) return;
    // The flag makes the callback run once at the start of a drag instead of on each frame.
    if (!planesShown) {
      if (showPlanes) showPlanes(true);
      planesShown = true;
    }
    Translate(delta);
  } else if (planesShown) {
    if (showPlanes) showPlanes(false);
    planesShown = false;
  }
}

void DragTranslate::OnDisable() {
  // A drag cut short (the object dropped or deselected) leaves no planes shown.
  if (!planesShown) return;
  if (showPlanes) showPlanes(false);
  planesShown = false;
}

void DragTranslate::Translate(const glm::vec2& screenDelta) {
  Engine::Camera* camera = manipulationCamera.Get();
  const glm::vec2 size = ScreenSize(GetWorld(), camera);
  const float W = size.x, H = size.y, dx = screenDelta.x, dy = screenDelta.y;
  Engine::Node& node = GetNode();
  float D = 1.0f;
  // The distance is held between 3.5 and 10, so a near object still moves noticeably and a far one
  // does not race away: 2 counts as 3.5, 20 as 10.
  if (camera) D = std::clamp(glm::distance(camera->GetNode().Position(), node.Position()), 3.5f, 10.0f);
  if (moveZ || moveXZ) {
    if (camera) {
      const glm::vec3 forward = camera->GetNode().Forward();
      // Leaving out the y of the forward vector keeps the object at its height. With D 5,
      // dpiAdjust 2 and dy a tenth of H, the factor is 5 * (2 * 0.1 * 0.5) = 0.5.
      moveVec = D * (dpiAdjust * (dy / H) * 0.5f) * glm::vec3(forward.x, 0.0f, forward.z);
      if (moveXZ) moveVec += camera->GetNode().Right() * (dpiAdjust * (dx / W) * 0.5f);
    } else {
      moveVec.z = dpiAdjust * (dy / W);
      if (moveXZ) moveVec.x = dpiAdjust * (dx / H);
    }
  } else if (moveXY) {
    float s = 1.0f;
    // Sideways movement is mirrored when the camera is not on the node's negative z side, measured
    // in the node's own space.
    if (!moveRelativeToCamera && camera) s = node.InverseTransformPoint(camera->GetNode().Position()).z < 0 ? 1.0f : -1.0f;
    moveVec = glm::vec3(D * 0.25f * s * dpiAdjust * (dx / W) * 0.5f, D * 0.25f * dpiAdjust * (dy / H), 0.0f);
  } else if (moveY) {
    moveVec = glm::vec3(0.0f, D * 4.0f * dy / (dpiAdjust * H * 3.0f), 0.0f);
  }
  if (moveRelativeToCamera && camera) moveVec = camera->GetNode().Rotation() * moveVec;
  node.SetPosition(node.Position() + moveVec);
}

// ---- pinch ---------------------------------------------------------------------

void PinchScale::Update() {
  const std::vector<Finger> fingers = Fingers(GetWorld());
  if (fingers.size() < 2) {
    isScaling = false;
    return;
  }
  const float before = Spread(fingers, true);
  const float now = Spread(fingers, false);
  // Fingers on one spot have a spread of 0, which cannot divide. The ratio is per frame and
  // multiplies up: spreads of 50, 60 and 90 give 1.2 and then 1.5, together 1.8.
  const float r = before > 0 ? now / before : 1.0f;
  if (r != 1.0f) {
    glm::vec2 centre(0.0f);
    for (const Finger& f : fingers) centre += f.screenPosition;
    centre /= static_cast<float>(fingers.size());
    if (relative) Translate(r, centre);
    GetNode().SetLocalScale(GetNode().LocalScale() * r);
  }
  remainingScale = glm::vec3(0.0f);
  isScaling = true;
}

// Stretches the object's screen offset from the pinch centre and goes back to the world at the
// same depth. With the centre at (100,100), the object at (140,100) and a ratio of 1.5, it lands
// at (160,100).
void PinchScale::Translate(float pinchScale, const glm::vec2& c) {
  Engine::Camera* camera = manipulationCamera.Get();
  if (!camera) return;
  const glm::vec3 p = camera->WorldToScreenPoint(GetNode().Position());
  const glm::vec2 moved = c + (glm::vec2(p) - c) * pinchScale;
  GetNode().SetPosition(camera->ScreenToWorldPoint(glm::vec3(moved, p.z)));
}

// ---- twist ---------------------------------------------------------------------

void TwistRotateAxis::Update() {
  if (PlacingByHand()) return;
  const std::vector<Finger> fingers = Fingers(GetWorld());
  const std::size_t n = fingers.size();
  float angle = 0;
  if (n == 2) {
    // The signed angle between the old and the new line through both fingers comes from their
    // cross and dot products: (1,0) turning to (0,1) gives atan2(1, 0), 90 degrees.
    const glm::vec2 now = fingers[1].screenPosition - fingers[0].screenPosition;
    const glm::vec2 before = fingers[1].lastScreenPosition - fingers[0].lastScreenPosition;
    if (!oneFinger && glm::length(now) > 0 && glm::length(before) > 0)
      angle = glm::degrees(std::atan2(before.x * now.y - before.y * now.x, glm::dot(before, now)));
  }
  if (n == 0 || (n == 1 && !oneFinger)) return;
  glm::vec3 turnAxis = axis;
  Engine::Camera* camera = manipulationCamera.Get();
  if (axisRelativeToCamera && camera) turnAxis = camera->GetNode().Rotation() * axis;
  if (n == 1) {
    const glm::vec2 delta = fingers[0].ScreenDelta();
    // Ten pixels of movement make one degree.
    angle = (twistX ? delta.y : delta.x) / 10.0f;
  }
  // Three or more fingers end here with angle 0. A zero axis must not reach normalize, which would
  // divide by its length.
  if (angle == 0 || glm::length(turnAxis) == 0) return;
  const glm::quat turn = glm::angleAxis(glm::radians(angle), glm::normalize(turnAxis));
  Engine::Node& node = GetNode();
  // Multiplying on the right turns about an axis of the node itself, on the left about an axis in
  // world space.
  if (twistSelf)
    node.SetLocalRotation(node.LocalRotation() * turn);
  else
    node.SetRotation(turn * node.Rotation());
}

}  // namespace Mirvel::Editor
