/*
 * Turns layout marks into rebuilds in two stages. A mark climbs from the marked node to the
 * rectangle whose rebuild covers it and queues that root once; the drain then sorts the queue by
 * tree depth and rebuilds root after root until no marks are left. A rebuild makes two walks per
 * axis, one gathering input sizes and one letting controllers set rectangles. Component code runs
 * during these walks and may raise new marks, so roots are held by weak handles, and pending_,
 * running_ and doneThisPass_ together decide which of those marks count.
 */
#include "engine/LayoutRebuilder.h"

#include <algorithm>
#include <functional>

#include "engine/ILayoutElement.h"
#include "engine/ILayoutSelfController.h"
#include "engine/LayoutGroup.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/UISystem.h"
#include "engine/World.h"

namespace Mirvel::Engine {

namespace {

bool Usable(const Component& c) { return c.IsActiveAndEnabled() && !c.IsDestroying(); }

bool Live(const Node& node) { return node.ActiveInHierarchy() && !node.IsDestroying(); }

bool HasActiveLayoutGroup(const Node& node) {
  for (LayoutGroup* g : node.GetComponents<LayoutGroup>())
    if (Usable(*g)) return true;
  return false;
}

// The interface does not give the enabled state, so each controller is cross-cast to Component;
// one that is no Component counts as inactive.
bool HasActiveController(const Node& node) {
  for (ILayoutController* c : node.GetComponents<ILayoutController>())
    if (auto* comp = dynamic_cast<Component*>(c); comp && Usable(*comp)) return true;
  return false;
}

template <class T>
std::vector<T*> ActiveOf(const Node& node) {
  std::vector<T*> out;
  for (std::size_t i = 0; i < node.ComponentCount(); ++i) {
    Component* c = node.ComponentAt(i);
    if (!c || !Usable(*c)) continue;
    if (T* t = dynamic_cast<T*>(c)) out.push_back(t);
  }
  return out;
}

std::size_t Depth(const Node& node) {
  std::size_t d = 0;
  for (const Node* p = node.Parent(); p; p = p->Parent()) ++d;
  return d;
}

// Children first, so a group reads sizes its children have just computed.
void Calculate(RectTransform& rect, bool horizontal) {
  Node& node = rect.GetNode();
  if (!Live(node)) return;
  // This list leaves out disabled components, while the LayoutGroup test below has no such filter.
  const auto elements = ActiveOf<ILayoutElement>(node);
  // Below a node without layout parts lie other roots, not this one's work.
  if (elements.empty() && node.GetComponents<LayoutGroup>().empty()) return;
  for (Node* child : node.Children())
    if (auto* rt = child->GetComponent<RectTransform>()) Calculate(*rt, horizontal);
  for (ILayoutElement* e : elements) {
    if (horizontal)
      e->CalculateLayoutInputHorizontal();
    else
      e->CalculateLayoutInputVertical();
  }
}

// Works from the top down, so a parent has set its children's rectangles before they arrange their
// own content. The walk ends at a node without an active controller, and nothing below it is
// visited.
void Control(RectTransform& rect, bool horizontal) {
  Node& node = rect.GetNode();
  if (!Live(node)) return;
  const auto controllers = ActiveOf<ILayoutController>(node);
  if (controllers.empty()) return;
  auto run = [horizontal](ILayoutController* c) {
    if (horizontal)
      c->SetLayoutHorizontal();
    else
      c->SetLayoutVertical();
  };
  // Self controllers run first so that what they change on this node is settled before the other
  // controllers read it.
  for (ILayoutController* c : controllers)
    if (dynamic_cast<ILayoutSelfController*>(c)) run(c);
  for (ILayoutController* c : controllers)
    if (!dynamic_cast<ILayoutSelfController*>(c)) run(c);
  // Controllers run by one child can change the tree, so the list is fixed beforehand and each
  // child is resolved again just before its turn.
  std::vector<WeakPtr<RectTransform>> children;
  for (Node* child : node.Children())
    if (auto* rt = child->GetComponent<RectTransform>()) children.push_back(rt->Weak<RectTransform>());
  for (auto& weak : children)
    if (RectTransform* rt = weak.Get()) Control(*rt, horizontal);
}

}  // namespace

LayoutRebuilder& LayoutRebuilder::Of(World& world) { return world.Service<LayoutRebuilder>(); }

void LayoutRebuilder::MarkLayoutForRebuild(RectTransform& rect) {
  Node& node = rect.GetNode();
  World& world = node.GetWorld();
  if (world.IsQuitting()) return;
  RectTransform* root = &rect;
  // With nested groups A > B and a plain leaf C in B, marking C climbs to B and then A, and only A
  // is queued. The first parent without an active group ends the climb, even if there are groups
  // above it.
  for (Node* parent = node.Parent(); parent && !parent->IsDestroying() && HasActiveLayoutGroup(*parent);
       parent = parent->Parent()) {
    RectTransform* parentRect = parent->GetComponent<RectTransform>();
    if (!parentRect) break;
    root = parentRect;
  }
  // A node on its way out still tells the groups above it, never itself.
  if (root == &rect && (!Live(node) || !HasActiveController(node))) return;
  LayoutRebuilder& self = Of(world);
  // Without this check a group that marks its own root while being rebuilt would queue it again
  // each time, and the loop in RunPending would not end.
  if (self.running_ && std::find(self.doneThisPass_.begin(), self.doneThisPass_.end(), root->GetNode().Id()) !=
                           self.doneThisPass_.end())
    return;
  for (const Entry& e : self.pending_)
    if (e.rect.Get() == root) return;
  self.pending_.push_back(Entry{root->Weak<RectTransform>(), self.nextOrder_++});
}

// Leaves the queue alone, so a mark already pending for this rectangle still runs later.
void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform& rect) {
  if (!Live(rect.GetNode())) return;
  Rebuild(rect);
}

