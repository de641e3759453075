/*
 * Keeps an editable text as UTF-8 and decodes it to code points whenever it is changed. Text set
 * from code and typed text both go through Append, which filters them with Validate and the limit,
 * and are encoded again before being stored. Changed then refreshes the label and tells the
 * listeners. Focus is separate from selection: being selected starts an edit, but ending one
 * leaves the selection alone. Type, Backspace and Submit do nothing until ActivateInputField has
 * set the focus.
 */
#include "engine/InputField.h"

#include "engine/EventSystem.h"
#include "engine/Node.h"
#include "engine/Text.h"
#include "engine/TextMetric.h"
#include "engine/World.h"

namespace Mirvel::Engine {

namespace {

// Turns UTF-8 into code points so that limits, checks and deletion count characters, not bytes.
// Bytes C3 A9 give 3 from the lead byte, then (3 << 6) | 0x29 = 0xE9.
std::u32string Decode(std::string_view s) {
  std::u32string out;
  const std::size_t n = s.size();
  for (std::size_t i = 0; i < n;) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    std::size_t extra = 0;
    char32_t cp = 0;
    // The lead byte's high bits tell how many continuation bytes follow. A stray continuation byte
    // matches no case, leaves extra at 0 and is treated as broken.
    if ((b >> 5) == 0x6) {
      extra = 1;
      cp = b & 0x1F;
    } else if ((b >> 4) == 0xE) {
      extra = 2;
      cp = b & 0x0F;
    } else if ((b >> 3) == 0x1E) {
      extra = 3;
      cp = b & 0x07;
    }
    // The last continuation byte has to lie inside the string, so a sequence cut off at the end is
    // never read past it.
    bool ok = extra > 0 && i + extra < n;
    for (std::size_t k = 1; ok && k <= extra; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c >> 6) != 0x2) ok = false;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (!ok) {
      // A broken sequence stands for one replacement character per bad byte.
      out.push_back(U'\uFFFD');
      // Moving on by one byte only keeps a valid character after the broken one: E2 41 gives the
      // replacement character, then 'A'.
      ++i;
      continue;
    }
    out.push_back(cp);
    i += extra + 1;
  }
  return out;
}

bool IsDigit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool IsAsciiLetter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

}  // namespace

// Members are listed by hand, so a new setting has to be added here or copies lose it. focused_
// stays false, and the copy needs its own activation.
InputField::InputField(const InputField& other)
    : Selectable(other),
      textComponent(other.textComponent),
      placeholder(other.placeholder),
      readOnly(other.readOnly),
      text_(other.text_),
      contentType_(other.contentType_),
      lineType_(other.lineType_),
      characterLimit_(other.characterLimit_) {}

// Because 0 means refusal, a NUL character is dropped by Append even for the types that return ch
// unchanged.
char32_t InputField::Validate(InputContentType type, std::u32string_view text, char32_t ch) {
  switch (type) {
    case InputContentType::Standard:
    case InputContentType::Autocorrected:
    case InputContentType::Password:
    case InputContentType::Custom:
      return ch;
    case InputContentType::IntegerNumber:
      if (IsDigit(ch)) return ch;
      if (ch == U'-' && text.empty()) return ch;
      return 0;
    case InputContentType::DecimalNumber:
      if (IsDigit(ch)) return ch;
      if (ch == U'-' && text.empty()) return ch;
      // Dot and comma share one allowance: after "1.5" a comma is refused too.
      if ((ch == U'.' || ch == U',') && text.find(U'.') == std::u32string_view::npos &&
          text.find(U',') == std::u32string_view::npos)
        return ch;
      return 0;
    case InputContentType::Pin:
      return IsDigit(ch) ? ch : 0;
    case InputContentType::Alphanumeric:
      return IsDigit(ch) || IsAsciiLetter(ch) ? ch : 0;
    case InputContentType::Name:
      if (IsAsciiLetter(ch) || ch >= 0x80 || ch == U' ' || ch == U'\'' || ch == U'-') return ch;
      return 0;
    case InputContentType::EmailAddress: {
      if (IsDigit(ch) || IsAsciiLetter(ch)) return ch;
      if (ch == U'@') return text.find(U'@') == std::u32string_view::npos ? ch : 0;
      if (ch == U'.') return !text.empty() && text.back() == U'.' ? 0 : ch;
      static constexpr std::u32string_view kPunctuation = U"!#$%&'*+-/=?^_`{|}~";
      return kPunctuation.find(ch) != std::u32string_view::npos ? ch : 0;
    }
  }
  return 0;
}

// Checks each character against `into` as it grows, so earlier accepted characters count. For
// DecimalNumber, "1.2.3" becomes "1.23": the second dot is refused and the 3 still goes in.
void InputField::Append(std::u32string& into, std::u32string_view typed) const {
  for (char32_t ch : typed) {
    // Dropping the carriage return makes "\r\n" a single newline.
    if (ch == U'\r') continue;
    // Newlines and tabs depend on the line type alone and bypass Validate, so a multi-line field
    // takes them even with a numeric content type.
    if (ch == U'\n' || ch == U'\t') {
      if (!IsMultiLine()) continue;
    } else if (Validate(contentType_, into, ch) == 0) {
      continue;
    }
    if (characterLimit_ > 0 && into.size() >= static_cast<std::size_t>(characterLimit_)) continue;
    into.push_back(ch);
  }
}

