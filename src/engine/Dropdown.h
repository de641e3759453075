// Dropdown: a choice among options (text, optional image) shown in a caption
// and chosen from a list that opens on a click.
//
// value is the index of the chosen option, kept within the options (0 when
// there are none). SetValue raises OnValueChanged(value) when it changes and
// refreshes the caption; SetValueWithoutNotify only refreshes. Changing the
// options refreshes the caption and re-clamps the value (without an event;
// ClearOptions goes back to 0).
//
// Show() opens the list (a click does the same while interactable): the
// template node, when set, is activated and stands for the list; Hide()
// closes it. SelectOption(i) is a tap on the i-th item of the open list: it
// sets the value and closes the list. Nothing is drawn, so the list has no
// item nodes of its own. Deselecting the dropdown closes an open list.
//
// A component of its node; a copy keeps options, value and references, not
// the listeners or the open list. Thread rules: main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Selectable.h"
#include "engine/WeakPtr.h"
#include "engine/WidgetEvent.h"

namespace Mirvel::Engine {

class Node;
class Text;
class Texture2D;

struct DropdownOption {
  std::string text;
  std::shared_ptr<Texture2D> image;
};

class Dropdown : public Selectable, public IPointerClickHandler {
 public:
  Dropdown() = default;
  Dropdown(const Dropdown& other)
      : Selectable(other),
        captionText(other.captionText),
        templateNode(other.templateNode),
        options_(other.options_),
        value_(other.value_) {}

  WeakPtr<Text> captionText;
  WeakPtr<Node> templateNode;

  const std::vector<DropdownOption>& Options() const { return options_; }
  void SetOptions(std::vector<DropdownOption> options);
  void AddOptions(const std::vector<std::string>& texts);
  void AddOptions(std::vector<DropdownOption> options);
  void ClearOptions();

  int Value() const { return value_; }
  void SetValue(int value) { Set(value, true); }
  void SetValueWithoutNotify(int value) { Set(value, false); }
  // Writes the chosen option's text into the caption (empty without options).
  void RefreshShownValue();

  bool IsExpanded() const { return expanded_; }
  void Show();
  void Hide();
  // A tap on an item of the open list; ignored while the list is closed or
  // for an index that names no option.
  void SelectOption(int index);

  WidgetEvent<int> OnValueChanged;

  void OnPointerClick(PointerEventData& data) override;
  void OnDeselect() override;

 protected:
  void Start() override;
  void OnDisable() override;

 private:
  void Set(int value, bool notify);
  int Clamp(int value) const;

  std::vector<DropdownOption> options_;
  int value_ = 0;
  bool expanded_ = false;
};

}  // namespace Mirvel::Engine
