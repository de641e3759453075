/*
 * Moves the element by adding each pointer step to its anchored position, and switches its canvas
 * group between a dragging and a resting state around that. Awake takes the resting values that
 * the Reset methods write back, so it has to run before them. dragIsEnable gates the drag events
 * and the resets, but not pointer down and up or the two setters. Rectangle, group and parent are
 * held weakly and looked up at each use; when one is gone, its step is skipped.
 */
#include "content/ContentUIDrag.h"

#include <cmath>

#include "engine/Canvas.h"
#include "engine/CanvasGroup.h"
#include "engine/CloneMap.h"
#include "engine/Node.h"
#include "engine/PointerEventData.h"
#include "engine/RectTransform.h"

namespace Mirvel::Content {

ContentUIDrag::ContentUIDrag(const ContentUIDrag& other)
    : Engine::Component(other), dragIsEnable(other.dragIsEnable), canvas(other.canvas), alphaOnDrag(other.alphaOnDrag) {}

// The copied handle still points at the source's canvas, so it goes through the clone map.
void ContentUIDrag::OnCloned(const Engine::CloneMap& map) { canvas = map.Map(canvas); }

void ContentUIDrag::Awake() {
  Engine::Node& node = GetNode();
  auto* rect = node.GetComponent<Engine::RectTransform>();
  if (!rect) rect = node.AddComponent<Engine::RectTransform>();
  auto* group = node.GetComponent<Engine::CanvasGroup>();
  if (!group) group = node.AddComponent<Engine::CanvasGroup>();
  rect_ = rect->Weak<Engine::RectTransform>();
  group_ = group->Weak<Engine::CanvasGroup>();
  startAlpha_ = group->Alpha();
  startPosition_ = rect->AnchoredPosition();
  if (Engine::Node* parent = node.Parent()) startParent_ = parent->Weak();
}

void ContentUIDrag::ResetPosition() {
  if (!dragIsEnable) return;
  if (Engine::RectTransform* rect = Rect()) rect->SetAnchoredPosition(startPosition_);
}

void ContentUIDrag::ResetParent() {
  if (!dragIsEnable) return;
  if (Engine::Node* parent = startParent_.Get()) GetNode().SetParent(parent, true);
}

void ContentUIDrag::ResetCanvasGroup() {
  if (!dragIsEnable) return;
  if (Engine::CanvasGroup* group = group_.Get()) {
    group->SetAlpha(startAlpha_);
    group->SetBlocksRaycasts(true);
  }
}

void ContentUIDrag::Reset() {
  // The parent comes first: reparenting keeps the world position and so changes the anchored one,
  // which ResetPosition then overwrites. In the other order the element would end up away from its
  // start.
  ResetParent();
  ResetPosition();
  ResetCanvasGroup();
}

void ContentUIDrag::SetParent(Engine::RectTransform* parent) {
  // A node cannot become its own parent, and null is ignored, not taken as a wish to detach.
  if (parent && &parent->GetNode() != &GetNode()) GetNode().SetParent(&parent->GetNode(), true);
}

void ContentUIDrag::SetPosition(glm::vec2 anchoredPosition) {
  if (Engine::RectTransform* rect = Rect()) rect->SetAnchoredPosition(anchoredPosition);
}

void ContentUIDrag::OnPointerDown(Engine::PointerEventData&) { onPointerDown.Raise(Rect()); }

void ContentUIDrag::OnPointerUp(Engine::PointerEventData&) { onPointerUp.Raise(Rect()); }

void ContentUIDrag::OnBeginDrag(Engine::PointerEventData&) {
  if (!dragIsEnable) return;
  if (Engine::CanvasGroup* group = group_.Get()) {
    group->SetAlpha(alphaOnDrag);
    group->SetBlocksRaycasts(false);
  }
  onStartDrag.Raise(Rect());
}

void ContentUIDrag::OnDrag(Engine::PointerEventData& data) {
  if (!dragIsEnable) return;
  Engine::RectTransform* rect = Rect();
  if (!rect) return;
  float scale = 1.0f;
  if (Engine::Canvas* c = canvas.Get()) scale = c->ScaleFactor();
  // A canvas scaled to nothing would send the element to infinity.
  if (!(scale > 0.0f) || !std::isfinite(scale)) scale = 1.0f;
  // At a scale factor of 2, a pointer step of 10 pixels moves the element 5 units.
  rect->SetAnchoredPosition(rect->AnchoredPosition() + data.delta / scale);
}

void ContentUIDrag::OnEndDrag(Engine::PointerEventData&) {
  if (!dragIsEnable) return;
  if (Engine::CanvasGroup* group = group_.Get()) {
    group->SetAlpha(startAlpha_);
    group->SetBlocksRaycasts(true);
  }
  onStopDrag.Raise(Rect());
}

}  // namespace Mirvel::Content
