/*
 * Keeps an on-screen marker on a target node, or at the screen edge while the target is out of
 * view. Start builds the marker under a parent parked off screen, SetTargetObject and
 * ChangeIndicatorVisibility settle what is followed and whether it shows, and LateUpdate runs
 * Track, which moves the parent. The marker itself is switched, scaled, faded and kept upright, so
 * its place on screen comes from the parent. Nodes are held through weak pointers and looked up
 * again at each use.
 */
#include "ar/scene/TargetIndicator.h"

#include <atomic>
#include <cmath>

#include <glm/gtc/constants.hpp>

#include "ar/scene/ARRigCamera.h"
#include "ar/scene/GuidingSplineManager.h"
#include "engine/Camera.h"
#include "engine/Canvas.h"
#include "engine/CanvasGroup.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/Screen.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/AppStatus.h"
#include "frame/ProjectConfiguration.h"

namespace Mirvel::ARScene {

namespace {
constexpr glm::vec3 kParkedPosition{-1000.0f, -1000.0f, 0.0f};
constexpr float kNotificationGap = 50.0f;

// Worlds of several devices may run side by side in one process.
int NextInstanceId() {
  static std::atomic<int> next{0};
  return ++next;
}

General::AppStatus* Status() { return General::AppStatus::isInstantiated() ? General::AppStatus::Instance() : nullptr; }

bool IsDirecting() {
  const General::AppStatus* status = Status();
  return status && status->arState() == General::AppStatus::ARState::directingToScene;
}

bool IsGuidingLineNode(Engine::World& world, const Engine::Node* node) {
  if (!node) return false;
  const auto* line = world.FindComponent<GuidingSplineManager>(true);
  return line && (node == line->Target() || node == line->GetDistanceIndicatorTransform());
}
}  // namespace

float TargetIndicator::AngleParameter() const {
  // Wrapped twice so that angles of either sign land in 0..1.
  const float turn = 2.0f * glm::pi<float>();
  // The angle lies between -3/2 pi and pi/2, so after adding pi it can still be negative. With
  // -1.25 pi the inner fmod gives -0.25 pi, the added turn makes it 1.75 pi, and the result is
  // 0.875.
  return std::fmod(std::fmod(_angleFromCenterOfScreen + glm::pi<float>(), turn) + turn, turn) / turn;
}

void TargetIndicator::SetTargetObject(Engine::Node* target) {
  Engine::Node* old = _targetObject.Get();
  if (old == target) return;
  _targetObject = target ? target->Weak() : Engine::WeakPtr<Engine::Node>();
  // The position is taken once, at the moment of assignment; with useStaticPosition Track then
  // follows this point even if the node moves.
  if (target && useStaticPosition) _staticObjectPosition = target->Position();
  if (IsGuidingLineNode(GetWorld(), old) && IsGuidingLineNode(GetWorld(), target)) return;
  ChangeIndicatorVisibility(false);
  onTargetObjectChanged.Raise();
}

void TargetIndicator::SetNodeIndicator(Engine::Node* node) {
  if (node) indicatorNodeInstance = node->Weak();
}

bool TargetIndicator::ForcedHidden() const { return indicatorNodeHide && !IsDirecting(); }

void TargetIndicator::ChangeIndicatorVisibility(bool isVisible) {
  Engine::Node* instance = indicatorNodeInstance.Get();
  if (!instance) return;
  // Being forced hidden or having no target overrides the request, so asking to show can end in
  // hiding.
  if (ForcedHidden() || !_targetObject.Get()) {
    if (instance->ActiveSelf()) instance->SetActive(false);
    return;
  }
  if (instance->ActiveSelf() == isVisible) return;
  if (!isVisible) {
    instance->SetActive(false);
    return;
  }
  Engine::CanvasGroup* group = _nodeIndicatorChildGroup.Get();
  // Alpha goes to zero before the node is switched on, so the marker does not flash at full
  // strength before the fade. Without a canvas group it appears at once.
  if (group) group->SetAlpha(0.0f);
  ChangeIndicatorSize();
  instance->SetActive(true);
  GetWorld().Tweens().Kill(_showHideTween);
  if (group)
    _showHideTween = GetWorld()
                         .Tweens()
                         .Float(0.0f, 1.0f, kShowSeconds, [weak = group->Weak<Engine::CanvasGroup>()](float a) {
                           if (Engine::CanvasGroup* g = weak.Get()) g->SetAlpha(a);
                         })
                         .SetEase(Engine::Ease::OutQuad)
                         .SetTarget(group->Anchor().Flag())
                         .Handle();
}

void TargetIndicator::ChangeIndicatorSize() {
  Engine::Node* instance = indicatorNodeInstance.Get();
  if (!instance) return;
  float s = 1.0f;
  // The callback goes first, then the active project's configuration; with neither the scale stays
  // 1.
  if (indicatorSize) {
    s = indicatorSize();
  } else if (auto config = General::ActiveProjectConfiguration::Current()) {
    s = config->indicatorSize;
  }
  instance->SetLocalScale({s, s, 1.0f});
}

void TargetIndicator::Start() {
  instanceId_ = NextInstanceId();
  Engine::World& world = GetWorld();
  Engine::Node* holder = GetNode().Parent();
  if (!indicatorNodeInstance.Get()) {
    Engine::Node* parent = world.CreateNode(GetNode().Name() + "-WP" + std::to_string(instanceId_), holder);
    parent->SetLayer(kIgnoreRaycastLayer);
    _wpParent = parent->AddComponent<Engine::RectTransform>()->Weak<Engine::RectTransform>();
    parent->SetPosition(kParkedPosition);
    parent->SetRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    _wpParentNode = parent->Weak();
    if (indicatorNode.build) {
      Engine::Node* instance = world.Instantiate(indicatorNode, parent);
      instance->SetName(parent->Name() + "-Indicator");
      instance->SetLayer(kIgnoreRaycastLayer);
      instance->SetLocalPosition(glm::vec3(0.0f));
      instance->SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
      indicatorNodeInstance = instance->Weak();
      const std::vector<Engine::Node*> children = instance->Children();
      if (!children.empty()) {
        _nodeIndicatorChildNode = children.front()->Weak();
        if (auto* group = children.front()->GetComponent<Engine::CanvasGroup>())
          _nodeIndicatorChildGroup = group->Weak<Engine::CanvasGroup>();
      }
    }
  }
  // Read once here; Track divides screen pixels by it before comparing them with the parent's
  // size.
  if (holder)
    if (auto* canvas = holder->GetComponent<Engine::Canvas>()) _canvasScaleFactor = canvas->ScaleFactor();
}

void TargetIndicator::LateUpdate() {
  const General::AppStatus* status = Status();
  if (!status) return;
  if (status->appUIState() == General::AppStatus::AppUIState::AR || IsDirecting()) Track();
}

void TargetIndicator::Track() {
  Engine::Camera* camera = mainCamera.Get() ? mainCamera.Get() : ARRigCamera();
  Engine::Node* target = _targetObject.Get();
  Engine::RectTransform* parent = _wpParent.Get();
  const bool arOn = isAROn ? isAROn() : IsAROn();
  if (!arOn || !camera || !target || !parent || !indicatorNodeInstance.Get()) return;
  if (indicatorNodeHide && !IsDirecting()) return;

  glm::vec3 s = camera->WorldToScreenPoint(useStaticPosition ? _staticObjectPosition : target->Position());
  const float width = static_cast<float>(camera->pixelWidth), height = static_cast<float>(camera->pixelHeight);
  const glm::vec2 r = parent->SizeDelta();
  const float k = _canvasScaleFactor;
  // In view means in front of the camera and about half the marker's size away from the edges. For
  // a screen 1000 pixels wide, a marker 100 wide and a scale of 1, x must lie between 50 and 1000
  // - 2 - 50 = 948.
  if (s.z > 0.0f && s.x / k > r.x / 2.0f && s.x < (22.0f - 0.024f * width) + width - r.x / 2.0f &&
      s.y / k > r.y / 2.0f && s.y < height - r.y / 2.0f) {
    // Raised on each tracked frame, not only when the target enters or leaves the view.
    onTargetInPov.Raise(true);
    parent->GetNode().SetPosition(s);
    return;
  }

  const float cx = static_cast<float>(camera->pixelWidth / 2), cy = static_cast<float>(camera->pixelHeight / 2);
  glm::vec2 d{s.x - cx, s.y - cy};
  // Behind the camera the projection is mirrored about the screen centre.
  if (s.z < 0.0f) d = -d;
  // Zero points up and -pi/2 to the right, hence the quarter turn taken off atan2.
  _angleFromCenterOfScreen = std::atan2(d.y, d.x) - glm::half_pi<float>();
  // The line from the centre to the target has the slope -m. It is cut at the top or bottom limit
  // first, then at a side if x goes too far. With hx 400, hy 900 and an offset of (600, 300), m is
  // -0.5 and x would be 1800; it becomes 400 and y 200.
  const float m = std::cos(_angleFromCenterOfScreen) / std::sin(_angleFromCenterOfScreen);
  const float hx = cx - r.x, hy = cy - r.y;
  float y = std::cos(_angleFromCenterOfScreen) > 0.0f ? hy : -hy;
  float x = -y / m;
  if (x > hx) {
    x = hx;
    y = -m * hx;
  } else if (x < -hx) {
    x = -hx;
    y = m * hx;
  }
  glm::vec3 point{x + cx, y + cy, 0.0f};

  const float safeHeight = Engine::Screen::Of(GetWorld()).SafeArea().height;
  const float h = safeHeight <= height ? safeHeight : height;
  // With a bottom node both offsets are computed anew each time; without one the values set from
  // outside stand. A height of 2000, a safe height of 1900 and an active notification of 120 give
  // a topOffset of 100 + 120 + 50 = 270, so y stops at 1730.
  if (Engine::Node* bottom = bottomOffsetTarget.Get()) {
    // A node of the screen canvas: its position is already in pixels.
    bottomOffset = bottom->Position().y;
    topOffset = height - h +
                (notificationInfo.notificationCurrentlyActive ? notificationInfo.notificationHeight + kNotificationGap
                                                               : 0.0f);
  }
  if (point.y <= bottomOffset) point.y = bottomOffset;
  if (point.y >= height - topOffset) point.y = height - topOffset;

  RotateIndicator();
  onTargetInPov.Raise(false);
  parent->GetNode().SetPosition(point);
}

// No animator in this engine reads the angle: the instance stays upright
// and the angle is offered through AngleParameter.
void TargetIndicator::RotateIndicator() {
  if (Engine::Node* instance = indicatorNodeInstance.Get()) instance->SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
}

}  // namespace Mirvel::ARScene
