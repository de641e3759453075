/*
 * Collects hits by walking each root canvas's subtree depth first, then sorts them so that the
 * topmost comes first. The walk numbers graphics in draw order, a parent before its children, and
 * the sort puts higher numbers first. Raycast takes the front of the full list, so it costs as
 * much as RaycastAll.
 */
#include "engine/GraphicRaycaster.h"

#include <algorithm>

#include "engine/Canvas.h"
#include "engine/CanvasGroup.h"
#include "engine/Graphic.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/RectTransformUtility.h"
#include "engine/World.h"

namespace Mirvel::Engine {

namespace {

struct Hit {
  RaycastResult result;
  // Rank of the root canvas among those walked; it breaks ties between equal sort orders and is
  // left out of the returned results.
  int canvasSequence = 0;
};

void Walk(Node& node, glm::vec2 screen, int sortOrder, int sequence, int& depth, std::vector<Hit>& out,
          bool isRoot) {
  if (!node.ActiveInHierarchy()) return;
  // Returning here drops the whole subtree, so a CanvasGroup further down cannot bring its
  // graphics back.
  if (auto* group = node.GetComponent<CanvasGroup>(); group && group->Enabled() && !group->BlocksRaycasts()) return;
  if (!isRoot)
    if (auto* nested = node.GetComponent<Canvas>(); nested && !nested->Enabled()) return;
  for (Graphic* g : node.GetComponents<Graphic>()) {
    // Counted before the checks, so skipped graphics still use up a number: if the first of three
    // is no target, the others keep 1 and 2.
    const int myDepth = depth++;
    if (!g->IsActiveAndEnabled() || !g->RaycastTarget()) continue;
    RectTransform* rt = g->GetRectTransform();
    if (!rt || !RectTransformUtility::RectangleContainsScreenPoint(*rt, screen)) continue;
    Hit hit;
    hit.result.node = node.Weak();
    hit.result.graphic = g->Weak<Graphic>();
    hit.result.screenPosition = screen;
    hit.result.sortOrder = sortOrder;
    hit.result.depth = myDepth;
    hit.canvasSequence = sequence;
    out.push_back(hit);
  }
  for (Node* child : node.Children()) Walk(*child, screen, sortOrder, sequence, depth, out, false);
}

}  // namespace

std::vector<RaycastResult> GraphicRaycaster::RaycastAll(const World& world, glm::vec2 screen) {
  std::vector<Hit> hits;
  int sequence = 0;
  for (Canvas* canvas : world.FindComponents<Canvas>()) {
    Node& node = canvas->GetNode();
    // Nested canvases are walked with their root.
    if (node.Parent() && node.Parent()->GetComponentInParent<Canvas>(true)) continue;
    if (!canvas->IsActiveAndEnabled() || canvas->renderMode == CanvasRenderMode::WorldSpace) continue;
    int depth = 0;
    Walk(node, screen, canvas->SortOrder(), sequence++, depth, hits, true);
  }
  std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
    if (a.result.sortOrder != b.result.sortOrder) return a.result.sortOrder > b.result.sortOrder;
    if (a.canvasSequence != b.canvasSequence) return a.canvasSequence > b.canvasSequence;
    return a.result.depth > b.result.depth;
  });
  std::vector<RaycastResult> out;
  out.reserve(hits.size());
  for (Hit& h : hits) out.push_back(std::move(h.result));
  return out;
}

RaycastResult GraphicRaycaster::Raycast(const World& world, glm::vec2 screen) {
  auto all = RaycastAll(world, screen);
  return all.empty() ? RaycastResult{} : all.front();
}

}  // namespace Mirvel::Engine
