// PointerEventData: what the event system knows about one pointer (a finger,
// or the mouse as pointer -1) and hands to every pointer handler: where it is
// and was pressed, how it moved this frame, which nodes it is over, pressed
// and dragging, and whether the press can still become a click.
//
// Owned by the EventSystem for as long as the pointer is down (the mouse's for
// as long as the mouse is present); handlers get it by reference for the
// call only. Node references are weak: a node destroyed in a handler reads as
// none afterwards. Positions are screen pixels, origin bottom-left.
//
// Thread rules: main thread only.
#pragma once

#include <vector>

#include <glm/glm.hpp>

#include "engine/WeakPtr.h"

namespace Mirvel::Engine {

class Node;
class Graphic;

struct RaycastResult {
  WeakPtr<Node> node;
  WeakPtr<Graphic> graphic;
  glm::vec2 screenPosition{0.0f};
  int sortOrder = 0;
  // Place in drawing order inside its canvas (higher is drawn later, on top).
  int depth = 0;

  Node* GetNode() const { return node.Get(); }
  bool IsValid() const { return node.Get() != nullptr; }
};

struct PointerEventData {
  static constexpr int kMousePointerId = -1;

  int pointerId = 0;
  glm::vec2 position{0.0f};
  // Movement since the previous frame.
  glm::vec2 delta{0.0f};
  glm::vec2 pressPosition{0.0f};
  // Wheel movement this frame (mouse only).
  glm::vec2 scrollDelta{0.0f};

  // The node under the pointer that took the enter event, and every node
  // from it up to the root the pointer is inside.
  WeakPtr<Node> pointerEnter;
  std::vector<WeakPtr<Node>> hovered;
  // The handler of the press (pointer down, else click), and the node hit.
  WeakPtr<Node> pointerPress;
  WeakPtr<Node> rawPointerPress;
  WeakPtr<Node> lastPress;
  // The drag handler for this press (also before the drag has begun).
  WeakPtr<Node> pointerDrag;
  RaycastResult pointerCurrentRaycast;
  RaycastResult pointerPressRaycast;

  int clickCount = 0;
  double clickTime = 0;
  bool eligibleForClick = false;
  bool dragging = false;
  // A handler may clear it in its potential-drag call to start dragging at
  // once (a slider does not wait for the threshold).
  bool useDragThreshold = true;
  // Set by a handler that consumed the event.
  bool used = false;

  bool IsPointerMoving() const { return delta.x != 0 || delta.y != 0; }
};

}  // namespace Mirvel::Engine
