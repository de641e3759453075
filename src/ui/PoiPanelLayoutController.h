// PoiPanelLayoutController: geometry and motion of one bottom sheet (a panel
// that rises from the bottom edge): its closed and open heights, drags with
// damped overshoot past either bound, flings, the snap back into bounds, the
// show / hide / position animations and the per-orientation layout.
//
// The sheet height h is the anchored y of `panel`, in canvas units; the
// panel's own height follows it. Show, Hide and ScrollToPosition called while
// anything animates (a tween, a fling or the snap back) wait in a queue and
// run one after another, each when the running animation ends; every ended
// animation, the fling and the snap included, starts the next waiting call.
// A Show or Hide that cannot run at all (no panel, component not running)
// still calls its completion, and so does every Refresh: at once while the
// component is inactive (enabling it applies the layout anyway), else when
// the measurement ends or, when the component is disabled first, then.
// While enabled it follows the fingers (fingerIsDown, for the panel's
// auto-retract and the idle check).
//
// Owner: the sheet's root node, next to the content component. References
// (rectangles, scroll list, icon, collider object) are set by the scene
// builder before Awake. Thread rules: main thread only; tween callbacks,
// routines and input all arrive there.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/CanvasGroup.h"
#include "engine/Component.h"
#include "engine/ContentSizeFitter.h"
#include "engine/Event.h"
#include "engine/HorizontalOrVerticalLayoutGroup.h"
#include "engine/Image.h"
#include "engine/LayoutGroup.h"
#include "engine/Node.h"
#include "engine/PointerEventData.h"
#include "engine/RectOffset.h"
#include "engine/RectTransform.h"
#include "engine/Routine.h"
#include "engine/Scheduler.h"
#include "engine/Tween.h"
#include "engine/WeakPtr.h"
#include "engine/WidgetEvent.h"
#include "ui/DeviceLayout.h"
#include "ui/LayoutPreference.h"
#include "ui/PoiScrollRect.h"
#include "ui/ProceduralImage.h"

namespace Mirvel::UI {

class PoiPanelLayoutController : public Engine::Component {
 public:
  static constexpr double kShowSeconds = 0.5;
  static constexpr double kHideSeconds = 0.5;
  static constexpr double kClampSeconds = 0.25;
  static constexpr float kOpenMargin = 25.0f;
  static constexpr float kInitialDragFactor = 0.025f;

  float maxScrollVelocity = 500.0f;
  float drag = 2.0f;
  DeviceLayout _phoneLayout;
  DeviceLayout _tabletLayout;
  LayoutPreference _portrait{LayoutPreference::Type::portrait};
  LayoutPreference _landscape{LayoutPreference::Type::landscape};
  LayoutPreference _currentLayout = LayoutPreference::Zero();

  // Scene references.
  Engine::WeakPtr<Engine::RectTransform> panel;
  Engine::WeakPtr<Engine::RectTransform> canvas;
  Engine::WeakPtr<Engine::RectTransform> navBarHandle;
  Engine::WeakPtr<Engine::RectTransform> navBarContent;
  Engine::WeakPtr<PoiScrollRect> scrollRect;
  Engine::WeakPtr<Engine::Node> ScrollCollider;
  Engine::WeakPtr<ProceduralImage> dragHandleIcon;

  float dragFactor = kInitialDragFactor;
  float scrollableScreenArea = 0.55f;
  float lowerBoundOffset = 0.0f;
  float upperBoundOffset = 0.0f;
  bool isClosed = true;
  bool fingerIsDown = false;

  Engine::Event<> OnPanelMoved;
  Engine::Event<> OnPanelDragged;
  Engine::Event<> OnPoiContentRefreshed;
  // Listeners set by the scene; with none, a click on the handle toggles.
  Engine::WidgetEvent<> onDragHandleClickedEvent;

  // Bounds and geometry.
  float GetLowerBound() const;
  float GetUpperBound() const;
  float SheetHeight() const;
  void EnsureWithinBounds();
  void SetPositionRelative(float delta);
  void SetPositionAbsolute(float position);

