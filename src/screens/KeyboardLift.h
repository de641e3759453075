// KeyboardLift: lifts a form above the on-screen keyboard through its
// layout's padding, so its main button clears the keyboard. The lift is
// measured from the resting padding: a second keyboard report while lifted
// would otherwise drop the button under the keyboard. A closed keyboard
// (height 0) puts the resting padding back.
// Thread rules: main thread only.
#pragma once

#include "engine/RectOffset.h"

namespace Mirvel::Engine {
class Node;
class VerticalLayoutGroup;
}  // namespace Mirvel::Engine

namespace Mirvel::Screens {

// The lower edge of `control`'s rectangle in screen pixels (its canvas may
// draw through a camera, whose world units are not pixels); 0 without one.
float BottomPixelsOnScreen(const Engine::Node* control);

// Pads `layout` so `control` stands `margin` pixels above a keyboard
// `keyboardHeight` pixels high, and rebuilds the layout at once.
void LiftAboveKeyboard(Engine::VerticalLayoutGroup& layout, const Engine::RectOffset& restingPadding,
                       const Engine::Node* control, int keyboardHeight, float margin);

}  // namespace Mirvel::Screens
