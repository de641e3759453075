/*
 * Checks picking the pointer position, scaling the wheel, and stepping to a neighbour in a list.
 * The input tests fill an InputState by hand and pass it in, or give two worlds their own device
 * and let the overloads without an argument read the world whose Scope is in force. The list tests
 * ask for the item after or before a given one and expect wrapping at both ends.
 */
#include <gtest/gtest.h>

#include <array>
#include <list>
#include <string>
#include <vector>

#include "engine/InputState.h"
#include "engine/World.h"
#include "frame/InputHelpers.h"
#include "frame/ListHelpers.h"

namespace Mirvel::Testing {
namespace {

using Engine::InputState;
using Engine::Touch;
using Engine::TouchPhase;
using Helpers::InputHelpers;
using Helpers::ListHelpers;

TEST(InputHelpers, TheFirstTouchWinsOverTheMouse) {
  InputState input;
  input.SetMousePosition({300, 400});
  EXPECT_EQ(InputHelpers::GetMouseOrTouchPosition(input), glm::vec2(300, 400));
  // List order decides, not the phase: the first entry merely moved while the second just began,
  // yet (10, 20) comes back.
  input.SetTouches({{7, {10, 20}, TouchPhase::Moved}, {8, {50, 60}, TouchPhase::Began}});
  EXPECT_EQ(InputHelpers::GetMouseOrTouchPosition(input), glm::vec2(10, 20));
  input.SetTouches({});
  EXPECT_EQ(InputHelpers::GetMouseOrTouchPosition(input), glm::vec2(300, 400));
}

TEST(InputHelpers, WheelDeltaIsNormalisedAndZeroWithoutAMouse) {
  const struct {
    bool mouse;
    float wheel;
    // The wheel value divided by 200: 120 gives 0.6 and -240 gives -1.2.
    float expected;
  } cases[] = {{true, 120, 0.6f}, {true, -240, -1.2f}, {true, 0, 0.0f}, {false, 120, 0.0f}};
  for (const auto& k : cases) {
    InputState input;
    input.SetMousePresent(k.mouse);
    input.SetMouseScrollDelta({35, k.wheel});  // the horizontal wheel is ignored
    EXPECT_FLOAT_EQ(InputHelpers::GetMouseScrollDelta(input), k.expected) << k.wheel;
  }
}

TEST(InputHelpers, ReadsTheCurrentWorldsDevice) {
  Engine::World guide;
  Engine::World guest;
  guide.Service<InputState>().SetMousePresent(true);
  guide.Service<InputState>().SetMouseScrollDelta({0, 200});
  // The guest has a touch and no wheel movement, so reading the guide's device by mistake would
  // give 1.0 and (0, 0) below.
  guest.Service<InputState>().SetTouches({{1, {5, 6}}});
  {
    Engine::World::Scope scope(guide);
    EXPECT_FLOAT_EQ(InputHelpers::GetMouseScrollDelta(), 1.0f);
    EXPECT_EQ(InputHelpers::GetMouseOrTouchPosition(), glm::vec2(0, 0));
  }
  Engine::World::Scope scope(guest);
  EXPECT_FLOAT_EQ(InputHelpers::GetMouseScrollDelta(), 0.0f);
  EXPECT_EQ(InputHelpers::GetMouseOrTouchPosition(), glm::vec2(5, 6));
}

TEST(ListHelpers, NextAndPreviousWrapAround) {
  using L = std::vector<std::string>;
  const struct {
    L list;
    std::string current, next, prev;
  } cases[] = {
      {{"A"}, "A", "A", "A"},
      {{"A", "B", "C"}, "A", "B", "C"},
      {{"A", "B", "C"}, "B", "C", "A"},
      {{"A", "B", "C"}, "C", "A", "B"},
      {{"A", "B", "A"}, "A", "B", "B"},  // next from the first A, previous from the last
      {{"A", "B", "C"}, "X", "X", "X"},  // not in the list: unchanged
      {{}, "X", "X", "X"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.current + " in " + std::to_string(k.list.size()));
    EXPECT_EQ(ListHelpers::GetNextItem(k.list, k.current), k.next);
    EXPECT_EQ(ListHelpers::GetPrevItem(k.list, k.current), k.prev);
  }
}

TEST(ListHelpers, WorksOnOtherListsComparingWithEquality) {
  // The result must be the list's own element: an argument with id 3 and another label matches the
  // third station, wraps to the first and returns the label "one".
  struct Station {
    int id;
    std::string label;  // not part of equality
    bool operator==(const Station& o) const { return id == o.id; }
  };
  std::list<Station> stations{{1, "one"}, {2, "two"}, {3, "three"}};
  EXPECT_EQ(ListHelpers::GetNextItem(stations, Station{3, "other"}).label, "one");
  EXPECT_EQ(ListHelpers::GetPrevItem(stations, Station{2, ""}).label, "one");
  const std::array<int, 3> ids{4, 5, 6};
  EXPECT_EQ(ListHelpers::GetPrevItem(ids, 4), 6);
}

}  // namespace
}  // namespace Mirvel::Testing
