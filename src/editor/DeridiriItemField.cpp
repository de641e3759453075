/*
 * Switches a field between its assigned and unassigned look and passes edits and button taps on to
 * the editor's callbacks. Awake wires the widgets to the handlers. An end of edit runs
 * UpdateValue, which is SetValue with the callback on, while code filling the field leaves it off.
 * The callbacks are looked up when an event arrives, so an editor may set or swap them after the
 * field has woken.
 */
#include "editor/DeridiriItemField.h"

#include "editor/AbstractOrganizer.h"
#include "engine/Button.h"
#include "engine/InputField.h"
#include "engine/Node.h"
#include "engine/Text.h"

namespace Mirvel::Editor {

namespace {

void Show(const Engine::WeakPtr<Engine::Node>& node, bool shown) {
  if (Engine::Node* n = node.Get()) n->SetActive(shown);
}

}  // namespace

// The buttons and the input must be set before this runs, since this is where they are wired. The
// handlers hold the field weakly and do nothing once it is gone.
void DeridiriItemField::Awake() {
  if (!parentOrganizer.Get())
    if (auto* list = GetNode().GetComponentInParent<AbstractOrganizer>(true))
      parentOrganizer = list->Weak<AbstractOrganizer>();
  auto weak = Weak<DeridiriItemField>();
  if (Engine::Button* add = assignButton.Get())
    Listen(add->OnClick(), [weak] {
      if (DeridiriItemField* self = weak.Get()) self->OnAddButtonPressed();
    });
  if (Engine::Button* clear = clearButton.Get())
    Listen(clear->OnClick(), [weak] {
      if (DeridiriItemField* self = weak.Get()) self->OnClearButtonPressed();
    });
  if (Engine::InputField* input = valueInputField.Get())
    Listen(input->OnEndEdit, [weak](const std::string& text) {
      if (DeridiriItemField* self = weak.Get()) self->UpdateValue(text);
    });
}

std::string DeridiriItemField::Title() const {
  const Engine::Text* text = title.Get();
  return text ? text->GetText() : std::string();
}

void DeridiriItemField::SetTitle(const std::string& text) {
  if (Engine::Text* t = title.Get()) t->SetText(text);
}

void DeridiriItemField::SetValue(const std::string& text, bool invokeCallback, bool readOnly) {
  // Kept even when neither input nor label is set, so Value() still answers.
  value_ = text;
  readOnly_ = readOnly;
  Engine::InputField* input = valueInputField.Get();
  if (input) {
    input->GetNode().SetActive(!readOnly);
    // The shown text is no edit: no change event may run back into the editor.
    if (!readOnly) input->SetTextWithoutNotify(text);
  }
  if (Engine::Text* label = valueLabel.Get()) {
    label->GetNode().SetActive(readOnly);
    if (readOnly) label->SetText(text);
  }
  Show(Unassigned, false);
  Show(Assigned, true);
  // Set before the callback runs: an editor that answers with Clear leaves the field unassigned.
  assigned_ = true;
  // A copy runs: the editor's answer may refill this field and replace its callbacks.
  if (invokeCallback && onAssign) {
    const auto assign = onAssign;
    assign(text);
  }
}

void DeridiriItemField::UpdateValue(const std::string& text) { SetValue(text, true, false); }

// Value() still returns the old text afterwards; IsAssigned tells whether it is in use.
void DeridiriItemField::Clear() {
  Show(Unassigned, true);
  Show(Assigned, false);
  assigned_ = false;
}

bool DeridiriItemField::ListScrolling() const {
  const AbstractOrganizer* list = parentOrganizer.Get();
  return list && list->isScrolling;
}

void DeridiriItemField::OnClearButtonPressed() {
  if (ListScrolling() || !onClear) return;
  // Runs a copy, since the editor may replace onClear from inside the call, which would destroy
  // the function while it executes.
  const auto clear = onClear;
  clear();
}

void DeridiriItemField::OnAddButtonPressed() {
  if (ListScrolling() || !onSelect) return;
  const auto select = onSelect;
  select("");
}

}  // namespace Mirvel::Editor
