// GraphicRaycaster: which UI graphics lie under a screen point, topmost
// first. Candidates are graphics that are active and enabled, have
// raycastTarget set and a RectTransform that contains the point, under an
// active and enabled screen-space canvas, with no enabled CanvasGroup above
// them that has blocksRaycasts off (a disabled nested canvas hides its part
// too).
//
// Order: higher root-canvas sort order first; within one sort order the
// canvas that comes later in the scenes first; within a canvas the graphic
// drawn later first (later siblings, and children after their parent).
//
// Stateless; walks the loaded scenes at each call. Thread rules: main thread only.
#pragma once

#include <vector>

#include <glm/glm.hpp>

#include "engine/PointerEventData.h"

namespace Mirvel::Engine {

class World;

class GraphicRaycaster {
 public:
  static std::vector<RaycastResult> RaycastAll(const World& world, glm::vec2 screen);
  // The topmost hit, or an invalid result.
  static RaycastResult Raycast(const World& world, glm::vec2 screen);
  static bool IsScreenPointOverUI(const World& world, glm::vec2 screen) { return Raycast(world, screen).IsValid(); }
};

}  // namespace Mirvel::Engine
