// StackedView: one page of the horizontal navigation stack. A push creates
// the next page as a sibling and slides it in from the right while this page
// slides out to the left; a pop slides this page out to the right, brings
// the previous page back and destroys this one.
//
// A page becomes the visible top (isVisible, UIManager::CurrentStackedView)
// when its push animation completes or the page above it is popped; the
// first page of a stack is made visible by whoever builds it.
// Every push, and every animated pop, counts in
// UIManager::ViewControllersAnimating while it runs.
//
// Pushes: 0.25 s for the new page, 0.3 s for this one, OutSine; the push is
// complete when this page's tween ends. Pops: 0.3 s InSine for this page,
// 0.25 s OutSine for the previous one; the pop finishes when this page's
// tween ends. Finish of a pop, in order: the previous page becomes the
// current view, this page's node is destroyed (end of frame), isVisible
// false, onPopView, then the callbacks. A page pops once: a PopView while
// its pop runs, or after it, starts nothing; its callback runs once, with
// the running pop's end (at once after the end).
//
// Owner: its node. Thread rules: main thread only.
#pragma once

#include <functional>
#include <vector>

#include "engine/Component.h"
#include "engine/Tween.h"
#include "engine/WeakPtr.h"
#include "engine/WidgetEvent.h"

namespace Mirvel::Engine {
class Node;
struct Template;
}  // namespace Mirvel::Engine

namespace Mirvel::UI {

class StackedView : public Engine::Component {
 public:
  static constexpr double kNewPageSeconds = 0.25;
  static constexpr double kOldPageSeconds = 0.3;

  StackedView() = default;
  // A copy is a fresh page: not visible, no previous page, no listeners.
  StackedView(const StackedView& other);
  ~StackedView() override;

  bool isVisible = false;
  Engine::WeakPtr<Engine::Node> previousView;
  // Screen width in canvas units, measured when the page starts.
  float rightBorderX = 0.0f;
  Engine::WidgetEvent<> onPopView;

  // A push with animation, for scene buttons.
  void OpenStackedSubview(const Engine::Template& viewTemplate);
  void OpenStackedSubview(const Engine::Node* viewTemplate);
  // Instantiates the template next to this page and returns the new page's
  // node (nullptr when nothing could be made; then nothing changes). With
  // deferAnimation the page only waits off screen to the right: fill it, then
  // call StartPushViewAnimation.
  Engine::Node* PushView(const Engine::Template& viewTemplate, bool deferAnimation = false);
  Engine::Node* PushView(const Engine::Node* viewTemplate, bool deferAnimation = false);
  void StartPushViewAnimation(Engine::Node* newView);

  void PopView() { PopView(true, {}); }
  // Without a previous page: logs, clears the current stacked view and does
  // not run onComplete.
  void PopView(bool animate, std::function<void()> onComplete);
  bool IsPopping() const { return popping_; }

  // Screen width in pixels over the x scale of the canvas above this page.
  float MeasureRightBorderX() const;

 protected:
  void Start() override;
  void OnDestroy() override;

 private:
  Engine::Node* Adopt(Engine::Node* newView, bool deferAnimation);
  void FinishPop();
  void CountAnimation(int delta);
  void EnsureMeasured();

  int countedAnimations_ = 0;
  bool measured_ = false;

  bool popping_ = false;
  bool popped_ = false;
  // The callbacks of every PopView that joined this page's one pop.
  std::vector<std::function<void()>> popCompletions_;
};

}  // namespace Mirvel::UI