// Rebuilds the text from empty, which lets the setters below re-check the current text by passing
// it in again. If the filtered result equals the stored text, neither the label nor the listeners
// are touched.
void InputField::Set(std::string_view text, bool notify) {
  std::u32string clean;
  Append(clean, Decode(text));
  std::string next = TextMetric::Encode(clean);
  if (next == text_) return;
  text_ = std::move(next);
  Changed(notify);
}

void InputField::Changed(bool notify) {
  // The label and placeholder are updated first, so listeners find them matching the new text.
  UpdateLabel();
  if (notify) OnValueChanged.Raise(text_);
}

void InputField::SetContentType(InputContentType type) {
  if (type == contentType_) return;
  contentType_ = type;
  Set(std::string(text_), true);
  // Set skips the label when the text survives unchanged, yet the display may differ: "1246"
  // switched from Standard to Pin has to turn into "****".
  UpdateLabel();
}

void InputField::SetLineType(InputLineType type) {
  if (type == lineType_) return;
  lineType_ = type;
  Set(std::string(text_), true);
}

void InputField::SetCharacterLimit(int limit) {
  characterLimit_ = limit < 0 ? 0 : limit;
  Set(std::string(text_), true);
}

std::string InputField::DisplayText() const {
  if (contentType_ == InputContentType::Password || contentType_ == InputContentType::Pin)
    return std::string(Decode(text_).size(), '*');
  return text_;
}

void InputField::UpdateLabel() {
  if (Text* label = textComponent.Get()) label->SetText(DisplayText());
  if (Node* p = placeholder.Get()) p->SetActive(text_.empty());
}

void InputField::ActivateInputField() {
  if (focused_ || !IsActiveAndEnabled() || !IsInteractable()) return;
  // Set before selecting, because OnSelect calls this method again; the second call then returns
  // at once and OnBeginEdit is raised once.
  focused_ = true;
  EventSystem& system = EventSystem::Of(GetWorld());
  if (system.CurrentSelected() != &GetNode()) system.SetSelected(&GetNode());
  OnBeginEdit.Raise(text_);
}

void InputField::DeactivateInputField() {
  if (!focused_) return;
  // Cleared before the event, so a listener that calls DeactivateInputField does not raise
  // OnEndEdit a second time.
  focused_ = false;
  OnEndEdit.Raise(text_);
}

void InputField::Type(std::string_view typed) {
  if (!focused_ || readOnly || !IsInteractable()) return;
  std::u32string current = Decode(text_);
  const std::u32string input = Decode(typed);
  // Characters up to a submitting newline go in; the newline ends the edit.
  std::size_t end = 0;
  bool submit = false;
  for (; end < input.size(); ++end) {
    if (input[end] == U'\n' && lineType_ != InputLineType::MultiLineNewline) {
      submit = true;
      break;
    }
  }
  // Only the part before the submitting newline is added. Typing "ab\ncd" into a single-line field
  // appends "ab", raises OnValueChanged, then submits; "cd" is dropped.
  Append(current, std::u32string_view(input).substr(0, end));
  std::string next = TextMetric::Encode(current);
  if (next != text_) {
    text_ = std::move(next);
    Changed(true);
  }
  if (submit) Submit();
}

void InputField::Backspace() {
  if (!focused_ || readOnly || !IsInteractable() || text_.empty()) return;
  std::u32string current = Decode(text_);
  // The guard above rules out empty text, on which pop_back would be undefined. A character built
  // from several code points loses just its last one.
  current.pop_back();
  text_ = TextMetric::Encode(current);
  Changed(true);
}

void InputField::Submit() {
  if (!focused_) return;
  // A listener of OnSubmit may destroy this field, so the weak handle is tested before any member
  // is used again.
  auto self = Weak<InputField>();
  OnSubmit.Raise(text_);
  if (self) DeactivateInputField();
}

void InputField::OnPointerDown(PointerEventData& data) {
  Selectable::OnPointerDown(data);
  // Still selected after a submit: the press alone has to bring the focus back.
  if (IsInteractable()) ActivateInputField();
}
void InputField::OnPointerUp(PointerEventData& data) { Selectable::OnPointerUp(data); }
void InputField::OnBeginDrag(PointerEventData&) { dragging_ = true; }
void InputField::OnDrag(PointerEventData&) {}
void InputField::OnEndDrag(PointerEventData&) { dragging_ = false; }

void InputField::OnSelect() {
  Selectable::OnSelect();
  ActivateInputField();
}

// The edit ends before the base class handles the deselection; OnDisable keeps the same order.
void InputField::OnDeselect() {
  DeactivateInputField();
  Selectable::OnDeselect();
}

void InputField::Start() { UpdateLabel(); }

void InputField::OnDisable() {
  DeactivateInputField();
  Selectable::OnDisable();
}

}  // namespace Mirvel::Engine