void LayoutRebuilder::Rebuild(RectTransform& root) {
  LayoutRebuildToken token = root.GetWorld().Service<UISystem>().BeginLayoutRebuild();
  WeakPtr<RectTransform> weak = root.Weak<RectTransform>();
  // Width is finished before height starts, because a height may depend on the width just set, as
  // with wrapped text. The root is resolved anew before each step since the step before may have
  // destroyed it.
  for (bool horizontal : {true, false}) {
    if (RectTransform* r = weak.Get()) Calculate(*r, horizontal);
    if (RectTransform* r = weak.Get()) Control(*r, horizontal);
  }
}

void LayoutRebuilder::RunPending(World& world) {
  LayoutRebuilder& self = Of(world);
  // A nested call returns at once; the outer loop picks up whatever is still queued.
  if (self.pending_.empty() || self.running_) return;
  self.running_ = true;
  LayoutRebuildToken token = world.Service<UISystem>().BeginLayoutRebuild();
  while (!self.pending_.empty()) {
    std::vector<std::pair<std::size_t, Entry>> batch;
    // Depth is measured now and not when the mark was made, as nodes may have moved in between.
    // Entries whose rectangle is gone drop out here.
    for (Entry& e : self.pending_)
      if (RectTransform* r = e.rect.Get()) batch.emplace_back(Depth(r->GetNode()), std::move(e));
    // Emptied before the rebuilds, so marks they raise collect for the next round of the loop.
    self.pending_.clear();
    // Roots queued at depths 3, 1, 1 with orders 0, 1, 2 run in the order 1, 2, 0. Orders differ,
    // so the result does not depend on the sort being stable.
    std::sort(batch.begin(), batch.end(), [](const auto& a, const auto& b) {
      return a.first != b.first ? a.first < b.first : a.second.order < b.second.order;
    });
    for (auto& [depth, entry] : batch) {
      RectTransform* r = entry.rect.Get();
      if (!r || !Live(r->GetNode())) continue;
      // Recorded before the rebuild, so that marks raised during it are already recognised.
      self.doneThisPass_.push_back(r->GetNode().Id());
      Rebuild(*r);
    }
  }
  self.doneThisPass_.clear();
  self.running_ = false;
}

std::size_t LayoutRebuilder::PendingCount(World& world) { return Of(world).pending_.size(); }

}  // namespace Mirvel::Engine
