/*
 * Takes a hint icon through waiting, fading in, bobbing and fading out beside a target.
 * ScheduleNudge arms it and starts a routine that waits, picks a camera if needed and begins the
 * fade; the end of that fade starts an endless bob, whose steps check whether the hint should go.
 * Update works apart from this and keeps the whole object at the target. `armed_` covers the wait
 * and `shown_` the time from fade-in to the start of the fade-out; Hide reads both to decide
 * whether the object may be switched off.
 */
#include "ui/NudgeHelper.h"

#include "engine/Camera.h"
#include "engine/Graphic.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/World.h"
#include "frame/AppStatus.h"
#include "frame/IARSwitch.h"

namespace Mirvel::UI {

float NudgeHelper::Now() const { return static_cast<float>(GetWorld().GetClock().Time()); }

// References set beforehand are kept, and the missing ones are looked up. The icon starts
// transparent, so the object can be active during the wait without showing it.
void NudgeHelper::Awake() {
  if (!_rectTransform) _rectTransform = Engine::MakeWeak(GetNode().GetComponent<Engine::RectTransform>());
  Engine::Node* first = GetNode().Child(0);
  if (!iconRectTransform && first) iconRectTransform = Engine::MakeWeak(first->GetComponent<Engine::RectTransform>());
  if (!icon) icon = Engine::MakeWeak(GetNode().GetComponentInChildren<Engine::Graphic>(true));
  if (Engine::Graphic* image = icon.Get()) image->SetAlpha(0.0f);
}

void NudgeHelper::OnDestroy() {
  Unsubscribe();
  GetWorld().Tweens().Kill(fadeTween_);
  GetWorld().Tweens().Kill(bobTween_);
}

void NudgeHelper::Unsubscribe() {
  arChangedToken_.Remove();
  arStateToken_.Remove();
}

void NudgeHelper::ScheduleNudge(Engine::Node* targetTransform, bool isScreenSpace, float waitTimeInSeconds) {
  if (isScreenSpace && targetTransform)
    screenSpaceTarget = Engine::MakeWeak(targetTransform->GetComponent<Engine::RectTransform>());
  Unsubscribe();
  if (auto status = General::AppStatus::Instance()) {
    arStateToken_ = status->OnARStateUpdated.Subscribe(
        [this](General::AppStatus::ARState, General::AppStatus::ARState) {
          // The first AR-state change ends both subscriptions.
          Unsubscribe();
          CancelNudge();
        });
  }
  if (General::IARSwitch* ar = arSwitch.Get()) {
    arChangedToken_ = ar->OnARChanged().Subscribe([this](bool) {
      arChangedToken_.Remove();
      CancelNudge();
    });
  }
  hasBeenCanceled = false;
  armed_ = true;
  // The idle object is inactive and has to be active for its routine to run. An earlier wait is
  // stopped, so the latest call decides when the hint shows.
  GetNode().SetActive(true);
  StopRoutine(showRoutine_);
  showRoutine_ = StartRoutine(ShowRoutine(targetTransform, isScreenSpace, waitTimeInSeconds));
}

Engine::Routine NudgeHelper::ShowRoutine(Engine::Node* target, bool isScreenSpace, float wait) {
  Engine::WeakPtr<Engine::Node> weakTarget = target ? target->Weak() : Engine::WeakPtr<Engine::Node>();
  if (!isScreenSpace && weakTarget) {
    worldspaceTarget = weakTarget;
    attachToWorldspacePoint = true;
  }
  if (attachToWorldspacePoint && !worldspaceTarget) {
    Engine::Log::Warning(kNoTargetWarning);
    armed_ = false;
    co_return;
  }
  if (wait < 0.0f) wait = showAfterTime;
  if (wait > 0.0f) co_await Engine::Wait::Seconds{wait};
  if (hasBeenCanceled) co_return;
  // Asked after the wait, so the state at showing time counts. An empty target list counts as
  // nothing active and cancels too.
  if (inheritVisibilityFromSceneObject && !AnyVisibilityTargetActive()) {
    CancelNudge();
    co_return;
  }
  Prepare();
  armed_ = false;
  shown_ = true;
  OnShown.Raise();
  Engine::Graphic* image = icon.Get();
  auto& tweens = GetWorld().Tweens();
  tweens.Kill(fadeTween_);
  if (!image) {
    StartBobbing();
    co_return;
  }
  Engine::WeakPtr<Engine::Graphic> weakIcon = icon;
  fadeTween_ = tweens
                   .Float(0.0f, 1.0f, fadeTime,
                          [weakIcon](float a) {
                            if (Engine::Graphic* g = weakIcon.Get()) g->SetAlpha(a);
                          })
                   .SetTarget(Anchor().Flag())
                   .OnComplete([this] { StartBobbing(); })
                   .Handle();
}

void NudgeHelper::Prepare() {
  GetNode().SetActive(true);
  // The automatic hide counts from here, before the fade-in: with the defaults, 0.5 s of fade
  // leaves about 4.5 s of bobbing out of 5 s.
  timeAtShowing = Now();
  if (Engine::Graphic* image = icon.Get()) image->SetAlpha(0.0f);
  if (Engine::RectTransform* iconRect = iconRectTransform.Get()) oldPosition = iconRect->GetNode().LocalPosition();
  if (!attachToWorldspacePoint || _camera) return;
  switch (overrideWithGlobalCameraType) {
    case cameraType::MapCamera:
      if (mapCamera) _camera = Engine::MakeWeak(mapCamera());
      break;
    case cameraType::ARCamera:
      if (arCamera) _camera = Engine::MakeWeak(arCamera());
      break;
    case cameraType::None:
      for (Engine::Camera* c : GetWorld().FindComponents<Engine::Camera>())
        if (c->GetNode().CompareTag("MainCamera")) {
          _camera = Engine::MakeWeak(c);
          break;
        }
      break;
  }
}

void NudgeHelper::StartBobbing() {
  Engine::RectTransform* iconRect = iconRectTransform.Get();
  auto& tweens = GetWorld().Tweens();
  tweens.Kill(bobTween_);
  if (!iconRect) return;
  // From a start of 0 and with the default amount of 50, the value runs from 0 to -50 and back
  // without end. It is applied along the icon's own up direction, so a rotated icon bobs along its
  // tilt.
  const float from = iconRect->AnchoredPosition().y;
  Engine::WeakPtr<Engine::RectTransform> weakRect = iconRectTransform;
  bobTween_ = tweens
                  .Float(from, from - amountToMove, animationInTime,
                         [this, weakRect](float value) {
                           if (Engine::RectTransform* r = weakRect.Get()) {
                             const glm::vec3 up = r->GetNode().Up();
                             r->SetAnchoredPosition(glm::vec2(up.x, up.y) * value);
                           }
                           OnBobStep();
                         })
                  .SetEase(TweenEasing)
                  .SetLoops(-1, Engine::LoopType::Yoyo)
                  .SetTarget(Anchor().Flag())
                  .Handle();
}

void NudgeHelper::OnBobStep() {
  // The bob goes on during the fade-out; a second Hide from here would find `shown_` false and
  // switch the object off before the fade ends.
  if (!shown_) return;
  if (enableAutoDestroy && Now() - timeAtShowing > autoDestroyAfterTime) {
    Hide();
    return;
  }
  if (inheritVisibilityFromSceneObject && !AnyVisibilityTargetActive()) Hide();
}

void NudgeHelper::Update() {
  Engine::RectTransform* own = _rectTransform.Get();
  if (!own) return;
  glm::vec3 point{0.0f};
  Engine::Node* world = worldspaceTarget.Get();
  Engine::Camera* camera = _camera.Get();
  // A world target needs both its node and a camera; otherwise the screen-space target is used,
  // and with neither the hint stays where it is.
  if (attachToWorldspacePoint && world && camera) {
    point = camera->WorldToScreenPoint(targetPose_.Position(*world));
  } else if (Engine::RectTransform* target = screenSpaceTarget.Get()) {
    point = targetPose_.Position(target->GetNode());
  } else {
    return;
  }
  const glm::vec3 want(point.x + offset.x, point.y + offset.y, 0.0f);
  Engine::Node& node = own->GetNode();
  // The stamp is read after the nudge's own move, so a different one means that something else has
  // moved the node, such as a parent; the same `want` is then set again.
  if (placed_ && want == placedAt_ && node.WorldPoseStamp() == placedStamp_) return;
  node.SetPosition(want);
  placed_ = true;
  placedAt_ = want;
  placedStamp_ = node.WorldPoseStamp();
}

void NudgeHelper::CancelNudge() {
  hasBeenCanceled = true;
  // Cleared before Hide, which leaves an armed hint's object active. A cancel during the wait
  // switches the object off at once and does not itself raise OnHidden.
  armed_ = false;
  StopRoutine(showRoutine_);
  Hide();
}

void NudgeHelper::Hide() {
  auto& tweens = GetWorld().Tweens();
  Engine::Graphic* image = icon.Get();
  if (!image || !shown_) {
    // Nothing on screen: only the idle state follows.
    tweens.Kill(bobTween_);
    if (!shown_ && !armed_) GetNode().SetActive(false);
    return;
  }
  tweens.Kill(fadeTween_);
  Engine::WeakPtr<Engine::Graphic> weakIcon = icon;
  fadeTween_ = tweens
                   .Float(image->Alpha(), 0.0f, fadeTime,
                          [weakIcon](float a) {
                            if (Engine::Graphic* g = weakIcon.Get()) g->SetAlpha(a);
                          })
                   .SetTarget(Anchor().Flag())
                   .OnComplete([this] {
                     // The bob ends first, or its next step would overwrite the restored position.
                     GetWorld().Tweens().Kill(bobTween_);
                     shown_ = false;
                     if (Engine::RectTransform* r = iconRectTransform.Get()) r->GetNode().SetLocalPosition(oldPosition);
                     // A hint re-armed while it faded stays on.
                     if (!armed_) GetNode().SetActive(false);
                     OnHidden.Raise();
                   })
                   .Handle();
  shown_ = false;
}

void NudgeHelper::Restart() {
  // Without a screen-space target this passes null, and ShowRoutine falls back on the
  // `worldspaceTarget` it already has.
  ScheduleNudge(screenSpaceTarget ? &screenSpaceTarget.Get()->GetNode() : nullptr, screenSpaceTarget ? true : false,
                0.0f);
}

void NudgeHelper::SetVisibilityTarget(const std::vector<Engine::Node*>& targets) {
  bool any = false;
  for (Engine::Node* n : targets) any = any || n != nullptr;
  if (!any) return;
  visibilityTargets.clear();
  // Null entries beside a valid one are kept as empty pointers, which count as inactive.
  for (Engine::Node* n : targets) visibilityTargets.push_back(n ? n->Weak() : Engine::WeakPtr<Engine::Node>());
  inheritVisibilityFromSceneObject = true;
}

void NudgeHelper::SetVisibilityTarget(Engine::Node* target) { SetVisibilityTarget(std::vector<Engine::Node*>{target}); }

bool NudgeHelper::AnyVisibilityTargetActive() const {
  for (const auto& t : visibilityTargets)
    if (Engine::Node* n = t.Get(); n && n->ActiveSelf()) return true;
  return false;
}

}  // namespace Mirvel::UI
