// AbstractViewController: the base of every screen. A view owns one
// screen-sized piece of UI and shows or hides it with its animation method,
// raising four visibility events around each change.
//
// Two kinds: a canvas view (a RectTransform and a CanvasGroup on its node:
// alpha, interactable and raycast blocking are driven) and a document view
// (its node carries a UIDocument: the root element's opacity, visibility,
// display and position are driven). The kind is fixed when the view wakes.
//
// States: hidden -> showing -> visible -> hiding -> hidden. isVisible changes
// only when an animation ends. Show(show, cb):
//   - show == isVisible: cb runs at once, nothing else (also a hide during a
//     show animation, or a show during a hide: the running animation goes on);
//   - no UIManager registered in the world: nothing, cb dropped;
//   - an animation in the same direction runs already: nothing, cb dropped;
//   - otherwise the animation starts; cb runs when it ends.
// Event order: show: OnViewWillBecomeVisible, (end) cb, OnViewDidBecomeVisible;
// hide: OnViewWillBecomeInvisible, (end) cb, OnViewDidBecomeInvisible.
// A view is in UIManager::openViewControllers from the start of its show to
// the end of its hide; every animation counts in UIManager::ViewControllersAnimating.
//
// Subclasses extend Awake (the start-up) and call this class's Awake first.
// Owner: its node. Thread rules: main thread only.
#pragma once

#include <functional>
#include <string>

#include <glm/glm.hpp>

#include "engine/Component.h"
#include "engine/Routine.h"
#include "engine/Scheduler.h"
#include "engine/Tween.h"
#include "engine/WeakPtr.h"
#include "engine/WidgetEvent.h"
#include "ui/ViewAnimationMethod.h"

namespace Mirvel::Engine {
class CanvasGroup;
class Node;
class RectTransform;
class ScrollRect;
class ScrollView;
class UIDocument;
class VisualElement;
}  // namespace Mirvel::Engine

namespace Mirvel::UI {

class UIManager;

class AbstractViewController : public Engine::Component {
 public:
  static constexpr double kAnimationSeconds = 0.25;
  // A document view counts as scrolling until this long after its last scroll.
  static constexpr double kScrollSettleSeconds = 0.25;

  AbstractViewController() = default;
  // A copy takes the settings, never the references, state or listeners.
  AbstractViewController(const AbstractViewController& other);
  ~AbstractViewController() override;

  bool isVisible = false;
  ViewAnimationMethod animationMethod = ViewAnimationMethod::Fade;
  // When set, completed shows send no screen-view analytics event.
  bool disableViewNameLogging = false;

  Engine::WidgetEvent<> OnViewWillBecomeVisible;
  Engine::WidgetEvent<> OnViewWillBecomeInvisible;
  Engine::WidgetEvent<> OnViewDidBecomeVisible;
  Engine::WidgetEvent<> OnViewDidBecomeInvisible;

  void Show() { Show(true, {}); }
  void Hide() { Show(false, {}); }
  void Hide(std::function<void()> onHideComplete) { Show(false, std::move(onHideComplete)); }
  // See the header comment for when the callback runs at once or is dropped.
  // It may run inside this call (Instant, or a fade with nothing to do).
  void Show(bool show, std::function<void()> onShowComplete);

  // Document view: scrolled within the last kScrollSettleSeconds. Canvas view
  // with a scroll area: its velocity is not about zero. Else false.
  bool IsScrolling() const;

  bool IsShowing() const { return _isShowing; }
  bool IsHiding() const { return _isHiding; }
  bool IsUIDocument() const { return _isUIDocument; }
  bool HasScroller() const { return _viewHasScroller; }

  // The node activated at the start of a show and deactivated at the end of
  // a hide (a canvas view's own node unless the scene sets another).
  Engine::WeakPtr<Engine::Node> _view;
  // The name the app shows for this screen: its node's name.
  const std::string& ScreenName() const;

 protected:
  void Awake() override;
  void OnDestroy() override;
  void OnDisable() override;

  Engine::WeakPtr<Engine::RectTransform> _viewRect;
  Engine::WeakPtr<Engine::CanvasGroup> _viewCanvasGroup;
  Engine::WeakPtr<Engine::ScrollRect> scrollRect;
  Engine::WeakPtr<Engine::UIDocument> _uiDocument;
  bool _isUIDocument = false;
  Engine::WeakPtr<Engine::VisualElement> _uiDocumentRoot;
  Engine::ScrollView* ScrollViewElement() const;

 private:
  void StartAnimation(bool show, std::function<void()> done);
  void SetCanvasVisible(bool show);
  void SetDocumentVisible(bool show);
  void SetVisibleAtOnce(bool show);
  void Fade(bool show, std::function<void()> done);
  void Slide(bool show, std::function<void()> done);
  void CompleteShow(std::function<void()> callback);
  void CompleteHide(std::function<void()> callback);
  void CountAnimation(int delta);
  void OnScrollValueChanged();
  Engine::Routine ScrollWatch();

  Engine::WeakPtr<Engine::VisualElement> _scrollView;
  double _lastScrollValueChangedTime = 0.0;
  Engine::ScheduleHandle _scrollWatchRoutine;
  bool _scrollViewScrolling = false;
  bool _viewHasScroller = false;
  bool _isShowing = false;
  bool _isHiding = false;
  // Animations of this view counted in the UI manager and not yet given back
  // (a view destroyed mid-animation gives them back when it goes).
  int countedAnimations_ = 0;
  Engine::TweenHandle tween_;
};

}  // namespace Mirvel::UI
