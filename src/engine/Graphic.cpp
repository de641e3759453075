/*
 * Looks up the rectangle and canvas at every call instead of storing them, and asks for a layout
 * rebuild only when the node has a rectangle.
 */
#include "engine/Graphic.h"

#include "engine/Canvas.h"
#include "engine/LayoutRebuilder.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"

namespace Mirvel::Engine {

RectTransform* Graphic::GetRectTransform() const { return GetNode().GetComponent<RectTransform>(); }

Canvas* Graphic::GetCanvas() const { return GetNode().GetComponentInParent<Canvas>(true); }

void Graphic::Awake() {
  if (!GetRectTransform()) GetNode().AddComponent<RectTransform>();
}

void Graphic::SetLayoutDirty() {
  if (RectTransform* rt = GetRectTransform()) LayoutRebuilder::MarkLayoutForRebuild(*rt);
}

}  // namespace Mirvel::Engine