  // Animations.
  void Show(bool navBarContentOnly = false, bool navBarUpperPartOnly = false, float offset = 0.0f,
            std::function<void()> onComplete = {});
  void Hide(bool fully = false, std::function<void()> onComplete = {});
  void Toggle();
  void ScrollToPosition(float position, float time, std::function<void()> onComplete = {});
  // Drops every waiting call without running it; their completions are
  // still called, in the next frame.
  void ClearAnimationQueue();
  std::size_t QueuedCallCount() const { return _animateCallQueue.size(); }

  // Input.
  void OnPanelDragFromScrollRect(Engine::PointerEventData& eventData);
  void OnPanelDrag(Engine::PointerEventData& eventData);
  void OnPanelReleaseDrag(Engine::PointerEventData& eventData);
  void OnFingerDown();
  void OnFingerUp();

  // Layout.
  void ApplyLayout();
  void SetLayout(const DeviceLayout& layout);
  void SetLayout(const LayoutPreference& portrait, const LayoutPreference& landscape);
  void RefreshLayouting(bool force);
  void Refresh(std::function<void()> onComplete = {});

  // Queries.
  float Velocity() const { return _velocity; }
  void SetVelocity(float v);
  bool IsAnimating() const { return _isAnimating; }
  void SetIsAnimating(bool animating);
  bool IsScrolling() const { return _velocity != 0.0f; }
  bool IsScrollingInside() const;
  bool IconShowsOpen() const;
  // The handle image's pixels-per-unit multiplier: 100 while the sheet is
  // taller than the canvas (keeps its rounded corners tight), else 1.
  float HandleImagePixelsPerUnitMultiplier() const { return handlePixelsPerUnit_; }
  float NavigationBarHeight() const;

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Start() override;

 private:
  enum class AnimKind { Show, Hide, Position, Clamp, Fling };

  Engine::CanvasGroup* Group() const { return _canvasGroup.Get(); }
  bool AcceptsInput() const;
  float HandleHeight() const;
  float CanvasHeight() const;
  float CanvasWidth() const;
  float CanvasScaleY() const;
  std::vector<Engine::RectTransform*> NavBarRows() const;
  void SetHeight(float h);
  void SetViewportHeight(float height);
  void UpdateHandleImage();
  void SetIconOpen(bool open);
  void RunNextQueued();
  bool QueueIfAnimating(std::function<void()> call, std::function<void()> onComplete);
  Engine::Routine FlingRoutine();
  // A refresh's completion, taken once by whoever runs it first.
  using PendingRefresh = std::shared_ptr<std::function<void()>>;
  Engine::Routine RefreshAndUpdateLayouting(PendingRefresh onComplete);
  static void RunOnce(const PendingRefresh& pending);
  Engine::Routine SizeWatch();
  void StartRefresh(std::function<void()> onComplete = {});
  void StartIdleCheck();

  std::vector<PendingRefresh> pendingRefreshes_;
  Engine::EventToken fingerDownToken_;
  Engine::EventToken fingerUpToken_;
  Engine::WeakPtr<Engine::CanvasGroup> _canvasGroup;
  Engine::WeakPtr<Engine::LayoutGroup> _layoutGroup;
  Engine::WeakPtr<Engine::HorizontalOrVerticalLayoutGroup> _navBarContentLayoutGroup;
  Engine::RectOffset navContentPadding;
  Engine::WeakPtr<Engine::RectTransform> scrollVRectTransform;
  Engine::WeakPtr<Engine::ContentSizeFitter> _scrollRectSizeFitter;
  Engine::WeakPtr<Engine::Image> _navBarHandleImage;
  bool _isNavBarHandleImageNotNull = false;

  float _velocity = 0.0f;
  bool _isAnimating = false;
  float handlePixelsPerUnit_ = 1.0f;
  struct QueuedCall {
    std::function<void()> run;
    std::function<void()> onComplete;
  };
  std::deque<QueuedCall> _animateCallQueue;
  glm::vec2 _lastNavigationBarSize{0.0f};
  glm::vec2 _lastContentContainerSize{0.0f};
  Engine::TweenHandle tween_;
  Engine::ScheduleHandle fling_;
  Engine::ScheduleHandle idleCheck_;
  Engine::EventToken dimensionsToken_;
};

}  // namespace Mirvel::UI
