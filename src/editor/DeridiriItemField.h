// DeridiriItemField: a labelled value of an editor (a date, a text, an
// audio file): assigned, it shows its value in an editable input or a
// read-only label; unassigned, it shows its add button. The editor that
// fills it hands it three callbacks: onAssign gets the text at the input's
// end of edit, onSelect gets the empty text from the add button (or the
// label's tap) and onClear comes from the clear button. Both buttons do
// nothing while the list under the field scrolls.
//
// Filling from code (SetValue without invokeCallback, Clear) raises no
// callback, so a refill never writes back what it shows.
// Owner: its node in an editor. Thread rules: main thread only.
#pragma once

#include <functional>
#include <string>

#include "engine/Component.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class Button;
class InputField;
class Node;
class Text;
}  // namespace Mirvel::Engine

namespace Mirvel::Editor {

class AbstractOrganizer;

class DeridiriItemField : public Engine::Component {
 public:
  // Exactly one of the two is shown.
  Engine::WeakPtr<Engine::Node> Assigned;
  Engine::WeakPtr<Engine::Node> Unassigned;
  Engine::WeakPtr<Engine::Text> title;
  Engine::WeakPtr<Engine::InputField> valueInputField;
  Engine::WeakPtr<Engine::Text> valueLabel;
  Engine::WeakPtr<Engine::Button> assignButton;
  Engine::WeakPtr<Engine::Button> clearButton;
  std::function<void(const std::string&)> onAssign;
  std::function<void(const std::string&)> onSelect;
  std::function<void()> onClear;
  // Found among the parents when the field wakes, unless set.
  Engine::WeakPtr<AbstractOrganizer> parentOrganizer;

  std::string Title() const;
  void SetTitle(const std::string& text);

  // Shows `text` in the label (readOnly) or the input, and the assigned
  // state; with invokeCallback onAssign(text) is raised when set.
  void SetValue(const std::string& text, bool invokeCallback, bool readOnly);
  // The input's end of edit: the typed text reaches onAssign.
  void UpdateValue(const std::string& text);
  // Shows the unassigned state; texts and callbacks stay.
  void Clear();
  void OnClearButtonPressed();
  void OnAddButtonPressed();

  bool IsAssigned() const { return assigned_; }
  bool IsReadOnly() const { return readOnly_; }
  // The text last shown (label or input).
  const std::string& Value() const { return value_; }

 protected:
  void Awake() override;

 private:
  bool ListScrolling() const;

  bool assigned_ = false;
  bool readOnly_ = true;
  std::string value_;
};

}  // namespace Mirvel::Editor
