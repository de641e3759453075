// RectTransformUtility: maps screen pixels to UI rectangles and back.
//
// Screen-space canvases (overlay and camera) cover the screen: the screen's
// bottom-left pixel is the bottom-left corner of the root canvas's rectangle,
// and one canvas unit is scaleFactor pixels. World-space canvases have no
// screen mapping here (the calls return false); nothing in the app puts
// pointer input on one.
//
// Stateless; reads the transforms as they are at the call. Thread rules:
// main thread only.
#pragma once

#include <glm/glm.hpp>

namespace Mirvel::Engine {

class Canvas;
class Node;
class RectTransform;

class RectTransformUtility {
 public:
  // The outermost active-or-not canvas at or above the node, or nullptr.
  static Canvas* RootCanvas(const Node& node);
  // Pixels per canvas unit of the canvas (1 when it cannot tell).
  static float ScaleFactorOf(const Canvas& canvas);

  // The world point of the screen pixel on the plane of the node's root
  // canvas. False without a screen-space canvas above the node.
  static bool ScreenPointToWorldPoint(const Node& node, glm::vec2 screen, glm::vec3& world);
  // The screen pixel in the rectangle's local units (pivot at the origin).
  static bool ScreenPointToLocalPointInRectangle(const RectTransform& rect, glm::vec2 screen, glm::vec2& local);
  // Inside means min edges included, max edges excluded, so two rectangles
  // that touch never both contain a point.
  static bool RectangleContainsScreenPoint(const RectTransform& rect, glm::vec2 screen);
  // Where a world point under a screen-space canvas shows on the screen.
  static bool WorldToScreenPoint(const Node& node, glm::vec3 world, glm::vec2& screen);
};

}  // namespace Mirvel::Engine
