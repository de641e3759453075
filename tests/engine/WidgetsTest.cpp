/*
 * Exercises the slider, toggle group, dropdown and input field on nodes of a UiScene world. Some
 * tests call the widget's methods directly; others send pointer presses, moves and taps through
 * the scene to a rectangle under a canvas. Event handlers record what was announced, so the checks
 * cover both the resulting state and which changes were reported or kept silent. Where a widget
 * sets itself up at start, the test steps the world once before relying on that state.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiScene.h"
#include "engine/Dropdown.h"
#include "engine/InputField.h"
#include "engine/Slider.h"
#include "engine/Text.h"
#include "engine/Toggle.h"
#include "engine/ToggleGroup.h"

namespace Mirvel::Engine {
namespace {

using Testing::UiScene;

TEST(Slider, ValueIsClampedAndRoundedAndOnlyChangesNotify) {
  // The normalized value is the distance from min divided by the range: -7.5 rounds to -8, which
  // lies 2 of 8 above -10, so 0.25. In the reversed range 10 to 0 the value 2.5 is 7.5 of 10 away
  // from min, so 0.75. NaN leaves the value at 0.
  const struct {
    float min, max;
    bool whole;
    float set;
    float value, normalized;
    int events;
  } cases[] = {
      {0, 10, false, 4.5f, 4.5f, 0.45f, 1},
      {0, 10, false, -3, 0, 0, 0},  // starts at 0: clamped to where it is, no event
      {0, 10, false, 12, 10, 1, 1},
      {0, 10, true, 4.5f, 5, 0.5f, 1},   // halves away from zero
      {0, 10, true, 4.49f, 4, 0.4f, 1},
      {-10, -2, true, -7.5f, -8, 0.25f, 1},
      {10, 0, false, 2.5f, 2.5f, 0.75f, 1},  // reversed range still clamps
      {5, 5, false, 7, 5, 0, 0},             // empty range reads 0; already there
      {0, 10, false, NAN, 0, 0, 0},
  };
  for (const auto& c : cases) {
    UiScene s;
    auto* slider = s.world.CreateNode("slider")->AddComponent<Slider>();
    slider->SetMinValue(c.min);
    slider->SetMaxValue(c.max);
    slider->SetWholeNumbers(c.whole);
    // Subscribed only after the range is set, because setting the range can move the value by
    // itself. With 5 to 5 the value is already 5 here, so SetValue(7) changes nothing and no event
    // is counted.
    int events = 0;
    auto token = slider->OnValueChanged.Subscribe([&](float) { ++events; });
    slider->SetValue(c.set);
    EXPECT_FLOAT_EQ(slider->Value(), c.value) << c.set;
    EXPECT_NEAR(slider->NormalizedValue(), c.normalized, 1e-6) << c.set;
    EXPECT_EQ(events, c.events) << c.set;
  }
}

TEST(Slider, ChangingTheRangeOrWholeNumbersReclampsTheValue) {
  UiScene s;
  auto* slider = s.world.CreateNode("slider")->AddComponent<Slider>();
  slider->SetMaxValue(10);
  slider->SetValue(7.6f);
  std::vector<float> seen;
  auto token = slider->OnValueChanged.Subscribe([&](float v) { seen.push_back(v); });
  // Each setting is applied to the current value at once: 7.6 rounds to 8, a maximum of 5 pulls it
  // to 5, a maximum of 20 changes nothing, and a minimum of 6 lifts it to 6.
  slider->SetWholeNumbers(true);
  slider->SetMaxValue(5);
  slider->SetMaxValue(20);  // 5 is still inside
  slider->SetMinValue(6);
  EXPECT_EQ(seen, (std::vector<float>{8, 5, 6}));
  slider->SetValueWithoutNotify(1);
  EXPECT_EQ(seen.size(), 3u);
}

TEST(Slider, PressAndDragSetTheValueFromThePointerAcrossItsRectangle) {
  const struct {
    // The rectangle starts at (100, 100) and is 200 wide and 100 high. A pointer at x 150 is 50 /
    // 200 = 0.25 across and at y 125 it is 25 / 100 = 0.25 up. RightToLeft turns that into 0.75,
    // and x 900 is held at 1.
    SliderDirection direction;
    glm::vec2 press, drag;
    float pressed, dragged;
  } cases[] = {
      {SliderDirection::LeftToRight, {150, 150}, {250, 150}, 0.25f, 0.75f},
      {SliderDirection::RightToLeft, {150, 150}, {250, 150}, 0.75f, 0.25f},
      {SliderDirection::LeftToRight, {150, 150}, {900, 150}, 0.25f, 1.0f},  // beyond the rectangle
      {SliderDirection::BottomToTop, {150, 125}, {150, 175}, 0.25f, 0.75f},
  };
  for (const auto& c : cases) {
    UiScene s;
    Node* node = s.MakeRect(s.MakeCanvas("canvas"), "slider", {100, 100}, {200, 100});
    auto* slider = node->AddComponent<Slider>();
    slider->direction = c.direction;
    // The press alone already moves the value to the pointer, before any drag.
    s.Down(1, c.press);
    EXPECT_FLOAT_EQ(slider->Value(), c.pressed);
    s.Move(1, c.drag);  // less than the drag threshold would be enough: a slider drags at once
    EXPECT_FLOAT_EQ(slider->Value(), c.dragged);
    s.Up(1, c.drag);
  }
}

TEST(Slider, DoesNotMoveWhileNotInteractable) {
  UiScene s;
  auto* slider = s.MakeRect(s.MakeCanvas("canvas"), "slider", {100, 100}, {200, 100})->AddComponent<Slider>();
  slider->SetInteractable(false);
  // The whole gesture stays inside the rectangle, so only the interactable flag keeps the value at
  // 0.
  s.Down(1, {250, 150});
  s.Move(1, {280, 150});
  s.Up(1, {280, 150});
  EXPECT_EQ(slider->Value(), 0.0f);
}

// Three toggles in one group, with every reported change logged as index and sign: "2+" means that
// toggle 2 went on.
class ToggleGroupTest : public ::testing::Test {
 protected:
  ToggleGroupTest() {
    group = s.world.CreateNode("group")->AddComponent<ToggleGroup>();
    for (int i = 0; i < 3; ++i) {
      Toggle* t = s.world.CreateNode("t" + std::to_string(i))->AddComponent<Toggle>();
      t->SetGroup(group);
      // The index is captured by value because the handler outlives the loop pass.
      tokens.push_back(t->OnValueChanged.Subscribe([this, i](bool on) {
        log.push_back(std::to_string(i) + (on ? "+" : "-"));
      }));
      toggles.push_back(t);
    }
  }
  // One digit per toggle in creation order, so "100" means only the first is on.
  std::string States() const {
    std::string out;
    for (Toggle* t : toggles) out += t->IsOn() ? '1' : '0';
    return out;
  }
  UiScene s;
  ToggleGroup* group;
  std::vector<Toggle*> toggles;
  std::vector<EventToken> tokens;
  std::vector<std::string> log;
};

TEST_F(ToggleGroupTest, StartsWithTheFirstOnAndSwitchesOneAtATime) {
  s.world.Step(UiScene::kFrame);  // Start: a group that may not be empty turns its first toggle on
  EXPECT_EQ(States(), "100");
  log.clear();
  toggles[2]->Click();
  EXPECT_EQ(States(), "001");
  // The toggle that was on goes off and reports it before the new one reports going on.
  EXPECT_EQ(log, (std::vector<std::string>{"0-", "2+"}));
  log.clear();
  toggles[2]->Click();  // the one that is on cannot switch itself off
  toggles[2]->SetIsOn(false);
  EXPECT_EQ(States(), "001");
  EXPECT_TRUE(log.empty());
  // Staying silent affects only the events: the group still switches toggle 2 off.
  toggles[1]->SetIsOnWithoutNotify(true);
  EXPECT_EQ(States(), "010");
  EXPECT_TRUE(log.empty());
}

TEST_F(ToggleGroupTest, AllowSwitchOffLetsTheLastToggleGoOff) {
  // Set before the first step, because that is when the group would otherwise turn its first
  // toggle on.
  group->allowSwitchOff = true;
  s.world.Step(UiScene::kFrame);
  EXPECT_EQ(States(), "000");
  toggles[1]->Click();
  toggles[1]->Click();
  EXPECT_EQ(States(), "000");
  EXPECT_EQ(log, (std::vector<std::string>{"1+", "1-"}));
  EXPECT_FALSE(group->AnyTogglesOn());
}

TEST_F(ToggleGroupTest, AnInactiveToggleLeavesTheGroup) {
  s.world.Step(UiScene::kFrame);
  // Once inactive, toggle 0 keeps its on state but no longer counts, so turning on toggle 1 leaves
  // two digits set while the group lists a single active toggle.
  toggles[0]->GetNode().SetActive(false);
  toggles[1]->SetIsOn(true);
  EXPECT_EQ(States(), "110") << "the inactive toggle is not switched off by the group";
  EXPECT_EQ(group->ActiveToggles().size(), 1u);
}

TEST(Dropdown, ValueStaysWithinTheOptionsAndTheCaptionFollows) {
  UiScene s;
  Node* node = s.world.CreateNode("dropdown");
  auto* dropdown = node->AddComponent<Dropdown>();
  auto* caption = s.world.CreateNode("caption", node)->AddComponent<Text>();
  dropdown->captionText = caption->Weak<Text>();
  dropdown->AddOptions(std::vector<std::string>{"German", "English", "French"});
  std::vector<int> seen;
  auto token = dropdown->OnValueChanged.Subscribe([&](int v) { seen.push_back(v); });

  // The rows run in sequence on one dropdown. An index of 7 is held at 2, the last of three
  // options, and -4 at 0. The final 0 repeats the current value, so only three changes are
  // recorded.
  const struct {
    int set;
    int value;
    const char* caption;
  } cases[] = {{1, 1, "English"}, {7, 2, "French"}, {-4, 0, "German"}, {0, 0, "German"}};
  for (const auto& c : cases) {
    dropdown->SetValue(c.set);
    EXPECT_EQ(dropdown->Value(), c.value) << c.set;
    EXPECT_EQ(caption->GetText(), c.caption) << c.set;
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 0}));

  dropdown->SetValueWithoutNotify(1);
  EXPECT_EQ(caption->GetText(), "English");
  // Clearing moves the value from 1 to 0 and empties the caption without raising an event.
  dropdown->ClearOptions();
  EXPECT_EQ(dropdown->Value(), 0);
  EXPECT_EQ(caption->GetText(), "");
  EXPECT_EQ(seen.size(), 3u);
}

TEST(Dropdown, OptionsAreChosenFromTheOpenListOnly) {
  UiScene s;
  Node* canvas = s.MakeCanvas("canvas");
  Node* node = s.MakeRect(canvas, "dropdown", {0, 0}, {300, 100});
  Node* list = s.MakeRect(node, "template", {0, -300}, {300, 300});
  auto* dropdown = node->AddComponent<Dropdown>();
  dropdown->templateNode = list->Weak();
  dropdown->AddOptions(std::vector<std::string>{"a", "b", "c"});
  // The first step hides the list node, which was active when it was created.
  s.world.Step(UiScene::kFrame);
  EXPECT_FALSE(list->ActiveSelf());

  // While the list is closed a choice is ignored, even though index 2 exists.
  dropdown->SelectOption(2);
  EXPECT_EQ(dropdown->Value(), 0) << "closed list";
  s.Tap({150, 50});
  EXPECT_TRUE(dropdown->IsExpanded());
  EXPECT_TRUE(list->ActiveSelf());
  // An index past the three options changes nothing and leaves the list open; a valid one sets the
  // value and closes it.
  dropdown->SelectOption(5);
  EXPECT_TRUE(dropdown->IsExpanded()) << "no such item";
  dropdown->SelectOption(2);
  EXPECT_EQ(dropdown->Value(), 2);
  EXPECT_FALSE(dropdown->IsExpanded());
  EXPECT_FALSE(list->ActiveSelf());
}

TEST(InputField, TypedCharactersPassTheContentTypeCheck) {
  const struct {
    InputContentType type;
    // Zero means no limit. Otherwise characters are counted, not bytes: four two-byte UTF-8
    // letters fit a limit of 4 and the "!" after them is dropped. A minus sign counts too, so
    // "-1234" with a limit of 3 becomes "-12".
    int limit;
    // Characters that do not fit are skipped and the rest is kept. A minus is accepted only in
    // front, and a decimal takes one separator, comma or point, so "0,5.1" becomes "0,51". In an
    // e-mail address a second "@" and a point right after another are dropped.
    const char* typed;
    const char* text;
  } cases[] = {
      {InputContentType::IntegerNumber, 0, "12-3a4", "1234"},
      {InputContentType::IntegerNumber, 0, "-12", "-12"},
      {InputContentType::IntegerNumber, 0, "--1 2", "-12"},
      {InputContentType::IntegerNumber, 3, "-1234", "-12"},
      {InputContentType::DecimalNumber, 0, "-1.2.3", "-1.23"},
      {InputContentType::DecimalNumber, 0, "0,5.1", "0,51"},
      {InputContentType::Pin, 0, "12ab34", "1234"},
      {InputContentType::Alphanumeric, 0, "ab c-1\xC3\xA4", "abc1"},
      {InputContentType::Name, 0, "J\xC3\xBCrgen O'Neil-2", "J\xC3\xBCrgen O'Neil-"},
      {InputContentType::EmailAddress, 0, "a..b@@c.d e", "a.b@c.de"},
      {InputContentType::Standard, 4, "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F!", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F"},
  };
  for (const auto& c : cases) {
    UiScene s;
    auto* field = s.world.CreateNode("field")->AddComponent<InputField>();
    field->SetContentType(c.type);
    field->SetCharacterLimit(c.limit);
    // Typing has an effect only while the field is being edited.
    field->ActivateInputField();
    field->Type(c.typed);
    EXPECT_EQ(field->GetText(), c.text) << c.typed;
  }
}

TEST(InputField, TextSetFromCodeIsCheckedToo) {
  UiScene s;
  auto* field = s.world.CreateNode("field")->AddComponent<InputField>();
  field->SetContentType(InputContentType::IntegerNumber);
  field->SetText("4x2\n");
  EXPECT_EQ(field->GetText(), "42");
  field->SetContentType(InputContentType::Standard);
  field->SetText("a\nb");
  EXPECT_EQ(field->GetText(), "ab") << "a single-line field drops newlines";
}

TEST(InputField, EditingBeginsOnSelectAndEndsOnceOnSubmitOrDeselect) {
  UiScene s;
  Node* canvas = s.MakeCanvas("canvas");
  Node* node = s.MakeRect(canvas, "field", {0, 0}, {400, 100});
  // Gives the later tap outside the field something to land on.
  s.MakeRect(canvas, "elsewhere", {0, 500}, {400, 100});
  auto* field = node->AddComponent<InputField>();
  field->SetContentType(InputContentType::IntegerNumber);
  auto* label = s.world.CreateNode("label", node)->AddComponent<Text>();
  field->textComponent = label->Weak<Text>();
  std::vector<std::string> log;
  auto t1 = field->OnBeginEdit.Subscribe([&](const std::string& t) { log.push_back("begin:" + t); });
  auto t2 = field->OnValueChanged.Subscribe([&](const std::string& t) { log.push_back("value:" + t); });
  auto t3 = field->OnSubmit.Subscribe([&](const std::string& t) { log.push_back("submit:" + t); });
  auto t4 = field->OnEndEdit.Subscribe([&](const std::string& t) { log.push_back("end:" + t); });

  field->Type("5");
  EXPECT_TRUE(log.empty()) << "typing without focus does nothing";

  s.Tap({100, 50});
  EXPECT_TRUE(field->IsFocused());
  // The "x" fails the integer check. The newline submits and ends the editing, so the "9" after it
  // is lost. The log holds a single "value:42" for the whole call.
  field->Type("4x2\n9");
  EXPECT_FALSE(field->IsFocused());
  EXPECT_EQ(field->GetText(), "42");
  EXPECT_EQ(label->GetText(), "42");

  s.Tap({100, 50});
  field->Backspace();
  s.Tap({100, 550});  // a press elsewhere takes the selection away
  EXPECT_FALSE(field->IsFocused());
  // Editing ended with the tap elsewhere, so this call must not log a second "end:4".
  field->DeactivateInputField();
  EXPECT_EQ(log, (std::vector<std::string>{"begin:", "value:42", "submit:42", "end:42", "begin:42", "value:4",
                                           "end:4"}));
}

TEST(InputField, PasswordsShowOneStarPerCharacter) {
  UiScene s;
  auto* field = s.world.CreateNode("field")->AddComponent<InputField>();
  field->SetContentType(InputContentType::Password);
  // The second letter takes two bytes in UTF-8, so five bytes give four stars.
  field->SetText("p\xC3\xA4ss");
  EXPECT_EQ(field->DisplayText(), "****");
}

}  // namespace
}  // namespace Mirvel::Engine
