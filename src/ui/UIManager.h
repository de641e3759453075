// UIManager: the scene's UI registry: the views that are open, the number of
// view animations in flight, the current page of the horizontal navigation
// stack, and the pop of that page on a swipe from the left screen edge.
//
// One per scene. While it lives it is the world's registered manager
// (UIManager::Of(world)); views and stack pages find it there, and with none
// registered views neither animate nor run their callbacks. A second manager
// replaces the first registration; a destroyed one reads as none.
//
// Edge swipe: every finished gesture of fingerSwipe that counts as a swipe,
// started left of kEdgeStartMaxX pixels and travelled more than
// kEdgeMinTravelX pixels to the right, pops the current stacked view with
// animation when it has a previous page (see IsEdgeSwipe).
//
// Owner: its node. Thread rules: main thread only.
#pragma once

#include <vector>

#include <glm/glm.hpp>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/WeakPtr.h"
#include "platform/gestures/SwipeDetector.h"

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::UI {

class AbstractViewController;
class StackedView;

class UIManager : public Engine::Component {
 public:
  static constexpr float kEdgeStartMaxX = 100.0f;
  static constexpr float kEdgeMinTravelX = 300.0f;

  UIManager() = default;
  UIManager(const UIManager&) = delete;

  // The world's manager for this call only; nullptr when none lives.
  static UIManager* Of(Engine::World& world);
  static UIManager* Current();

  // Views in the order their shows started; each entry from the start of a
  // show to the end of the hide that follows.
  std::vector<Engine::WeakPtr<AbstractViewController>> openViewControllers;
  // Set in the scene; its gestures drive the edge swipe.
  Engine::WeakPtr<Platform::Gestures::SwipeDetector> fingerSwipe;

  // Whether the view has an entry in openViewControllers.
  bool IsOpen(const AbstractViewController& view) const;

  StackedView* CurrentStackedView() const;
  // Accepted for nullptr and for a page whose isVisible is true; any other
  // value is ignored.
  void SetCurrentStackedView(StackedView* view);

  int ViewControllersAnimating() const { return _viewControllersAnimatingInOut; }
  // Stored clamped below at 0.
  void SetViewControllersAnimating(int count);

  // The edge-swipe rule on screen pixels: start x below kEdgeStartMaxX and
  // end x - start x above kEdgeMinTravelX.
  static bool IsEdgeSwipe(glm::vec2 start, glm::vec2 end);
  // Pops the current stacked view when the gesture is an edge swipe.
  void HandleFingerGesture(const Platform::Gestures::SwipeGesture& gesture);

  // Raised when a view has finished showing or hiding (after its own events),
  // for whoever reports screens (the app's transcript, analytics).
  Engine::Event<AbstractViewController&> OnViewShown;
  Engine::Event<AbstractViewController&> OnViewHidden;

  // Called by views; not for other callers.
  void AddOpenView(AbstractViewController& view);
  void RemoveOpenView(AbstractViewController& view);

 protected:
  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  Engine::WeakPtr<StackedView> _currentStackedView;
  int _viewControllersAnimatingInOut = 0;
};

}  // namespace Mirvel::UI
