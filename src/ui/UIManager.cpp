/*
 * Holds the open views and the current page as weak references, so the registry keeps none of them
 * alive. Awake registers the manager with the world, Start connects the swipe detector, and
 * OnDestroy withdraws the registration. A finished gesture passes the edge test before the current
 * page is popped.
 */
#include "ui/UIManager.h"

#include <algorithm>

#include "engine/World.h"
#include "frame/WeakRegistration.h"
#include "ui/AbstractViewController.h"
#include "ui/StackedView.h"

namespace Mirvel::UI {

UIManager* UIManager::Of(Engine::World& world) { return General::internal::RegisteredWeak<UIManager>(world); }

UIManager* UIManager::Current() { return General::internal::RegisteredWeakInCurrentWorld<UIManager>(); }

void UIManager::Awake() { General::internal::RegisterWeak(GetWorld(), Weak<UIManager>()); }

void UIManager::Start() {
  // Read once: a detector assigned after Start is not listened to.
  if (Platform::Gestures::SwipeDetector* detector = fingerSwipe.Get())
    Listen(detector->OnFingerGesture,
           [this](const Platform::Gestures::SwipeGesture& gesture) { HandleFingerGesture(gesture); });
}

void UIManager::OnDestroy() {
  // A manager that has been replaced must not clear its successor's registration.
  if (Of(GetWorld()) == this) General::internal::RegisterWeak(GetWorld(), Engine::WeakPtr<UIManager>());
}

bool UIManager::IsOpen(const AbstractViewController& view) const {
  return std::any_of(openViewControllers.begin(), openViewControllers.end(),
                     [&view](const auto& entry) { return entry.Get() == &view; });
}

void UIManager::AddOpenView(AbstractViewController& view) {
  std::erase_if(openViewControllers, [](const auto& entry) { return !entry; });
  openViewControllers.push_back(view.Weak<AbstractViewController>());
}

void UIManager::RemoveOpenView(AbstractViewController& view) {
  // Entries of destroyed views go first; then the view's earliest entry is removed, one per call.
  std::erase_if(openViewControllers, [](const auto& entry) { return !entry; });
  auto it = std::find_if(openViewControllers.begin(), openViewControllers.end(),
                         [&view](const auto& entry) { return entry.Get() == &view; });
  if (it != openViewControllers.end()) openViewControllers.erase(it);
}

StackedView* UIManager::CurrentStackedView() const { return _currentStackedView.Get(); }

void UIManager::SetCurrentStackedView(StackedView* view) {
  // A page must be visible before it is made current; a refused one leaves the former page in
  // place.
  if (view && !view->isVisible) return;
  _currentStackedView = view ? view->Weak<StackedView>() : Engine::WeakPtr<StackedView>();
}

void UIManager::SetViewControllersAnimating(int count) { _viewControllersAnimatingInOut = std::max(count, 0); }

bool UIManager::IsEdgeSwipe(glm::vec2 start, glm::vec2 end) {
  // From x = 80 to 400 passes with 320 pixels of travel; a start at exactly 100 does not. Vertical
  // movement plays no part.
  return start.x < kEdgeStartMaxX && end.x - start.x > kEdgeMinTravelX;
}

void UIManager::HandleFingerGesture(const Platform::Gestures::SwipeGesture& gesture) {
  if (!gesture.isSwipe || !IsEdgeSwipe(gesture.startScreenPosition, gesture.screenPosition)) return;
  StackedView* current = CurrentStackedView();
  // The bottom page of a stack has no previous one and stays.
  if (current && current->previousView) current->PopView();
}

}  // namespace Mirvel::UI
