// InputField: a line (or lines) of text the user types into.
//
// Editing: a press on the field (while interactable) selects and activates
// it (IsFocused, OnBeginEdit), and so does being selected; deselecting it,
// or DeactivateInputField, ends the edit (OnEndEdit). Typed text arrives
// through Type() (the device's keyboard, or a test) and goes in at the end,
// only while focused and not readOnly. Submit() (the keyboard's return key)
// raises OnSubmit, then ends the edit. A typed newline submits a single-line
// field and a MultiLineSubmit one; MultiLineNewline takes it as text.
//
// Every typed character passes the content type's check, one at a time
// against the text so far: IntegerNumber takes digits and a leading '-';
// DecimalNumber also one '.' or ','; Pin takes digits; Alphanumeric ASCII
// letters and digits; Name letters (any non-ASCII character counts as one),
// spaces, '\'' and '-'; EmailAddress letters, digits, one '@' and the
// address punctuation, never two '.' in a row. Standard, Autocorrected,
// Password and Custom take everything. characterLimit (0: none) counts code
// points; characters over it are dropped. Text set from code goes through
// the same checks (newlines and tabs leave a single-line field first).
// OnValueChanged(text) runs for every change, except SetTextWithoutNotify.
//
// The shown text goes to textComponent (Password and Pin as one '*' a code
// point); the placeholder node is active while the text is empty.
// The pointer and drag handlers are virtual so a specialised field can
// decide when a press takes the focus. A component of its node; a copy keeps
// settings, text and references, not the listeners or the focus.
// Thread rules: main thread only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/Selectable.h"
#include "engine/WeakPtr.h"
#include "engine/WidgetEvent.h"

namespace Mirvel::Engine {

class Node;
class Text;

enum class InputContentType {
  Standard,
  Autocorrected,
  IntegerNumber,
  DecimalNumber,
  Alphanumeric,
  Name,
  EmailAddress,
  Password,
  Pin,
  Custom
};

enum class InputLineType { SingleLine, MultiLineSubmit, MultiLineNewline };

class InputField : public Selectable, public IBeginDragHandler, public IDragHandler, public IEndDragHandler {
 public:
  InputField() = default;
  InputField(const InputField& other);

  WeakPtr<Text> textComponent;
  WeakPtr<Node> placeholder;
  bool readOnly = false;

  const std::string& GetText() const { return text_; }
  void SetText(std::string_view text) { Set(text, true); }
  void SetTextWithoutNotify(std::string_view text) { Set(text, false); }
  // What the text component shows.
  std::string DisplayText() const;

  InputContentType ContentType() const { return contentType_; }
  // Re-checks the current text against the new type.
  void SetContentType(InputContentType type);
  InputLineType LineType() const { return lineType_; }
  void SetLineType(InputLineType type);
  bool IsMultiLine() const { return lineType_ != InputLineType::SingleLine; }
  int CharacterLimit() const { return characterLimit_; }
  // Negative counts as 0; a shorter limit cuts the text.
  void SetCharacterLimit(int limit);

  bool IsFocused() const { return focused_; }
  void ActivateInputField();
  void DeactivateInputField();

  // Keyboard input (UTF-8). Ignored unless focused and not readOnly.
  void Type(std::string_view text);
  // Removes the last code point.
  void Backspace();
  void Submit();

  // The character the check lets in at the end of `text`, or 0 to refuse it.
  static char32_t Validate(InputContentType type, std::u32string_view text, char32_t ch);

  WidgetEvent<const std::string&> OnValueChanged;
  WidgetEvent<const std::string&> OnBeginEdit;
  WidgetEvent<const std::string&> OnEndEdit;
  WidgetEvent<const std::string&> OnSubmit;

  void OnPointerDown(PointerEventData& data) override;
  void OnPointerUp(PointerEventData& data) override;
  void OnBeginDrag(PointerEventData& data) override;
  void OnDrag(PointerEventData& data) override;
  void OnEndDrag(PointerEventData& data) override;
  void OnSelect() override;
  void OnDeselect() override;

 protected:
  void Start() override;
  void OnDisable() override;

 private:
  void Set(std::string_view text, bool notify);
  // Appends to `into` what passes the checks and the limit.
  void Append(std::u32string& into, std::u32string_view typed) const;
  void Changed(bool notify);
  void UpdateLabel();

  std::string text_;
  InputContentType contentType_ = InputContentType::Standard;
  InputLineType lineType_ = InputLineType::SingleLine;
  int characterLimit_ = 0;
  bool focused_ = false;
  bool dragging_ = false;
};

}  // namespace Mirvel::Engine
