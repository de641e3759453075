// InputKeyboardHelper: keeps the caret of a vertically growing text field
// above the on-screen keyboard by scrolling the scroll view it sits in.
// While an edit has begun and the keyboard is taller than 100 pixels, the
// list's content is enlarged once by the keyboard's height (bottom padding
// and minimum height) and moved up so that the caret clears the keyboard by
// 20 units; the enlargement follows the keyboard's latest height and is
// taken back, exactly, when the edit ends, and the list's scroll position is
// restored 0.1 s later.
//
// Its subscriptions (the field's edit events and the keyboard) last while it
// is active. Thread rules: main thread only.
#pragma once

#include <glm/glm.hpp>

#include "engine/Component.h"

namespace Mirvel::Engine {
class Canvas;
class InputField;
class LayoutElement;
class RectTransform;
class ScrollRect;
class VerticalLayoutGroup;
}  // namespace Mirvel::Engine

namespace Mirvel::UI {

class InputKeyboardHelper : public Engine::Component {
 public:
  static constexpr float scrollMargin = 20.0f;
  static constexpr int kKeyboardShownPixels = 100;

  Engine::WeakPtr<Engine::InputField> resizeVerticalInputField;
  Engine::WeakPtr<Engine::ScrollRect> parentScroller;
  Engine::WeakPtr<Engine::VerticalLayoutGroup> _contentLayoutGroup;
  Engine::WeakPtr<Engine::LayoutElement> _contentLayoutElement;
  bool _isScrollRectHeightIncreased = false;
  Engine::WeakPtr<Engine::RectTransform> _caret;
  float _lastKeyboardHeight = 0.0f;
  bool isEditing = false;
  bool didBeginEdit = false;
  float oldScrollNormPos = 1.0f;
  float oldHeight = 0.0f;
  // The growing field's smallest height: the caret is kept this far above
  // the keyboard too, so the line being typed stays in view as it grows.
  float minimumResizeHeight = 0.0f;

  void OnResizeVerticalBeginEdit();
  void OnResizeVerticalEndEdit();
  void OnResizeVerticalSizeChanged(glm::vec2 size);
  void OnKeyboardHeightChanged(int pixels);
  void ScrollToCaret();
  float GetAbsoluteBottomY(const Engine::RectTransform& rect);
  Engine::Canvas* Canvas();
  // What the content was enlarged by (0 when it is not).
  int AddedHeight() const { return added_; }

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  void Enlarge(int by);

  Engine::WeakPtr<Engine::Canvas> canvas_;
  int added_ = 0;
  Engine::EventToken beginToken_, endToken_, sizeToken_, keyboardToken_;
  Engine::ScheduleHandle restore_;
};

}  // namespace Mirvel::UI
