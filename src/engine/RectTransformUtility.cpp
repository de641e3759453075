/*
 * Converts between screen pixels and world points by way of the root canvas's local plane. A pixel
 * is scaled to canvas units, offset by the canvas rectangle's minimum corner and taken to world
 * space; the rectangle calls then bring that point into the rectangle's own units.
 * WorldToScreenPoint runs the canvas steps backwards. Without a screen-space root canvas each
 * mapping returns false and leaves its output untouched.
 */
#include "engine/RectTransformUtility.h"

#include <cmath>

#include "engine/Canvas.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"

namespace Mirvel::Engine {

namespace {
bool ScreenSpace(const Canvas& canvas) { return canvas.renderMode != CanvasRenderMode::WorldSpace; }

glm::vec2 CanvasOrigin(const Canvas& canvas) {
  if (auto* rt = canvas.GetNode().GetComponent<RectTransform>()) return rt->Rect().Min();
  return glm::vec2(0.0f);
}
}  // namespace

Canvas* RectTransformUtility::RootCanvas(const Node& node) {
  Canvas* root = nullptr;
  // Climbs to the top without stopping at the first match, so a nested canvas gives way to the
  // outermost one.
  for (const Node* n = &node; n; n = n->Parent())
    if (auto* c = n->GetComponent<Canvas>()) root = c;
  return root;
}

float RectTransformUtility::ScaleFactorOf(const Canvas& canvas) {
  const float f = canvas.ScaleFactor();
  return (f > 0 && std::isfinite(f)) ? f : 1.0f;
}

bool RectTransformUtility::ScreenPointToWorldPoint(const Node& node, glm::vec2 screen, glm::vec3& world) {
  Canvas* canvas = RootCanvas(node);
  if (!canvas || !ScreenSpace(*canvas)) return false;
  // With a centred pivot, a 960 by 540 canvas rectangle has its minimum at (-480, -270); at scale
  // factor 2, pixel (960, 540) becomes (480, 270) units and lands on (0, 0).
  const glm::vec2 local = CanvasOrigin(*canvas) + screen / ScaleFactorOf(*canvas);
  world = canvas->GetNode().TransformPoint(glm::vec3(local, 0.0f));
  return true;
}

bool RectTransformUtility::ScreenPointToLocalPointInRectangle(const RectTransform& rect, glm::vec2 screen,
                                                              glm::vec2& local) {
  glm::vec3 world;
  if (!ScreenPointToWorldPoint(rect.GetNode(), screen, world)) return false;
  const glm::vec3 p = rect.GetNode().InverseTransformPoint(world);
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;  // a zero scale has no inside
  local = glm::vec2(p);
  return true;
}

bool RectTransformUtility::RectangleContainsScreenPoint(const RectTransform& rect, glm::vec2 screen) {
  glm::vec2 p;
  if (!ScreenPointToLocalPointInRectangle(rect, screen, p)) return false;
  const Engine::Rect r = rect.Rect();
  const glm::vec2 lo = r.Min();
  const glm::vec2 hi = r.Max();
  return p.x >= lo.x && p.x < hi.x && p.y >= lo.y && p.y < hi.y;
}

bool RectTransformUtility::WorldToScreenPoint(const Node& node, glm::vec3 world, glm::vec2& screen) {
  Canvas* canvas = RootCanvas(node);
  if (!canvas || !ScreenSpace(*canvas)) return false;
  const glm::vec3 local = canvas->GetNode().InverseTransformPoint(world);
  // The origin comes off before scaling because it is in canvas units, not pixels.
  screen = (glm::vec2(local) - CanvasOrigin(*canvas)) * ScaleFactorOf(*canvas);
  return true;
}

}  // namespace Mirvel::Engine
