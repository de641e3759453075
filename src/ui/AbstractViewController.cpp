/*
 * Drives one screen's visibility, for canvas and document views alike, along a shared path. Awake
 * caches weak references to the parts to animate and leaves them invisible; Show checks the
 * request, announces it and hands a completion to StartAnimation. Whichever animation runs, it
 * ends in CompleteShow or CompleteHide, which set the final state, run the caller's callback and
 * raise the closing events. Listeners and callbacks may destroy the view, so a weak self pointer
 * is tested after them before members are used again.
 */
#include "ui/AbstractViewController.h"

#include <cmath>
#include <limits>
#include <utility>

#include "engine/CanvasGroup.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/Screen.h"
#include "engine/ScrollRect.h"
#include "engine/ScrollView.h"
#include "engine/TypeName.h"
#include "engine/UIDocument.h"
#include "engine/VisualElement.h"
#include "engine/World.h"
#include "frame/IAnalytics.h"
#include "ui/UIManager.h"

namespace Mirvel::UI {

using Engine::CanvasGroup;
using Engine::Node;
using Engine::VisualElement;

namespace {

// The analytics service's standard screen-view event; the value is the screen class.
constexpr const char* kScreenViewEvent = "screen_view";

// Searches depth first and tests the element before its children, so an outer scroll view wins
// over one nested inside it, and an earlier branch wins over a later one. Returns null when the
// tree holds none.
Engine::ScrollView* FindScrollView(VisualElement& element) {
  if (auto* found = dynamic_cast<Engine::ScrollView*>(&element)) return found;
  for (std::size_t i = 0; i < element.ChildCount(); ++i)
    if (auto* found = FindScrollView(*element.Child(i))) return found;
  return nullptr;
}

// The tolerance is eight float epsilons, about 0.00000095, so a tiny leftover velocity still
// counts as rest.
bool ApproximatelyZero(float value) { return std::abs(value) < std::numeric_limits<float>::epsilon() * 8.0f; }

}  // namespace

AbstractViewController::AbstractViewController(const AbstractViewController& other)
    : Component(other),
      animationMethod(other.animationMethod),
      disableViewNameLogging(other.disableViewNameLogging) {}

AbstractViewController::~AbstractViewController() = default;

const std::string& AbstractViewController::ScreenName() const { return GetNode().Name(); }

void AbstractViewController::Awake() {
  Node& node = GetNode();
  if (auto* document = node.GetComponent<Engine::UIDocument>()) {
    if (!document->Enabled()) document->SetEnabled(true);
    _uiDocument = document->Weak<Engine::UIDocument>();
    _isUIDocument = true;
    VisualElement& root = document->Root();
    _uiDocumentRoot = root.Weak();
    Engine::ScrollView* scrollView = FindScrollView(root);
    if (scrollView) {
      _scrollView = scrollView->Weak();
      _viewHasScroller = true;
    }
    // Opacity 0 is also where the first fade in starts, since Fade reads the current value; Show
    // restores the visibility before that fade begins.
    root.style.visibility = Engine::Visibility::Hidden;
    root.style.opacity = 0.0f;
    if (scrollView)
      Listen(scrollView->VerticalScroller().valueChanged, [this](float) { OnScrollValueChanged(); });
    return;
  }
  if (!_view) _view = node.Weak();
  if (auto* rect = node.GetComponent<Engine::RectTransform>()) _viewRect = rect->Weak<Engine::RectTransform>();
  for (Node* child : node.Children())
    if (auto* found = child->GetComponentInChildren<Engine::ScrollRect>(true)) {
      scrollRect = found->Weak<Engine::ScrollRect>();
      _viewHasScroller = true;
      break;
    }
  CanvasGroup* group = node.GetComponent<CanvasGroup>();
  if (!group) group = node.AddComponent<CanvasGroup>();
  _viewCanvasGroup = group->Weak<CanvasGroup>();
  SetCanvasVisible(false);
}

void AbstractViewController::OnDestroy() {
  // A view that goes mid-animation never completes; give its count back so
  // the manager does not report an animation for ever.
  if (countedAnimations_ > 0) CountAnimation(-countedAnimations_);
  GetWorld().Tweens().Kill(tween_);
}

void AbstractViewController::OnDisable() {
  // Disabling stops the scroll watch; it must not leave the view "scrolling".
  _scrollWatchRoutine = {};
  // ScrollWatch clears this flag only at its own end, which a routine stopped midway does not
  // reach.
  _scrollViewScrolling = false;
}

Engine::ScrollView* AbstractViewController::ScrollViewElement() const {
  return dynamic_cast<Engine::ScrollView*>(_scrollView.Get());
}

void AbstractViewController::Show(bool show, std::function<void()> onShowComplete) {
  if (show == isVisible) {
    if (onShowComplete) onShowComplete();
    return;
  }
  UIManager* manager = UIManager::Of(GetWorld());
  if (!manager) return;
  // Activation and the event listeners below run other code that can destroy this view, so those
  // steps are followed by a test of this pointer.
  auto self = Weak<AbstractViewController>();
  // A view that never woke learns its kind first (waking makes it invisible).
  if (show && !IsAwake() && !GetNode().ActiveSelf()) {
    GetNode().SetActive(true);
    if (!self) return;
  }
  // A finished hide leaves display at None and visibility at Hidden, and a running fade changes
  // only the opacity, so both are restored here; otherwise the fade in would not be seen.
  if (show && _isUIDocument)
    if (VisualElement* root = _uiDocumentRoot.Get()) {
      root->style.display = Engine::DisplayStyle::Flex;
      root->style.visibility = Engine::Visibility::Visible;
    }
  if (show ? _isShowing : _isHiding) return;
  if (!_isUIDocument && !_view) _view = GetNode().Weak();
  if (show && !GetNode().ActiveSelf()) {
    GetNode().SetActive(true);
    if (!self) return;
  }
  // The flags are set as a pair, so starting one direction clears the other. The +1 below is
  // matched by the -1 in CompleteShow or CompleteHide.
  _isShowing = show;
  _isHiding = !show;
  CountAnimation(+1);
  if (show) {
    manager->AddOpenView(*this);
    OnViewWillBecomeVisible.Raise();
  } else {
    OnViewWillBecomeInvisible.Raise();
  }
  if (!self) return;
  if (show)
    if (Node* view = _view.Get()) view->SetActive(true);
  if (!self) return;
  StartAnimation(show, [self, show, callback = std::move(onShowComplete)]() mutable {
    AbstractViewController* view = self.Get();
    if (!view) return;
    if (show)
      view->CompleteShow(std::move(callback));
    else
      view->CompleteHide(std::move(callback));
  });
}

bool AbstractViewController::IsScrolling() const {
  if (_isUIDocument) return _viewHasScroller && _scrollViewScrolling;
  if (Engine::ScrollRect* scroll = scrollRect.Get()) return !ApproximatelyZero(glm::length(scroll->Velocity()));
  return false;
}

void AbstractViewController::StartAnimation(bool show, std::function<void()> done) {
  switch (animationMethod) {
    case ViewAnimationMethod::Instant:
      SetVisibleAtOnce(show);
      done();
      return;
    case ViewAnimationMethod::SlideFromBottom:
      Slide(show, std::move(done));
      return;
    case ViewAnimationMethod::Fade:
    default:
      Fade(show, std::move(done));
      return;
  }
}

// Fade reaches this only at its end, so a canvas view fading in takes no input until it is fully
// shown, and one fading out keeps its input until it is hidden.
void AbstractViewController::SetCanvasVisible(bool show) {
  CanvasGroup* group = _viewCanvasGroup.Get();
  if (!group) return;
  group->SetAlpha(show ? 1.0f : 0.0f);
  group->SetInteractable(show);
  group->SetBlocksRaycasts(show);
}

void AbstractViewController::SetDocumentVisible(bool show) {
  VisualElement* root = _uiDocumentRoot.Get();
  if (!root) return;
  root->SetVisible(show);
  root->style.visibility = show ? Engine::Visibility::Visible : Engine::Visibility::Hidden;
  root->style.opacity = show ? 1.0f : 0.0f;
  root->style.display = show ? Engine::DisplayStyle::Flex : Engine::DisplayStyle::None;
}

void AbstractViewController::SetVisibleAtOnce(bool show) {
  if (_isUIDocument)
    SetDocumentVisible(show);
  else
    SetCanvasVisible(show);
}

// Starts from the current opacity, not from a fixed end: at 0.4, a show runs from 0.4 to 1 over
// the same kAnimationSeconds as a full fade.
void AbstractViewController::Fade(bool show, std::function<void()> done) {
  const float target = show ? 1.0f : 0.0f;
  auto finish = [self = Weak<AbstractViewController>(), show, done = std::move(done)]() mutable {
    AbstractViewController* view = self.Get();
    if (!view) return;
    // The tween drives the opacity alone, so the remaining properties are set here, before done
    // runs.
    view->SetVisibleAtOnce(show);
    done();
  };
  std::function<void(float)> apply;
  float from = target;
  if (_isUIDocument) {
    if (VisualElement* root = _uiDocumentRoot.Get()) {
      from = root->style.opacity;
      apply = [root = root->Weak()](float v) {
        if (VisualElement* e = root.Get()) e->style.opacity = v;
      };
    }
  } else if (CanvasGroup* group = _viewCanvasGroup.Get()) {
    from = group->Alpha();
    apply = [group = group->Weak<CanvasGroup>()](float v) {
      if (CanvasGroup* g = group.Get()) g->SetAlpha(v);
    };
  }
  // With no element or group to drive, or with the value already at the target (a hide at alpha
  // 0), finish inside this call so that the state is still completed.
  if (!apply || from == target) {
    finish();
    return;
  }
  tween_ = GetWorld()
               .Tweens()
               .Float(from, target, kAnimationSeconds, std::move(apply))
               .SetTarget(Anchor().Flag())
               .OnComplete(std::move(finish))
               .Handle();
}

void AbstractViewController::Slide(bool show, std::function<void()> done) {
  // The off-screen position is one screen height below zero: with a height of 1920, a show moves y
  // from -1920 to 0 and a hide moves it from 0 to -1920.
  const float offScreenY = -static_cast<float>(Engine::Screen::Of(GetWorld()).Height());
  auto& tweens = GetWorld().Tweens();
  if (_isUIDocument) {
    VisualElement* root = _uiDocumentRoot.Get();
    if (!root) {
      done();
      return;
    }
    if (show) {
      root->position = glm::vec3(0.0f, offScreenY, 0.0f);
      SetDocumentVisible(true);
    }
    const float from = root->position.y;
    tween_ = tweens
                 .Float(from, show ? 0.0f : offScreenY, kAnimationSeconds,
                        [root = root->Weak()](float y) {
                          if (VisualElement* e = root.Get()) e->position.y = y;
                        })
                 .SetTarget(Anchor().Flag())
                 .OnComplete(std::move(done))
                 .Handle();
    return;
  }
  Engine::RectTransform* rect = _viewRect.Get();
  if (!rect) {
    // Nothing to slide: land on the end state at once.
    SetCanvasVisible(show);
    done();
    return;
  }
  if (show) {
    // This also resets x to 0. The tween steps below keep whatever x they find and change only y,
    // so a step of -12.6 lands on -13.
    rect->SetAnchoredPosition(glm::vec2(0.0f, offScreenY));
    SetCanvasVisible(true);
  }
  const float from = rect->AnchoredPosition().y;
  tween_ = tweens
               .Float(from, show ? 0.0f : offScreenY, kAnimationSeconds,
                      [rect = rect->Weak<Engine::RectTransform>()](float y) {
                        Engine::RectTransform* r = rect.Get();
                        if (!r) return;
                        // Snapped to whole units, as the slide is drawn pixel-exact.
                        r->SetAnchoredPosition(glm::vec2(r->AnchoredPosition().x, std::round(y)));
                      })
               .SetTarget(Anchor().Flag())
               .OnComplete(std::move(done))
               .Handle();
}

// The count drops and isVisible turns true before the callback, so the callback sees the finished
// state. This method clears _isShowing only after OnViewDidBecomeVisible has been raised.
void AbstractViewController::CompleteShow(std::function<void()> callback) {
  auto self = Weak<AbstractViewController>();
  CountAnimation(-1);
  SetVisibleAtOnce(true);
  isVisible = true;
  if (callback) callback();
  if (!self) return;
  OnViewDidBecomeVisible.Raise();
  if (!self) return;
  _isShowing = false;
  // The typeid of this polymorphic object names the concrete subclass, so a screen reports its own
  // class and not this base.
  if (!disableViewNameLogging)
    if (General::IAnalytics* analytics = General::IAnalytics::Registered(GetWorld()))
      analytics->SendAnalyticsEvent(kScreenViewEvent, Engine::FullTypeName(typeid(*this)));
  if (UIManager* manager = UIManager::Of(GetWorld())) manager->OnViewShown.Raise(*this);
}

void AbstractViewController::CompleteHide(std::function<void()> callback) {
  auto self = Weak<AbstractViewController>();
  CountAnimation(-1);
  SetVisibleAtOnce(false);
  // _isHiding is still set and isVisible still true here, so a Hide call made while the node
  // deactivates is dropped by Show's same-direction test.
  if (Node* view = _view.Get()) view->SetActive(false);
  if (!self) return;
  isVisible = false;
  if (callback) callback();
  if (!self) return;
  OnViewDidBecomeInvisible.Raise();
  if (!self) return;
  _isHiding = false;
  if (UIManager* manager = UIManager::Of(GetWorld())) {
    manager->RemoveOpenView(*this);
    manager->OnViewHidden.Raise(*this);
  }
}

// Keeps this view's own tally beside the manager's total, so that OnDestroy knows what to give
// back: one running animation stands as 1, and a delta of -1 then takes 1 from the total.
void AbstractViewController::CountAnimation(int delta) {
  countedAnimations_ += delta;
  if (countedAnimations_ < 0) countedAnimations_ = 0;
  if (UIManager* manager = UIManager::Of(GetWorld()))
    manager->SetViewControllersAnimating(manager->ViewControllersAnimating() + delta);
}

// The time is stored before the guards, so a change during a running watch prolongs it: scrolls at
// 1.00 and 1.10 seconds settle at about 1.35. A second watch is not started beside a running one,
// and an inactive view starts none.
void AbstractViewController::OnScrollValueChanged() {
  _lastScrollValueChangedTime = GetWorld().GetClock().Time();
  if (GetWorld().GetScheduler().IsActive(_scrollWatchRoutine)) return;
  if (!IsActiveAndEnabled()) return;
  _scrollWatchRoutine = StartRoutine(ScrollWatch());
}

Engine::Routine AbstractViewController::ScrollWatch() {
  _scrollViewScrolling = true;
  while (GetWorld().GetClock().Time() - _lastScrollValueChangedTime < kScrollSettleSeconds)
    co_await Engine::Wait::NextFrame();
  _scrollWatchRoutine = {};
  _scrollViewScrolling = false;
}

}  // namespace Mirvel::UI
