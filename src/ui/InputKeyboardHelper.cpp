/*
 * Keeps a text field's caret clear of the on-screen keyboard. Edit events, size changes and
 * keyboard reports lead to ScrollToCaret, which compares caret and keyboard in canvas units,
 * enlarges the scrolled content and moves it up. An edit must have begun before a keyboard report
 * counts, and size changes scroll only after such a report. The end of the edit takes the
 * enlargement back and schedules the return of the scroll position.
 */
#include "ui/InputKeyboardHelper.h"

#include <cmath>

#include "engine/Camera.h"
#include "engine/Canvas.h"
#include "engine/InputField.h"
#include "engine/LayoutElement.h"
#include "engine/LayoutRebuilder.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/Screen.h"
#include "engine/ScrollRect.h"
#include "engine/VerticalLayoutGroup.h"
#include "engine/World.h"
#include "platform/device/NativeKeyboard.h"

namespace Mirvel::UI {

namespace {
// Halves to even, as the keyboard's height is converted everywhere here.
int ToInt(float v) { return static_cast<int>(std::nearbyint(v)); }
}  // namespace

void InputKeyboardHelper::OnEnable() {
  // References already set are kept; this lookup and the two below fill only empty ones.
  if (!parentScroller) parentScroller = Engine::MakeWeak(GetNode().GetComponentInParent<Engine::ScrollRect>(true));
  if (Engine::ScrollRect* scroller = parentScroller.Get())
    if (Engine::RectTransform* content = scroller->content.Get()) {
      if (!_contentLayoutGroup)
        _contentLayoutGroup = Engine::MakeWeak(content->GetNode().GetComponent<Engine::VerticalLayoutGroup>());
      if (!_contentLayoutElement)
        _contentLayoutElement = Engine::MakeWeak(content->GetNode().GetComponent<Engine::LayoutElement>());
    }
  if (Engine::InputField* field = resizeVerticalInputField.Get()) {
    beginToken_ = field->OnBeginEdit.Subscribe([this](const std::string&) { OnResizeVerticalBeginEdit(); });
    endToken_ = field->OnEndEdit.Subscribe([this](const std::string&) { OnResizeVerticalEndEdit(); });
    if (auto* rect = field->GetNode().GetComponent<Engine::RectTransform>())
      sizeToken_ = rect->OnDimensionsChanged.Subscribe([this, weak = rect->Weak<Engine::RectTransform>()] {
        if (Engine::RectTransform* r = weak.Get()) OnResizeVerticalSizeChanged(r->Rect().Size());
      });
  }
  keyboardToken_ = Platform::Device::NativeKeyboard::Of(GetWorld()).OnKeyboardHeightChanged.Subscribe(
      [this](int pixels) { OnKeyboardHeightChanged(pixels); });
}

void InputKeyboardHelper::OnDisable() {
  beginToken_.Remove();
  endToken_.Remove();
  sizeToken_.Remove();
  keyboardToken_.Remove();
}

Engine::Canvas* InputKeyboardHelper::Canvas() {
  if (!canvas_)
    if (Engine::InputField* field = resizeVerticalInputField.Get())
      canvas_ = Engine::MakeWeak(field->GetNode().GetComponentInParent<Engine::Canvas>(true));
  return canvas_.Get();
}

void InputKeyboardHelper::OnResizeVerticalBeginEdit() {
  didBeginEdit = true;
  if (Engine::ScrollRect* scroller = parentScroller.Get()) oldScrollNormPos = scroller->VerticalNormalizedPosition();
}

void InputKeyboardHelper::OnKeyboardHeightChanged(int pixels) {
  // Stored before the early return, so a small or zero height is remembered too. That return
  // leaves an enlargement alone: a closing keyboard does not shrink the content, the end of the
  // edit does.
  _lastKeyboardHeight = static_cast<float>(pixels);
  if (pixels <= kKeyboardShownPixels || !didBeginEdit) return;
  isEditing = true;
  // A keyboard that changes height while the content is enlarged (another
  // layout, suggestions shown) moves the enlargement with it.
  if (_isScrollRectHeightIncreased) Enlarge(ToInt(_lastKeyboardHeight) - added_);
  ScrollToCaret();
}

void InputKeyboardHelper::OnResizeVerticalSizeChanged(glm::vec2 size) {
  Engine::InputField* field = resizeVerticalInputField.Get();
  // Growth in height while typing needs a new scroll, a change in width alone does not. oldHeight
  // is updated either way, so the next comparison is with the latest size.
  if (field && field->IsFocused() && isEditing && size.y != oldHeight) ScrollToCaret();
  oldHeight = size.y;
}

// Takes a relative step, negative to shrink. added_ moves only when both padding and minimum
// height were changed, so it stays the exact amount to take back. With 300 added and a keyboard
// now at 340, the caller passes 40 and added_ becomes 340.
void InputKeyboardHelper::Enlarge(int by) {
  if (by == 0) return;
  Engine::VerticalLayoutGroup* group = _contentLayoutGroup.Get();
  Engine::LayoutElement* element = _contentLayoutElement.Get();
  if (!group || !element) return;
  Engine::RectOffset padding = group->Padding();
  padding.bottom += by;
  group->SetPadding(padding);
  element->SetMinHeight(element->MinHeight() + static_cast<float>(by));
  added_ += by;
}

void InputKeyboardHelper::ScrollToCaret() {
  Engine::InputField* field = resizeVerticalInputField.Get();
  Engine::RectTransform* caret = _caret.Get();
  Engine::Canvas* canvas = Canvas();
  if (!field || !field->IsFocused() || !caret || !canvas) return;
  const float bottom = GetAbsoluteBottomY(*caret);
  const float overlap = _lastKeyboardHeight / canvas->ScaleFactor() - bottom;
  // A 600 pixel keyboard at scale 2 reaches up to 300 units. A caret bottom at 330 gives overlap
  // -30, beyond the margin of 20, so nothing moves; at 250 the overlap is 50 and the content rises
  // by 50 + minimumResizeHeight + 20.
  if (overlap <= -scrollMargin) return;
  Engine::ScrollRect* scroller = parentScroller.Get();
  Engine::RectTransform* content = scroller ? scroller->content.Get() : nullptr;
  if (!content) return;
  // Runs for the first scroll that needs room; later keyboard heights adjust the amount in
  // OnKeyboardHeightChanged until the edit ends.
  if (!_isScrollRectHeightIncreased && _contentLayoutGroup && _contentLayoutElement) {
    Enlarge(ToInt(_lastKeyboardHeight));
    _isScrollRectHeightIncreased = true;
    Engine::LayoutRebuilder::ForceRebuildLayoutImmediate(*content);
  }
  // Read after the forced rebuild, so the shift starts from the position the new layout left.
  const glm::vec2 at = content->AnchoredPosition();
  content->SetAnchoredPosition({at.x, at.y + overlap + minimumResizeHeight + scrollMargin});
}

float InputKeyboardHelper::GetAbsoluteBottomY(const Engine::RectTransform& rect) {
  Engine::Canvas* canvas = Canvas();
  const float y = rect.GetWorldCorners()[0].y;
  const float screenHeight = static_cast<float>(Engine::Screen::Of(GetWorld()).Height());
  if (!canvas || screenHeight <= 0.0f) return y;
  float fraction = y / screenHeight;
  // In overlay mode y is used as pixels. With a camera the formula takes the view's centre as y 0:
  // at orthographicSize 5, y -2 gives 3 / 10 = 0.3, which on a 2000 pixel screen at scale 2 is 300
  // canvas units.
  if (canvas->renderMode != Engine::CanvasRenderMode::ScreenSpaceOverlay)
    if (Engine::Camera* camera = canvas->worldCamera.Get())
      fraction = (y + camera->orthographicSize) / (2.0f * camera->orthographicSize);
  return fraction * screenHeight / canvas->ScaleFactor();
}

void InputKeyboardHelper::OnResizeVerticalEndEdit() {
  if (_isScrollRectHeightIncreased) {
    // Exactly what was added comes off, whatever the keyboard reports now.
    Enlarge(-added_);
    _isScrollRectHeightIncreased = false;
    Engine::ScrollRect* scroller = parentScroller.Get();
    if (Engine::RectTransform* content = scroller ? scroller->content.Get() : nullptr)
      Engine::LayoutRebuilder::ForceRebuildLayoutImmediate(*content);
    // A second edit ending within 0.1 s replaces the pending restore instead of adding another.
    GetWorld().GetScheduler().Abort(restore_);
    restore_ = GetWorld().GetScheduler().After(
        0.1, [this] {
          if (Engine::ScrollRect* s = parentScroller.Get()) s->SetVerticalNormalizedPosition(oldScrollNormPos);
        },
        Anchor().Flag());
  }
  isEditing = false;
  didBeginEdit = false;
}

}  // namespace Mirvel::UI
