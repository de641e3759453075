/*
 * Reads a month dropdown and two text fields as a calendar date, and can build those widgets
 * itself. Date() combines the three readings and gives a result only when each one is present, in
 * range and part of a real day. The picker caches no values: every call reads the widgets again
 * through weak handles, so an unwired or destroyed part counts as no value.
 */
#include "ui/DatePicker.h"

#include <charconv>
#include <string>
#include <vector>

#include "engine/Dropdown.h"
#include "engine/HorizontalLayoutGroup.h"
#include "engine/Image.h"
#include "engine/InputField.h"
#include "engine/LayoutElement.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/Text.h"
#include "engine/World.h"

namespace Mirvel::UI {

namespace {

constexpr float kRowHeight = 100.0f;

// The input field and its touch area share one node, while the text it shows sits on a child that
// is linked through textComponent.
Engine::InputField* NumberField(Engine::World& world, Engine::Node* parent, const char* name) {
  Engine::Node* node = world.CreateNode(name, parent);
  node->AddComponent<Engine::RectTransform>();
  node->AddComponent<Engine::Image>();  // where a finger focuses it
  auto* field = node->AddComponent<Engine::InputField>();
  auto* label = world.CreateNode("Text", node)->AddComponent<Engine::Text>();
  label->SetRaycastTarget(false);  // the field's image takes the touch
  field->textComponent = label->Weak<Engine::Text>();
  field->SetContentType(Engine::InputContentType::IntegerNumber);
  return field;
}

}  // namespace

// The dropdown counts from 0, so index 3 gives 4 for April. Without a dropdown the result is 0,
// which Date() refuses as below 1.
int DatePicker::month() const {
  const Engine::Dropdown* dropdown = monthDropdown.Get();
  return dropdown ? dropdown->Value() + 1 : 0;
}

std::optional<int> DatePicker::day() const { return WholeNumberIn(dayInput.Get()); }

std::optional<int> DatePicker::year() const { return WholeNumberIn(yearInput.Get()); }

std::optional<std::chrono::year_month_day> DatePicker::Date() const {
  const std::optional<int> d = day(), y = year();
  const int m = month();
  // The ranges are checked before the casts to unsigned below: chrono's day and month cannot hold
  // a value such as -1 or 300, and what they would store instead is unspecified.
  if (!d || !y || m < 1 || m > 12 || *d < 1 || *d > 31) return std::nullopt;
  // chrono's year holds -32767..32767; anything else is no date.
  if (*y < static_cast<int>(std::chrono::year::min()) || *y > static_cast<int>(std::chrono::year::max()))
    return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(*y), std::chrono::month(static_cast<unsigned>(m)),
                                         std::chrono::day(static_cast<unsigned>(*d))};
  // Month lengths and leap years are decided here: 31 April passes the range checks above and
  // fails this one, while 29 February 2024 passes both.
  if (!date.ok()) return std::nullopt;
  return date;
}

std::optional<int> DatePicker::WholeNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int value = 0;
  const char* end = text.data() + text.size();
  // from_chars skips no spaces and takes no plus sign, so " 7" and "+7" fail at once. "12a" yields
  // 12 but stops before the letter, so ptr differs from end; a number too large for int sets ec.
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

std::optional<int> DatePicker::WholeNumberIn(const Engine::InputField* field) {
  return field ? WholeNumber(field->GetText()) : std::nullopt;
}

DatePicker* DatePicker::Build(Engine::World& world, Engine::Node* parent, const char* name) {
  Engine::Node* node = world.CreateNode(name, parent);
  node->AddComponent<Engine::RectTransform>();
  // A row of its own in the popup, month, day and year side by side, each
  // taking the touches that land on it.
  auto* row = node->AddComponent<Engine::LayoutElement>();
  row->SetMinHeight(kRowHeight);
  row->SetPreferredHeight(kRowHeight);
  node->AddComponent<Engine::HorizontalLayoutGroup>();
  auto* picker = node->AddComponent<DatePicker>();
  Engine::Node* monthNode = world.CreateNode("Month", node);
  monthNode->AddComponent<Engine::RectTransform>();
  monthNode->AddComponent<Engine::Image>();
  auto* months = monthNode->AddComponent<Engine::Dropdown>();
  auto* caption = world.CreateNode("Label", monthNode)->AddComponent<Engine::Text>();
  caption->SetRaycastTarget(false);
  months->captionText = caption->Weak<Engine::Text>();
  // The order is part of the contract: month() derives its number from the option's index.
  months->AddOptions(std::vector<std::string>{"January", "February", "March", "April", "May", "June", "July",
                                              "August", "September", "October", "November", "December"});
  picker->monthDropdown = months->Weak<Engine::Dropdown>();
  picker->dayInput = NumberField(world, node, "Day")->Weak<Engine::InputField>();
  picker->yearInput = NumberField(world, node, "Year")->Weak<Engine::InputField>();
  return picker;
}

}  // namespace Mirvel::UI
