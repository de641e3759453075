// RectTransformExtensions: set one edge of a UI rectangle, in its parent's
// units, leaving the other offsets as they are. left and bottom are the
// lower-left offset; right and top are the upper-right offset negated, so a
// positive value always moves the edge inwards.
// Stateless. Thread rules: main thread only (it changes a rectangle).
#pragma once

namespace Mirvel::Engine {
class RectTransform;
}

namespace Mirvel::UI {

struct RectTransformExtensions {
  static void SetLeft(Engine::RectTransform& rt, float left);
  static void SetRight(Engine::RectTransform& rt, float right);
  static void SetTop(Engine::RectTransform& rt, float top);
  static void SetBottom(Engine::RectTransform& rt, float bottom);
};

}  // namespace Mirvel::UI
