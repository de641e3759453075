// DatePicker: the small date entry inside a prompt window: a dropdown of the
// months (January first) and text fields for the day and the year.
//
// month() is the chosen dropdown index + 1; day() and year() are the whole
// numbers in their fields, none while a field holds anything else (empty
// included). Date() is the picked calendar date, none unless the three make
// a real one (31 April or 29 February 2023 are not).
//
// Owner: its node, inside the prompt window. Build() makes the parts under
// a node; a scene may wire its own instead. Thread rules: main thread only.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "engine/Component.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class Dropdown;
class InputField;
class Node;
class World;
}  // namespace Mirvel::Engine

namespace Mirvel::UI {

class DatePicker : public Engine::Component {
 public:
  Engine::WeakPtr<Engine::Dropdown> monthDropdown;
  Engine::WeakPtr<Engine::InputField> dayInput;
  Engine::WeakPtr<Engine::InputField> yearInput;

  int month() const;
  std::optional<int> day() const;
  std::optional<int> year() const;
  std::optional<std::chrono::year_month_day> Date() const;

  // The whole number a text spells (an optional '-' and digits, nothing
  // else, within int); none otherwise.
  static std::optional<int> WholeNumber(std::string_view text);
  static std::optional<int> WholeNumberIn(const Engine::InputField* field);

  // A node `name` under `parent` carrying a DatePicker with its month
  // dropdown and its two number fields.
  static DatePicker* Build(Engine::World& world, Engine::Node* parent, const char* name = "DatePicker");
};

}  // namespace Mirvel::UI
