/*
 * Moves sibling pages sideways with tweens and reports running animations to the UI manager. Both
 * PushView overloads end in Adopt, which links the new page back to this one and either parks it
 * or hands it to StartPushViewAnimation. PopView follows that link back and ends in FinishPop.
 * Pushes move the anchored x, pops the local x. rightBorderX has to be known before a page is
 * placed by it, so these paths call EnsureMeasured first.
 */
#include "ui/StackedView.h"

#include <utility>

#include "engine/Canvas.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/Screen.h"
#include "engine/World.h"
#include "ui/UIManager.h"

namespace Mirvel::UI {

using Engine::Node;

namespace {

float OwnWidth(const Node& node) {
  const auto* rect = node.GetComponent<Engine::RectTransform>();
  return rect ? rect->Rect().width : 0.0f;
}

glm::vec2 AnchoredOf(const Node& node) {
  const auto* rect = node.GetComponent<Engine::RectTransform>();
  return rect ? rect->AnchoredPosition() : glm::vec2(node.LocalPosition());
}

void SetAnchoredX(Node& node, float x) {
  if (auto* rect = node.GetComponent<Engine::RectTransform>()) {
    rect->SetAnchoredPosition(glm::vec2(x, rect->AnchoredPosition().y));
    return;
  }
  const glm::vec3 p = node.LocalPosition();
  node.SetLocalPosition(glm::vec3(x, p.y, p.z));
}

// Local x tween with the local y kept and z put to 0, as the pop places pages.
Engine::Tween& TweenLocalX(Node& node, float from, float to, double seconds) {
  // The setter looks the node up through a weak pointer at each step, so a node that is gone is
  // skipped. The y is read anew each time, which lets other code change it during the slide.
  return node.GetWorld().Tweens().Float(from, to, seconds, [weak = node.Weak()](float x) {
    if (Node* n = weak.Get()) n->SetLocalPosition(glm::vec3(x, n->LocalPosition().y, 0.0f));
  });
}

Engine::Tween& TweenAnchoredX(Node& node, float from, float to, double seconds) {
  return node.GetWorld().Tweens().Float(from, to, seconds, [weak = node.Weak()](float x) {
    if (Node* n = weak.Get()) SetAnchoredX(*n, x);
  });
}

}  // namespace

// Copies the base only; the members of this class take their default initializers. The animation
// share, the measured width, the pop state and the waiting callbacks therefore stay with the
// source page.
StackedView::StackedView(const StackedView& other) : Component(other) {}

StackedView::~StackedView() = default;

void StackedView::Start() {
  rightBorderX = MeasureRightBorderX();
  measured_ = true;
}

void StackedView::EnsureMeasured() {
  // A page pushed and popped before its first frame has not started yet.
  if (measured_) return;
  rightBorderX = MeasureRightBorderX();
  measured_ = true;
}

// A screen 1080 pixels wide under a canvas scaled by 1.5 gives 720 units. Without a canvas the
// scale counts as 1, and a scale of zero or less falls back to the pixel width instead of dividing
// by it.
float StackedView::MeasureRightBorderX() const {
  const float width = static_cast<float>(Engine::Screen::Of(GetWorld()).Width());
  Node* parent = GetNode().Parent();
  const Engine::Canvas* canvas = parent ? parent->GetComponentInParent<Engine::Canvas>(true) : nullptr;
  const float scale = canvas ? canvas->GetNode().LocalScale().x : 1.0f;
  return scale > 0.0f ? width / scale : width;
}

// Takes this page's open share back out of the manager's total, which other pages use too. A page
// destroyed in the middle of one push has a share of 1 and so passes -1.
void StackedView::OnDestroy() {
  if (countedAnimations_ > 0) CountAnimation(-countedAnimations_);
}

void StackedView::CountAnimation(int delta) {
  countedAnimations_ += delta;
  if (countedAnimations_ < 0) countedAnimations_ = 0;
  if (UIManager* manager = UIManager::Of(GetWorld()))
    manager->SetViewControllersAnimating(manager->ViewControllersAnimating() + delta);
}

void StackedView::OpenStackedSubview(const Engine::Template& viewTemplate) { PushView(viewTemplate, false); }

void StackedView::OpenStackedSubview(const Node* viewTemplate) { PushView(viewTemplate, false); }

Node* StackedView::PushView(const Engine::Template& viewTemplate, bool deferAnimation) {
  return Adopt(GetWorld().Instantiate(viewTemplate, GetNode().Parent()), deferAnimation);
}

Node* StackedView::PushView(const Node* viewTemplate, bool deferAnimation) {
  if (!viewTemplate) return nullptr;
  return Adopt(GetWorld().Instantiate(*viewTemplate, GetNode().Parent()), deferAnimation);
}

Node* StackedView::Adopt(Node* newView, bool deferAnimation) {
  if (!newView) return nullptr;
  EnsureMeasured();
  StackedView* page = newView->GetComponent<StackedView>();
  // A template without a StackedView at its root gets one here, because the link back for a later
  // pop is stored in that component.
  if (!page) page = newView->AddComponent<StackedView>();
  page->previousView = GetNode().Weak();
  if (deferAnimation) {
    // Only parks the page: no tween starts and no animation is counted until
    // StartPushViewAnimation is called with this node.
    newView->SetLocalPosition(glm::vec3(rightBorderX, newView->LocalPosition().y, 0.0f));
    return newView;
  }
  StartPushViewAnimation(newView);
  return newView;
}

void StackedView::StartPushViewAnimation(Node* newView) {
  if (!newView) return;
  EnsureMeasured();
  CountAnimation(+1);
  // Placed at the right border before SetActive below, so that activation finds the page at its
  // starting point and not at the template's own x.
  SetAnchoredX(*newView, rightBorderX);
  TweenAnchoredX(*newView, rightBorderX, 0.0f, kNewPageSeconds)
      .SetEase(Engine::Ease::OutSine)
      .SetTarget(newView->Anchor().Flag());
  newView->SetActive(true);
  Node& self = GetNode();
  // Slides from wherever this page stands to one own width left of zero, so a page 720 wide ends
  // at -720. The completion hangs on this tween because it is the longer one: at 0.3 s the new
  // page, which needs 0.25 s, has already arrived.
  TweenAnchoredX(self, AnchoredOf(self).x, -OwnWidth(self), kOldPageSeconds)
      .SetEase(Engine::Ease::OutSine)
      .SetTarget(Anchor().Flag())
      .OnComplete([this, next = newView->Weak()] {
        CountAnimation(-1);
        isVisible = false;
        // The new page may have been destroyed during the slide. In that case just the count and
        // this page's flag change, and the manager keeps its current page.
        if (Node* n = next.Get())
          if (StackedView* page = n->GetComponent<StackedView>()) {
            page->isVisible = true;
            if (UIManager* manager = UIManager::Of(GetWorld())) manager->SetCurrentStackedView(page);
          }
      });
}

void StackedView::PopView(bool animate, std::function<void()> onComplete) {
  Node* previous = previousView.Get();
  if (!previous) {
    Engine::Log::Warning("StackedView has no previous view set, can't close start of stack");
    if (UIManager* manager = UIManager::Of(GetWorld())) manager->SetCurrentStackedView(nullptr);
    return;
  }
  if (popped_) {
    if (onComplete) onComplete();
    return;
  }
  if (onComplete) popCompletions_.push_back(std::move(onComplete));
  // A second pop while one runs would finish the page twice.
  if (popping_) return;
  // Nothing sets this back to false, so IsPopping stays true after the pop has finished. That also
  // keeps a second pop from starting.
  popping_ = true;
  EnsureMeasured();
  Node& self = GetNode();
  if (animate) {
    // One count covers both tweens below: the previous page's slide is shorter and does not report
    // its end.
    CountAnimation(+1);
    TweenLocalX(self, 0.0f, rightBorderX, kOldPageSeconds)
        .SetEase(Engine::Ease::InSine)
        .SetTarget(Anchor().Flag())
        .OnComplete([this] {
          CountAnimation(-1);
          FinishPop();
        });
    TweenLocalX(*previous, -OwnWidth(*previous), 0.0f, kNewPageSeconds)
        .SetEase(Engine::Ease::OutSine)
        .SetTarget(previous->Anchor().Flag());
    return;
  }
  self.SetLocalPosition(glm::vec3(rightBorderX, self.LocalPosition().y, 0.0f));
  // The previous page is in place before anyone hears of the pop.
  previous->SetLocalPosition(glm::vec3(0.0f, previous->LocalPosition().y, 0.0f));
  FinishPop();
}

void StackedView::FinishPop() {
  // Set before the listeners and callbacks run. A PopView called from one of them then runs its
  // callback at once; otherwise the callback would join a list that has already been emptied and
  // would not be run.
  popped_ = true;
  UIManager* manager = UIManager::Of(GetWorld());
  Node* previous = previousView.Get();
  StackedView* previousPage = previous ? previous->GetComponent<StackedView>() : nullptr;
  if (previousPage) {
    previousPage->isVisible = true;
    if (manager) manager->SetCurrentStackedView(previousPage);
  } else if (manager) {
    manager->SetCurrentStackedView(nullptr);
  }
  // The node goes at the end of the frame, so the members used below are still there.
  GetWorld().Destroy(&GetNode());
  isVisible = false;
  onPopView.Raise();
  // Moved out first: a callback may pop or push again.
  std::vector<std::function<void()>> completions = std::move(popCompletions_);
  // A moved-from vector may hold anything valid; clearing makes it empty for certain.
  popCompletions_.clear();
  for (auto& done : completions) done();
}

}  // namespace Mirvel::UI
