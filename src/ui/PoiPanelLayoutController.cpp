/*
 * Moves a bottom sheet by changing its panel's anchored y, which serves as the sheet's height, and
 * keeps it between bounds worked out from the handle, navigation bar, list and canvas. Shows,
 * hides, programmed scrolls and snaps run as tweens, a released drag as a fling routine;
 * _isAnimating marks them all, and shows, hides and scrolls that arrive meanwhile wait in a queue.
 * Refreshes wait for the layout pass, measure again and then check the bounds. The panel's own
 * size follows OnPanelMoved, through a listener set up in Awake, not the height change itself.
 */
#include "ui/PoiPanelLayoutController.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/Canvas.h"
#include "engine/EventSystem.h"
#include "engine/LayoutRebuilder.h"
#include "engine/Screen.h"
#include "ui/IPoiPanelEnvironment.h"
#include "engine/World.h"
#include "frame/MobileDeviceInfo.h"
#include "frame/SceneNodeUtilities.h"
#include "platform/gestures/FingerTracker.h"
#include "ui/ClickHandler.h"
#include "ui/DetectDeviceOrientationChange.h"

namespace Mirvel::UI {

using Engine::RectTransform;

namespace {
float HeightOf(const RectTransform* rt) { return rt ? rt->Rect().height : 0.0f; }
glm::vec2 SizeOf(const RectTransform* rt) { return rt ? glm::vec2(rt->Rect().width, rt->Rect().height) : glm::vec2(0.0f); }
bool SameSize(glm::vec2 a, glm::vec2 b) {
  glm::vec2 d = a - b;
  return glm::dot(d, d) < 1e-10f;
}
}  // namespace

// ---- lifecycle ----

void PoiPanelLayoutController::Awake() {
  Engine::Node& node = GetNode();
  _canvasGroup = node.GetComponent<Engine::CanvasGroup>() ? node.GetComponent<Engine::CanvasGroup>()->Weak<Engine::CanvasGroup>()
                                                          : Engine::WeakPtr<Engine::CanvasGroup>();
  if (auto* p = panel.Get())
    if (auto* g = p->GetNode().GetComponent<Engine::LayoutGroup>()) _layoutGroup = g->Weak<Engine::LayoutGroup>();
  if (auto* nb = navBarContent.Get())
    if (auto* g = nb->GetNode().GetComponent<Engine::HorizontalOrVerticalLayoutGroup>()) {
      _navBarContentLayoutGroup = g->Weak<Engine::HorizontalOrVerticalLayoutGroup>();
      navContentPadding = g->Padding();
    }
  if (auto* sr = scrollRect.Get()) {
    sr->poiPanelLayoutController = Weak<PoiPanelLayoutController>();
    if (auto* rt = sr->GetNode().GetComponent<RectTransform>()) scrollVRectTransform = rt->Weak<RectTransform>();
    if (auto* f = sr->GetNode().GetComponentInChildren<Engine::ContentSizeFitter>(true))
      _scrollRectSizeFitter = f->Weak<Engine::ContentSizeFitter>();
  }
  // Show and a full Hide switch this same group, which AcceptsInput reads before a drag is obeyed.
  Helpers::SceneNodeUtilities::SetCanvasGroupVisibleInteractable(Group(), false, false);
  if (auto* handle = navBarHandle.Get()) {
    if (auto* img = handle->GetNode().GetComponent<Engine::Image>()) {
      // The arrow icon is an image too; only the handle's own one counts.
      if (!dragHandleIcon.Get() || static_cast<Engine::Image*>(dragHandleIcon.Get()) != img) {
        _navBarHandleImage = img->Weak<Engine::Image>();
        _isNavBarHandleImageNotNull = true;
      }
    }
    auto* click = handle->GetNode().AddComponent<ClickHandler>();
    auto self = Weak<PoiPanelLayoutController>();
    click->onClick = [self] {
      auto* c = self.Get();
      if (!c) return;
      // Checked at click time, so a subscriber that comes or goes later changes what the handle
      // does.
      if (!c->onDragHandleClickedEvent.Empty())
        c->onDragHandleClickedEvent.Raise();
      else
        c->Toggle();
    };
  }
  if (auto* f = _scrollRectSizeFitter.Get()) f->SetEnabled(true);
  // Show and hide calls queued before a tap-to-place would replay after it
  // and could close the sheet the placement just opened.
  if (IPoiPanelEnvironment* env = IPoiPanelEnvironment::Registered(GetWorld()))
    if (Engine::Event<>* placed = env->SceneContentPlaced()) {
      auto self = Weak<PoiPanelLayoutController>();
      Listen(*placed, [self] {
        if (auto* c = self.Get()) c->ClearAnimationQueue();
      });
    }
  // This keeps the panel's own size equal to its anchored height. A path that calls SetHeight
  // without raising OnPanelMoved leaves the panel at its former size.
  Listen(OnPanelMoved, [this] {
    UpdateHandleImage();
    if (auto* p = panel.Get()) p->SetSizeWithCurrentAnchors(1, SheetHeight());
  });
}

// The tokens are removed before subscribing so that a repeated enable does not leave two. On the
// first enable Start has not run yet and will start the size watch itself; starting it here as
// well would leave two watches running.
void PoiPanelLayoutController::OnEnable() {
  ApplyLayout();
  ClearAnimationQueue();
  auto& fingers = Platform::Gestures::FingerTracker::Of(GetWorld());
  fingerDownToken_.Remove();
  fingerUpToken_.Remove();
  fingerDownToken_ = fingers.OnFingerDown.Subscribe([this](const Platform::Gestures::Finger&) { OnFingerDown(); });
  fingerUpToken_ = fingers.OnFingerUp.Subscribe([this](const Platform::Gestures::Finger&) { OnFingerUp(); });
  // Routines stop with the component; the watch must outlive a disable.
  if (IsStarted()) StartRoutine(SizeWatch());
}

void PoiPanelLayoutController::OnDisable() {
  fingerIsDown = false;
  fingerDownToken_.Remove();
  fingerUpToken_.Remove();
  // The measuring routines stopped with the component; their callers still
  // hear that the refresh is over.
  std::vector<PendingRefresh> pending = std::move(pendingRefreshes_);
  pendingRefreshes_.clear();
  for (const PendingRefresh& p : pending) RunOnce(p);
  // The fling routine stopped with the component; its flag must not stay up.
  if (fling_.IsSet()) {
    fling_ = {};
    // A tween still under way keeps the flag up, because its own end handler lowers it and turns
    // to the queue.
    _isAnimating = GetWorld().Tweens().IsActive(tween_);
  }
}

void PoiPanelLayoutController::Start() {
  ApplyLayout();
  auto self = Weak<PoiPanelLayoutController>();
  Listen(DetectDeviceOrientationChange::Instance()->OnDimensionsChanged, [self] {
    auto* c = self.Get();
    if (!c) return;
    c->Own(c->GetWorld().GetScheduler().After(
        0.25,
        [self] {
          if (auto* cc = self.Get()) cc->ApplyLayout();
        },
        c->Anchor().Flag()));
  });
  StartRoutine(SizeWatch());
}

// ---- geometry ----

float PoiPanelLayoutController::HandleHeight() const { return std::fabs(HeightOf(navBarHandle.Get())); }

float PoiPanelLayoutController::NavigationBarHeight() const { return HeightOf(navBarContent.Get()); }

float PoiPanelLayoutController::CanvasHeight() const { return HeightOf(canvas.Get()); }

float PoiPanelLayoutController::CanvasWidth() const { return canvas.Get() ? canvas.Get()->Rect().width : 0.0f; }

// The result is never zero, because OnPanelDrag divides by it; a missing canvas or a scale of zero
// counts as 1.
float PoiPanelLayoutController::CanvasScaleY() const {
  auto* c = canvas.Get();
  if (!c) return 1.0f;
  if (auto* cv = c->GetNode().GetComponent<Engine::Canvas>())
    return cv->ScaleFactor() > 0.0f ? cv->ScaleFactor() : 1.0f;
  float s = c->GetNode().LocalScale().y;
  return s != 0.0f ? s : 1.0f;
}

std::vector<RectTransform*> PoiPanelLayoutController::NavBarRows() const {
  std::vector<RectTransform*> rows;
  auto* nb = navBarContent.Get();
  if (!nb) return rows;
  Engine::Node& n = nb->GetNode();
  for (std::size_t i = 0; i < n.ChildCount(); ++i) {
    Engine::Node* child = n.Child(i);
    if (!child->ActiveSelf()) continue;
    if (auto* rt = child->GetComponent<RectTransform>()) rows.push_back(rt);
  }
  return rows;
}

float PoiPanelLayoutController::SheetHeight() const {
  auto* p = panel.Get();
  return p ? p->AnchoredPosition().y : 0.0f;
}

// With at least one active navigation row the closed sheet also shows the configured offset: a
// handle of 40 and an offset of 30 give 70. An empty bar leaves only the handle's 40.
float PoiPanelLayoutController::GetLowerBound() const {
  float l = HandleHeight();
  if (!NavBarRows().empty()) l += _currentLayout.lowerBoundOffset;
  return l;
}

// Content that fits sets the bound itself; longer content is cut at the allowed share of the
// canvas. With a canvas of 2000, a share of 0.8 and zero offsets, bars of 240 and a list of 900
// give 1140, while a list of 3000 gives 1600. The forced rebuild makes the list's height current
// even when its rows have just changed, and the final max keeps the range valid for std::clamp.
float PoiPanelLayoutController::GetUpperBound() const {
  RectTransform* content = nullptr;
  if (auto* sr = scrollRect.Get()) content = sr->content.Get();
  if (content) Engine::LayoutRebuilder::ForceRebuildLayoutImmediate(*content);
  float c = std::fabs(HeightOf(content)) + HandleHeight() + NavigationBarHeight();
  float a = CanvasHeight() * _currentLayout.scrollableScreenArea;
  float u = c < a ? c + upperBoundOffset : a + _currentLayout.upperBoundOffset;
  return std::max(u, GetLowerBound());
}

bool PoiPanelLayoutController::AcceptsInput() const {
  auto* g = Group();
  return g && g->Interactable() && g->BlocksRaycasts();
}

void PoiPanelLayoutController::SetHeight(float h) {
  auto* p = panel.Get();
  if (!p) return;
  p->SetAnchoredPosition({p->AnchoredPosition().x, h});
}

void PoiPanelLayoutController::SetViewportHeight(float height) {
  if (auto* v = scrollVRectTransform.Get()) v->SetSizeWithCurrentAnchors(1, height);
}

void PoiPanelLayoutController::UpdateHandleImage() {
  handlePixelsPerUnit_ = SheetHeight() > CanvasHeight() ? 100.0f : 1.0f;
}

// The sign of the icon's vertical scale is state as well as looks: IconShowsOpen reads it back,
// and Toggle decides by it.
void PoiPanelLayoutController::SetIconOpen(bool open) {
  if (auto* icon = dragHandleIcon.Get()) icon->GetNode().SetLocalScale({1.0f, open ? -1.0f : 1.0f, 1.0f});
}

bool PoiPanelLayoutController::IconShowsOpen() const {
  if (auto* icon = dragHandleIcon.Get()) return icon->GetNode().LocalScale().y < 0.0f;
  return !isClosed;
}

// Inside the bounds the sheet moves by the full delta. Past a bound just the direction counts and
// dragFactor doubles at each step, so starting from a factor of 1 the steps are 0.5, 0.25 and
// 0.125, which stay below one unit in sum. OnPanelReleaseDrag sets the factor back. A delta of
// zero moves nothing but still updates the viewport and raises the event.
void PoiPanelLayoutController::SetPositionRelative(float delta) {
  float h = SheetHeight();
  float step = delta;
  if ((delta > 0 && h > GetUpperBound()) || (delta < 0 && h < GetLowerBound())) {
    dragFactor *= 2.0f;
    step = (delta > 0 ? 1.0f : -1.0f) / dragFactor;
  }
  float next = h + step;
  SetViewportHeight(next - (HandleHeight() + NavigationBarHeight()));
  SetHeight(next);
  UpdateHandleImage();
  OnPanelMoved.Raise();
}

void PoiPanelLayoutController::SetPositionAbsolute(float position) {
  SetHeight(std::clamp(position, GetLowerBound(), std::max(GetLowerBound(), GetUpperBound())));
  EnsureWithinBounds();
  UpdateHandleImage();
  OnPanelMoved.Raise();
}

// A sheet moving by more than 0.05 units per step switches the list off so that the two do not
// scroll at once; slowing below that, as the final zero after a fling does, switches it on again.
void PoiPanelLayoutController::SetVelocity(float v) {
  _velocity = std::clamp(v, -maxScrollVelocity, maxScrollVelocity);
  auto* sr = scrollRect.Get();
  if (!sr) return;
  if (std::fabs(_velocity) <= 0.05f) {
    sr->SetEnabled(true);
  } else if (sr->Velocity().y == 0.0f && !sr->IsDragging()) {
    // A list in mid-drag keeps running: disabled, it would stop passing the
    // rest of this drag (and its end) to the sheet.
    sr->SetEnabled(false);
  }
}

void PoiPanelLayoutController::SetIsAnimating(bool animating) {
  _isAnimating = animating;
  auto* sr = scrollRect.Get();
  if (animating) {
    if (sr) sr->SetEnabled(false);
    return;
  }
  if (sr) sr->SetEnabled(true);
  StartIdleCheck();
}

void PoiPanelLayoutController::StartIdleCheck() {
  GetWorld().GetScheduler().Abort(idleCheck_);
  auto self = Weak<PoiPanelLayoutController>();
  idleCheck_ = GetWorld().GetScheduler().Every(
      3.0,
      [self] {
        auto* c = self.Get();
        if (!c) return;
        if (c->_isAnimating || c->fingerIsDown || std::fabs(c->_velocity) >= 0.025f) return;
        if (auto* col = c->ScrollCollider.Get()) col->SetActive(false);
        c->GetWorld().GetScheduler().Abort(c->idleCheck_);
      },
      3.0, Anchor().Flag());
  Own(idleCheck_);
}

bool PoiPanelLayoutController::IsScrollingInside() const {
  auto* sr = scrollRect.Get();
  return sr && sr->Velocity().y != 0.0f;
}

// ---- queue ----

bool PoiPanelLayoutController::QueueIfAnimating(std::function<void()> call, std::function<void()> onComplete) {
  // True means the call is stored and the caller must return at once. The completion is stored
  // beside it so that ClearAnimationQueue can answer the caller even though it drops the call.
  if (!_isAnimating) return false;
  _animateCallQueue.push_back({std::move(call), std::move(onComplete)});
  return true;
}

void PoiPanelLayoutController::RunNextQueued() {
  if (_animateCallQueue.empty() || _isAnimating) return;
  // Taken off the queue before it runs, since the call can start an animation and so raise
  // _isAnimating; the calls behind it then wait for that animation's end.
  auto call = std::move(_animateCallQueue.front().run);
  _animateCallQueue.pop_front();
  call();
}

void PoiPanelLayoutController::ClearAnimationQueue() {
  // The dropped calls' callers still get their answer (next frame, so none
  // runs inside the enable or placement that emptied the queue).
  for (QueuedCall& call : _animateCallQueue)
    if (call.onComplete) (void)GetWorld().GetScheduler().NextFrame(std::move(call.onComplete));
  _animateCallQueue.clear();
}

// ---- animations ----

void PoiPanelLayoutController::Show(bool navBarContentOnly, bool navBarUpperPartOnly, float offset,
                                    std::function<void()> onComplete) {
  if (QueueIfAnimating(
          [this, navBarContentOnly, navBarUpperPartOnly, offset, onComplete] {
            Show(navBarContentOnly, navBarUpperPartOnly, offset, onComplete);
          },
          onComplete))
    return;
  if (!panel.Get() || !IsActiveAndEnabled()) {
    // Nothing can move, but the caller's continuation must not be lost.
    if (onComplete) onComplete();
    return;
  }
  float l = GetLowerBound();
  // The list's viewport is resized along with the sheet: it gets the height left after the handle
  // and this rectangle, which is the whole bar or just its first row.
  Engine::WeakPtr<RectTransform> chosen = navBarContent;
  float target;
  // The upper part wins when both flags are set. With a handle of 40, an offset of 30 and thus a
  // lower bound of 70, rows of 60 and 40 with spacing 10 give 110 + 70 + 30 = 210; a bar of 200
  // gives 70 + 200 - 30 = 240, exactly handle plus bar.
  if (navBarUpperPartOnly) {
    auto rows = NavBarRows();
    float a;
    if (rows.empty()) {
      a = NavigationBarHeight();
    } else {
      a = HeightOf(rows[0]);
      chosen = rows[0]->Weak<RectTransform>();
      if (rows.size() >= 2) {
        a += HeightOf(rows[1]);
        if (auto* g = _navBarContentLayoutGroup.Get()) a += g->Spacing();
      }
    }
    target = a + l + lowerBoundOffset;
  } else if (navBarContentOnly) {
    target = l + NavigationBarHeight() - lowerBoundOffset;
  } else {
    target = GetUpperBound();
  }
  target += offset;

  _isAnimating = true;
  isClosed = false;
  SetIconOpen(true);
  Helpers::SceneNodeUtilities::SetCanvasGroupVisibleInteractable(Group(), true, false);

  // Completion and kill share one handler, and the shared flag lets only the first of them
  // through. _isAnimating is lowered before onComplete, so the callback can start an animation
  // directly; RunNextQueued then finds the flag up again and leaves the queue to that animation.
  auto done = std::make_shared<bool>(false);
  auto finish = [this, done, onComplete] {
    if (*done) return;
    *done = true;
    _isAnimating = false;
    if (onComplete) onComplete();
    if (!_animateCallQueue.empty()) {
      RunNextQueued();
      StartRefresh();
      OnPanelMoved.Raise();
    }
  };
  tween_ = GetWorld()
               .Tweens()
               .Float(SheetHeight(), target, kShowSeconds, [this](float h) { SetHeight(h); })
               .SetEase(Engine::Ease::OutQuint)
               .SetTarget(Anchor().Flag())
               .OnUpdate([this, chosen] {
                 auto* handle = navBarHandle.Get();
                 auto* rect = chosen.Get();
                 if (!handle || !rect || !scrollVRectTransform.Get()) return;
                 SetViewportHeight(SheetHeight() - (HandleHeight() + std::fabs(HeightOf(rect))));
                 OnPanelMoved.Raise();
               })
               .OnComplete(finish)
               .OnKill(finish)
               .Handle();
}

void PoiPanelLayoutController::Hide(bool fully, std::function<void()> onComplete) {
  if (QueueIfAnimating([this, fully, onComplete] { Hide(fully, onComplete); }, onComplete)) return;
  if (!panel.Get() || !IsActiveAndEnabled()) {
    if (onComplete) onComplete();
    return;
  }
  float bars = HandleHeight() + NavigationBarHeight();
  // A plain hide stops at the lower bound and leaves the handle in view. With a lower bound of 70
  // and bars of 240 the full hide goes to -170.
  float target = fully ? GetLowerBound() - bars : GetLowerBound();
  _isAnimating = true;

  auto done = std::make_shared<bool>(false);
  auto toTop = [this] {
    if (auto* sr = scrollRect.Get()) sr->SetVerticalNormalizedPosition(1.0f);
  };
  auto completed = [this, done, fully, onComplete, toTop] {
    if (*done) return;
    *done = true;
    if (fully) Helpers::SceneNodeUtilities::SetCanvasGroupVisibleInteractable(Group(), false, false);
    isClosed = true;
    SetIconOpen(false);
    _isAnimating = false;
    if (onComplete) onComplete();
    toTop();
    RunNextQueued();
  };
  // A killed hide has not reached its target, so isClosed, the icon and the group's visibility
  // stay as they were; the caller, the list reset and the queue are served all the same.
  auto killed = [this, done, onComplete, toTop] {
    if (*done) return;
    *done = true;
    _isAnimating = false;
    if (onComplete) onComplete();
    toTop();
    RunNextQueued();
  };
  tween_ = GetWorld()
               .Tweens()
               .Float(SheetHeight(), target, kHideSeconds, [this](float h) { SetHeight(h); })
               .SetEase(Engine::Ease::InOutQuint)
               .SetTarget(Anchor().Flag())
               .OnUpdate([this] {
                 OnPanelMoved.Raise();
                 SetViewportHeight(SheetHeight() - (HandleHeight() + NavigationBarHeight()));
               })
               .OnComplete(completed)
               .OnKill(killed)
               .Handle();
  auto self = Weak<PoiPanelLayoutController>();
  Own(GetWorld().GetScheduler().After(
      1.0,
      [self] {
        if (auto* c = self.Get()) c->OnPanelMoved.Raise();
      },
      Anchor().Flag()));
}

void PoiPanelLayoutController::Toggle() {
  auto self = Weak<PoiPanelLayoutController>();
  // Show flips the icon as it begins, so a tap during the opening already asks for a hide, which
  // waits in the queue until the opening ends.
  if (!IconShowsOpen()) {
    Show(false, false, 0.0f, [self] {
      if (auto* c = self.Get()) c->SetIconOpen(true);
    });
  } else {
    Hide(false, [self] {
      if (auto* c = self.Get()) c->SetIconOpen(false);
    });
  }
}

void PoiPanelLayoutController::ScrollToPosition(float position, float time, std::function<void()> onComplete) {
  if (QueueIfAnimating([this, position, time, onComplete] { ScrollToPosition(position, time, onComplete); },
                       onComplete))
    return;
  if (!panel.Get() || !IsActiveAndEnabled()) {
    if (onComplete) onComplete();
    return;
  }
  _isAnimating = true;
  auto done = std::make_shared<bool>(false);
  auto completed = [this, done, onComplete] {
    if (*done) return;
    *done = true;
    _isAnimating = false;
    if (onComplete) onComplete();
    OnPanelMoved.Raise();
    // Only a clearly raised sheet is marked open; at or under the margin isClosed keeps its former
    // value instead of turning true.
    if (SheetHeight() > GetLowerBound() + kOpenMargin) {
      isClosed = false;
      SetIconOpen(true);
    }
    RunNextQueued();
  };
  // Killed early: same release as a show or hide, so the queue never stalls.
  auto killed = [this, done, onComplete] {
    if (*done) return;
    *done = true;
    _isAnimating = false;
    if (onComplete) onComplete();
    RunNextQueued();
  };
  tween_ = GetWorld()
               .Tweens()
               .Float(SheetHeight(), position, time, [this](float h) { SetHeight(h); })
               .SetEase(Engine::Ease::OutQuint)
               .SetTarget(Anchor().Flag())
               .OnUpdate([this] {
                 SetViewportHeight(SheetHeight() - (HandleHeight() + NavigationBarHeight()));
                 OnPanelMoved.Raise();
               })
               .OnComplete(completed)
               .OnKill(killed)
               .Handle();
}

void PoiPanelLayoutController::EnsureWithinBounds() {
  if (!AcceptsInput()) return;
  // A running show, hide or position animation owns the height; a snap now
  // would fight it (it ends within the bounds or on purpose below them).
  if (GetWorld().Tweens().IsActive(tween_)) return;
  if (auto* f = _scrollRectSizeFitter.Get()) f->SetEnabled(true);
  float h = SheetHeight();
  float l = GetLowerBound();
  float clamped = std::clamp(h, l, std::max(l, GetUpperBound()));
  // A tenth of a unit counts as within bounds, so rounding does not start a tween, and with it the
  // queueing of other calls, after a refresh.
  if (std::fabs(clamped - h) <= 0.1f) return;
  _isAnimating = true;
  auto done = std::make_shared<bool>(false);
  // The state follows the end that was snapped to: with bounds of 70 and 1140 a sheet at 60 goes
  // to 70 and counts as closed, one at 1200 goes to 1140 and counts as open.
  auto completed = [this, done, clamped, l] {
    if (*done) return;
    *done = true;
    isClosed = clamped <= l;
    SetIconOpen(!isClosed);
    _isAnimating = false;
    UpdateHandleImage();
    OnPanelMoved.Raise();
    RunNextQueued();
  };
  auto killed = [this, done] {
    if (*done) return;
    *done = true;
    _isAnimating = false;
    RunNextQueued();
  };
  tween_ = GetWorld()
               .Tweens()
               .Float(h, clamped, kClampSeconds, [this](float v) { SetHeight(v); })
               .SetTarget(Anchor().Flag())
               .OnUpdate([this] {
                 SetViewportHeight(SheetHeight() - (HandleHeight() + NavigationBarHeight()));
                 UpdateHandleImage();
                 OnPanelMoved.Raise();
               })
               .OnComplete(completed)
               .OnKill(killed)
               .Handle();
}

// Velocity is a distance per frame, and each frame takes drag * 100 * frame time off it. With a
// drag of 1 and frames of 0.02 s, a velocity of 10 moves the sheet 8, 6, 4 and 2 units and then
// stops, 20 in all. Reaching a bound also ends the loop, possibly after one step beyond it, which
// the snap at the end takes back.
Engine::Routine PoiPanelLayoutController::FlingRoutine() {
  _isAnimating = true;
  if (_velocity > 0.0f) {
    while (_velocity > 0.1f && SheetHeight() < GetUpperBound()) {
      SetVelocity(_velocity + static_cast<float>(GetWorld().GetClock().DeltaTime()) * drag * -100.0f);
      SetPositionRelative(_velocity);
      co_await Engine::Wait::NextFrame();
    }
  } else {
    while (_velocity < -0.1f && SheetHeight() > GetLowerBound()) {
      SetVelocity(_velocity + static_cast<float>(GetWorld().GetClock().DeltaTime()) * drag * 100.0f);
      SetPositionRelative(_velocity);
      co_await Engine::Wait::NextFrame();
    }
  }
  fling_ = {};
  SetVelocity(0.0f);
  SetPositionRelative(0.0f);
  // Lowered before the snap, which raises it again if it starts a tween; lowering it afterwards
  // would let queued calls run into that tween.
  _isAnimating = false;
  EnsureWithinBounds();
  // Calls made during the fling run now, unless the snap back took over.
  RunNextQueued();
}

// ---- input ----

void PoiPanelLayoutController::OnPanelDragFromScrollRect(Engine::PointerEventData& eventData) {
  if (!AcceptsInput()) return;
  auto* sr = scrollRect.Get();
  // Each drag step decides anew which of the two moves. Pulling down scrolls a list that is not at
  // its top, and pushing up scrolls it once the sheet is fully raised; other steps go to the sheet
  // and lock the list's vertical scrolling, so that both do not follow one finger.
  if (sr && sr->VerticalNormalizedPosition() < 0.99f && eventData.delta.y < 0) {
    sr->vertical = true;
    return;
  }
  if (eventData.delta.y > 0 && SheetHeight() >= GetUpperBound()) {
    if (sr) sr->vertical = true;
    return;
  }
  if (sr) sr->vertical = false;
  OnPanelDrag(eventData);
}

void PoiPanelLayoutController::OnPanelDrag(Engine::PointerEventData& eventData) {
  if (!AcceptsInput()) return;
  if (std::fabs(eventData.delta.x) > std::fabs(eventData.delta.y)) return;
  if (_isAnimating) return;
  // The event's delta is in screen pixels, heights are in canvas units: 30 pixels at a scale of 3
  // move the sheet by 10. The same step becomes the velocity, so a fling sets out from the speed
  // of the last step.
  float d = eventData.delta.y / CanvasScaleY();
  SetPositionRelative(d);
  SetVelocity(d);
  if (std::fabs(_velocity) >= 5.0f)
    if (auto* col = ScrollCollider.Get()) col->SetActive(true);
  OnPanelDragged.Raise();
}

void PoiPanelLayoutController::OnPanelReleaseDrag(Engine::PointerEventData&) {
  if (!AcceptsInput()) return;
  auto self = Weak<PoiPanelLayoutController>();
  Own(GetWorld().GetScheduler().After(
      0.25,
      [self] {
        auto* c = self.Get();
        if (!c || c->_velocity != 0.0f) return;
        if (auto* col = c->ScrollCollider.Get()) col->SetActive(false);
        Engine::EventSystem::Of(c->GetWorld()).SetSelected(&c->GetNode());
      },
      Anchor().Flag()));
  if (_isAnimating) return;
  dragFactor = kInitialDragFactor;
  // A sheet let go at or near its lower bound is closed whatever its speed; above that margin it
  // counts as open at once and the fling carries it on.
  if (SheetHeight() > GetLowerBound() + kOpenMargin) {
    isClosed = false;
    SetIconOpen(true);
  } else {
    // The hide owns the motion to L; a fling beside it would end first and
    // drop the animating flag while the hide still runs.
    SetVelocity(0.0f);
    Hide(false);
    return;
  }
  fling_ = StartRoutine(FlingRoutine());
}

void PoiPanelLayoutController::OnFingerDown() {
  if (AcceptsInput()) fingerIsDown = true;
}

void PoiPanelLayoutController::OnFingerUp() { fingerIsDown = false; }

// ---- layout ----

void PoiPanelLayoutController::ApplyLayout() {
  if (!GetNode().ActiveInHierarchy()) return;
  if (General::MobileDeviceInfo::GetDeviceType() == General::MobileDeviceInfo::MobileDeviceType::Tablet)
    SetLayout(_tabletLayout);
  else
    SetLayout(_phoneLayout);
  StartRefresh();
}

void PoiPanelLayoutController::SetLayout(const DeviceLayout& layout) { SetLayout(layout._portrait, layout._landscape); }

void PoiPanelLayoutController::SetLayout(const LayoutPreference& portrait, const LayoutPreference& landscape) {
  // The arguments are copied before the bar's top padding is added, so setting the same layout
  // again does not pile it up: an offset of 20 with a padding of 16 gives 36 each time.
  _portrait = portrait;
  _landscape = landscape;
  int top = navContentPadding.top;
  if (auto* g = _navBarContentLayoutGroup.Get()) top = g->Padding().top;
  _portrait.upperBoundOffset += static_cast<float>(top);
  _landscape.upperBoundOffset += static_cast<float>(top);
  StartRefresh();
}

void PoiPanelLayoutController::RefreshLayouting(bool force) {
  const Engine::Screen& screen = Engine::Screen::Of(GetWorld());
  // A square screen counts as portrait. Refreshes pass force, because rows and canvas can change
  // size while the preference stays the same.
  const LayoutPreference& pref = screen.Width() > screen.Height() ? _landscape : _portrait;
  if (pref == _currentLayout && !force) return;
  lowerBoundOffset = pref.lowerBoundOffset;
  upperBoundOffset = pref.upperBoundOffset;
  scrollableScreenArea = pref.scrollableScreenArea;

  if (auto* p = panel.Get()) {
    glm::vec2 pivot = p->Pivot();
    glm::vec2 amin = p->AnchorMin();
    glm::vec2 amax = p->AnchorMax();
    float x = 0.5f;
    if (pref.align == LayoutPreference::alignment::left) x = 1.0f;
    if (pref.align == LayoutPreference::alignment::right) x = 0.0f;
    pivot.x = x;
    amin.x = x;
    amax.x = x;
    if (pref.align == LayoutPreference::alignment::center) pivot = {0.5f, 1.0f};
    p->SetAnchorMin(amin);
    p->SetAnchorMax(amax);
    p->SetPivot(pivot);
    p->SetAnchoredPosition({0.0f, p->AnchoredPosition().y});

    if (auto* g = _layoutGroup.Get()) {
      Engine::RectOffset pad = g->Padding();
      pad.left = pref.paddingLeft;
      pad.right = pref.paddingRight;
      g->SetPadding(pad);
    }

    float canvasWidth = CanvasWidth();
    // With stretching, a canvas of 1200 and a limit of 800.5 give 800, and a limit of 0 means
    // none, giving 1200. Without stretching, a canvas wider than the limit lets the panel keep its
    // present width up to that limit.
    float width;
    if (pref.stretchToWidth) {
      width = (pref.maxWidth > 0 && canvasWidth > pref.maxWidth) ? std::trunc(pref.maxWidth) : canvasWidth;
    } else if (canvasWidth > pref.maxWidth) {
      width = std::clamp(p->Rect().width, 0.0f, pref.maxWidth);
    } else {
      width = canvasWidth;
    }
    p->SetSizeWithCurrentAnchors(0, width);
  }

  if (auto* nb = navBarContent.Get()) {
    float spacing = 0.0f;
    Engine::RectOffset pad;
    if (auto* g = _navBarContentLayoutGroup.Get()) {
      spacing = g->Spacing();
      pad = g->Padding();
    }
    float height = 0.0f;
    // Spacing is added once per row, the last included: rows of 60 and 40 with spacing 10 and
    // padding of 8 above and below come to 70 + 50 + 16 = 136.
    for (RectTransform* row : NavBarRows()) height += HeightOf(row) + spacing;
    height += static_cast<float>(pad.top + pad.bottom);
    nb->SetSizeWithCurrentAnchors(1, height);
  }
  // GetLowerBound and GetUpperBound read _currentLayout, so from here on they use the new offsets;
  // a bounds check for the new layout must come after this.
  _currentLayout = pref;
  SetViewportHeight(SheetHeight() - (NavigationBarHeight() + HandleHeight()));
}

void PoiPanelLayoutController::Refresh(std::function<void()> onComplete) { StartRefresh(std::move(onComplete)); }

void PoiPanelLayoutController::StartRefresh(std::function<void()> onComplete) {
  if (!IsActiveAndEnabled()) {
    if (onComplete) onComplete();
    return;
  }
  // The routine and pendingRefreshes_ share this one completion, so either the finished
  // measurement or OnDisable runs it.
  auto pending = std::make_shared<std::function<void()>>(std::move(onComplete));
  pendingRefreshes_.push_back(pending);
  StartRoutine(RefreshAndUpdateLayouting(pending));
}

void PoiPanelLayoutController::RunOnce(const PendingRefresh& pending) {
  if (!pending || !*pending) return;
  // Moved out and emptied before the call, so a second RunOnce on the same completion, even from
  // inside it, does nothing.
  std::function<void()> done = std::move(*pending);
  *pending = nullptr;
  done();
}

Engine::Routine PoiPanelLayoutController::RefreshAndUpdateLayouting(PendingRefresh onComplete) {
  co_await Helpers::SceneNodeUtilities::WaitForLayoutComplete(GetWorld());
  std::erase(pendingRefreshes_, onComplete);
  RefreshLayouting(true);
  EnsureWithinBounds();
  // The caller hears back once the new bounds hold, though the snap may still be moving; a Show
  // made from here then waits in the queue.
  RunOnce(onComplete);
  OnPoiContentRefreshed.Raise();
  UpdateHandleImage();
  OnPanelMoved.Raise();
}

// Polls the sizes of the bar and the list about four times a second and refreshes when either
// changed. The sizes are remembered only if the refresh leaves them as they were before it; if
// rows grew meanwhile, or the refresh itself resized the bar, nothing is stored and the next round
// measures again.
Engine::Routine PoiPanelLayoutController::SizeWatch() {
  for (;;) {
    RectTransform* content = scrollRect.Get() ? scrollRect.Get()->content.Get() : nullptr;
    glm::vec2 nav = SizeOf(navBarContent.Get());
    glm::vec2 cont = SizeOf(content);
    if (SameSize(nav, _lastNavigationBarSize) && SameSize(cont, _lastContentContainerSize)) {
      co_await Engine::Wait::Seconds(0.25);
      continue;
    }
    if (auto* f = _scrollRectSizeFitter.Get()) f->SetEnabled(true);
    auto done = std::make_shared<bool>(false);
    StartRefresh([this, nav, cont, done] {
      RectTransform* c = scrollRect.Get() ? scrollRect.Get()->content.Get() : nullptr;
      glm::vec2 navNow = SizeOf(navBarContent.Get());
      glm::vec2 contNow = SizeOf(c);
      if (SameSize(navNow, nav) && SameSize(contNow, cont)) {
        _lastNavigationBarSize = navNow;
        _lastContentContainerSize = contNow;
      }
      *done = true;
    });
    while (!*done) co_await Engine::Wait::Seconds(0.125);
    co_await Engine::Wait::Seconds(0.25);
  }
}

}  // namespace Mirvel::UI
