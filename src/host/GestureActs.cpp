/*
 * Plays whole-screen gestures (map drag, double tap, wheel, pinch, screen turn, edge swipe,
 * bottom-sheet drag) by feeding touches or mouse input to the world's InputState one frame at a
 * time. RunGesture turns screen fractions into pixels and durations into frame counts, then calls
 * Stroke or Pinch, which send their touches through Put. Strokes and pinches end with a frame
 * without fingers, so the next gesture starts from a clear screen. Nothing checks what the gesture
 * achieved; an answer is given only for an unknown orientation or a missing sheet handle.
 */
#include "host/GestureActs.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <glm/glm.hpp>

#include "engine/GraphicRaycaster.h"
#include "engine/InputState.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/Screen.h"
#include "engine/World.h"
#include "ui/PoiPanelLayoutController.h"

namespace Mirvel::App {

namespace {

using Engine::TouchPhase;

// A person's timing, in seconds (at 30 frames a second: ten frames of moves,
// a fling in two, a tap's touch and rest in three).
constexpr double kMoveSeconds = 1.0 / 3.0;
// The sheet's drag and fling cover the same distance and differ only in time. At 30 frames a
// second, 300 pixels take 30 frames at 10 pixels each when dragged, but 2 frames at 150 each when
// flung.
constexpr double kSlowDragSeconds = 1.0;
constexpr double kFlingSeconds = 1.0 / 15.0;
constexpr double kSwipeSeconds = 2.0 / 15.0;
constexpr double kTapSeconds = 0.1;

// Rounds to the nearest whole frame, and never below one: 1/3 s at 60 frames a second gives 20,
// while 0.1 s with half-second frames still gives 1.
int FramesFor(double seconds, double frameSeconds) {
  return std::max(1, static_cast<int>(std::lround(seconds / frameSeconds)));
}

// BeginFrame has to come before the new touches are set, and the step after them, so that the
// frame sees exactly this set.
void Put(Engine::World& world, std::vector<Engine::Touch> touches, const std::function<void()>& stepFrame) {
  auto& input = world.Service<Engine::InputState>();
  input.BeginFrame();
  input.SetTouches(std::move(touches));
  stepFrame();
}

void Lift(Engine::World& world, const std::function<void()>& stepFrame) { Put(world, {}, stepFrame); }

// One finger down at `from`, along to `to` over `frames` frames, lifted there.
void Stroke(Engine::World& world, glm::vec2 from, glm::vec2 to, int frames, const std::function<void()>& stepFrame) {
  // Takes frames + 3 steps in all: down, the moves, up, and one empty frame. The last move already
  // lies at `to`, so the lift adds no jump.
  Put(world, {{1, from, TouchPhase::Began}}, stepFrame);
  for (int i = 1; i <= frames; ++i)
    Put(world, {{1, glm::mix(from, to, static_cast<float>(i) / static_cast<float>(frames)), TouchPhase::Moved}},
        stepFrame);
  Put(world, {{1, to, TouchPhase::Ended}}, stepFrame);
  Lift(world, stepFrame);
}

void Pinch(Engine::World& world, glm::vec2 middle, float apart, float factor, int frames,
           const std::function<void()>& stepFrame) {
  auto put = [&](float t, TouchPhase phase) {
    // The distance grows evenly from `apart` to `apart` times `factor`. With 200 and 2, halfway
    // gives a half of 150, so the fingers are 300 pixels apart.
    const float half = 0.5f * apart * (1.0f + (factor - 1.0f) * t);
    Put(world, {{1, middle - glm::vec2(half, 0.0f), phase}, {2, middle + glm::vec2(half, 0.0f), phase}}, stepFrame);
  };
  put(0.0f, TouchPhase::Began);
  for (int i = 1; i <= frames; ++i) put(static_cast<float>(i) / static_cast<float>(frames), TouchPhase::Moved);
  put(1.0f, TouchPhase::Ended);
  Lift(world, stepFrame);
}

std::optional<Engine::ScreenOrientation> OrientationNamed(const std::string& name) {
  using O = Engine::ScreenOrientation;
  if (name == "Portrait") return O::Portrait;
  if (name == "PortraitUpsideDown") return O::PortraitUpsideDown;
  if (name == "LandscapeLeft") return O::LandscapeLeft;
  if (name == "LandscapeRight") return O::LandscapeRight;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> RunGesture(Engine::World& world, const ScenarioActs::Gesture& act, double frameSeconds,
                                      const std::function<void()>& stepFrame) {
  const auto frames = [frameSeconds](double seconds) { return FramesFor(seconds, frameSeconds); };
  Engine::Screen& screen = Engine::Screen::Of(world);
  const glm::vec2 size(static_cast<float>(screen.Width()), static_cast<float>(screen.Height()));
  const glm::vec2 at = glm::vec2(act.atX, act.atY) * size;
  if (act.verb == "dragMap") {
    Stroke(world, at, at + glm::vec2(act.byX, act.byY), frames(kMoveSeconds), stepFrame);
  } else if (act.verb == "doubleTap") {
    // Down for a frame, up, and the hand's rest until the tap's time is over.
    const int rest = std::max(1, frames(kTapSeconds) - 2);
    for (int tap = 0; tap < 2; ++tap) {
      Put(world, {{1, at, TouchPhase::Began}}, stepFrame);
      Put(world, {{1, at, TouchPhase::Ended}}, stepFrame);
      for (int i = 0; i < rest; ++i) Lift(world, stepFrame);
    }
  } else if (act.verb == "wheel") {
    auto& input = world.Service<Engine::InputState>();
    // The mouse is made present only for the wheel's two frames, then the earlier setting is put
    // back.
    const bool hadMouse = input.MousePresent();
    input.SetMousePresent(true);
    input.BeginFrame();
    input.SetMousePosition(at);
    input.SetMouseScrollDelta({0.0f, act.byY});
    stepFrame();
    input.BeginFrame();
    stepFrame();
    input.SetMousePresent(hadMouse);
  } else if (act.verb == "pinch") {
    Pinch(world, at, act.apart, act.factor, frames(kMoveSeconds), stepFrame);
  } else if (act.verb == "turnScreen") {
    const auto orientation = OrientationNamed(act.to);
    if (!orientation) return "no orientation " + act.to;
    screen.SetDeviceOrientation(*orientation);
    stepFrame();
  } else if (act.verb == "edgeSwipe") {
    // In from the edge along the middle, well past half the screen's width.
    const float y = size.y * 0.5f;
    // A screen 1080 wide gives 540 pixels of travel, from 10 to 550; one 600 wide gets the minimum
    // of 400.
    const float travel = std::max(400.0f, size.x * 0.5f);
    const glm::vec2 from = act.to == "left" ? glm::vec2(10.0f, y) : glm::vec2(size.x - 10.0f, y);
    const glm::vec2 to = from + glm::vec2(act.to == "left" ? travel : -travel, 0.0f);
    Stroke(world, from, to, frames(kSwipeSeconds), stepFrame);
  } else {
    // Any other verb acts on the bottom sheet: dragSheet is slow, the rest are flings. The finger
    // starts at the middle of the handle.
    auto* sheet = world.FindComponent<UI::PoiPanelLayoutController>();
    Engine::RectTransform* handle = sheet ? sheet->navBarHandle.Get() : nullptr;
    if (!handle || !handle->GetNode().ActiveInHierarchy()) return std::string("no bottom sheet with a handle is shown");
    const auto corners = handle->GetWorldCorners();
    const glm::vec2 from((corners[0] + corners[2]) * 0.5f);
    Stroke(world, from, from + glm::vec2(0.0f, act.byY),
           frames(act.verb == "dragSheet" ? kSlowDragSeconds : kFlingSeconds), stepFrame);
  }
  return std::nullopt;
}

}  // namespace Mirvel::App
