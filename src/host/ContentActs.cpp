/*
 * Turns node names into screen positions and plays touches there, one phase after another, with
 * the caller's stepFrame passed along. Scene nodes are projected through the AR camera, while
 * drags between UI elements use the centres of their rectangles. Before the first touch, the code
 * asks what would receive it and reports a mismatch in `missed`; the touch is played all the same.
 * After a scene tap or a drag, Lift clears the touches.
 */
#include "host/ContentActs.h"

#include <optional>

#include <glm/glm.hpp>

#include "host/TouchTaps.h"
#include "host/VisitorRoad.h"
#include "ar/scene/SceneAccess.h"
#include "engine/Camera.h"
#include "engine/GraphicRaycaster.h"
#include "engine/InputState.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/Screen.h"
#include "engine/World.h"

namespace Mirvel::App {

namespace {

// Searches depth first and skips a whole branch once its top is inactive, so a hidden node does
// not mask a shown one of the same name elsewhere.
Engine::Node* ActiveUnder(Engine::Node& root, const std::string& name) {
  if (!root.ActiveInHierarchy()) return nullptr;
  if (root.Name() == name) return &root;
  for (Engine::Node* child : root.Children())
    if (Engine::Node* found = ActiveUnder(*child, name)) return found;
  return nullptr;
}

std::optional<glm::vec2> CentreOf(Engine::World& world, const std::string& name) {
  Engine::Node* node = world.FindNode(name);
  auto* rect = node ? node->GetComponent<Engine::RectTransform>() : nullptr;
  if (!rect) return std::nullopt;
  // Corners 0 and 2 are diagonal opposites, so their mean is the centre: (100, 200) and (300, 260)
  // give (200, 230). The result is used directly as a touch position.
  const auto corners = rect->GetWorldCorners();
  return glm::vec2((corners[0] + corners[2]) * 0.5f);
}

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// Leaves the input state with an empty touch list, so the ended touch is not still there for
// whatever runs next.
void Lift(Engine::World& world) {
  world.Service<Engine::InputState>().BeginFrame();
  world.Service<Engine::InputState>().SetTouches({});
}

}  // namespace

bool TapSceneNode(Engine::World& world, const std::string& nodeName, const std::function<void()>& stepFrame) {
  std::string missed;
  return TapSceneNode(world, nodeName, stepFrame, missed);
}

// False means that no touch was played: there is no camera, no active node of that name under the
// scene root, or its position is off the screen. True means that the tap was played, even if
// something else took it, so callers who care must read `missed`.
bool TapSceneNode(Engine::World& world, const std::string& nodeName, const std::function<void()>& stepFrame,
                  std::string& missed) {
  Engine::Camera* camera = ARScene::SceneAccess::ARCamera();
  Engine::Node* root = ARScene::SceneAccess::CurrentSceneRoot();
  Engine::Node* node = root ? ActiveUnder(*root, nodeName) : nullptr;
  if (!camera || !node) return false;
  const glm::vec3 point = camera->WorldToScreenPoint(node->Position());
  const auto& screen = Engine::Screen::Of(world);
  // A depth of zero or less is not in front of the camera, though x and y may still look valid.
  // The upper edges are excluded: on a screen 1080 wide, x = 1080 is already outside.
  if (point.z <= 0 || point.x < 0 || point.y < 0 || point.x >= static_cast<float>(screen.Width()) ||
      point.y >= static_cast<float>(screen.Height()))
    return false;
  // The AR view's own graphics lie under the scene; anything else on top takes the tap.
  const TouchReceiver got = WhatReceivesTouch(world, {point.x, point.y});
  // Worked out before the touch, since the tap itself may change what is shown. An empty text
  // means that no UI element was in the way.
  missed = got.ui ? MissedTouch(got, {point.x, point.y}, nullptr, "the scene's \"" + nodeName + "\"") : "";
  TouchScreen(world, {point.x, point.y}, Engine::TouchPhase::Began, stepFrame);
  TouchScreen(world, {point.x, point.y}, Engine::TouchPhase::Ended, stepFrame);
  Lift(world);
  return true;
}

std::optional<std::string> TapUI(Engine::World& world, const std::string& name,
                                 const std::function<void()>& stepFrame) {
  // Only the lookup is done here; TapUINode gives the answer for a node that was found, with the
  // quoted name for its messages.
  Engine::Node* node = world.FindNode(name);
  if (!node) return "no shown UI element \"" + name + "\"";
  return TapUINode(world, *node, Quoted(name), stepFrame);
}

bool DragUI(Engine::World& world, const std::string& from, const std::string& to,
            const std::function<void()>& stepFrame) {
  std::string missed;
  return DragUI(world, from, to, stepFrame, missed);
}

bool DragUI(Engine::World& world, const std::string& from, const std::string& to,
            const std::function<void()>& stepFrame, std::string& missed) {
  // Both ends are fixed before the first touch, so elements that move with the drag do not shift
  // its path. If either has no rectangle, nothing is played.
  const auto start = CentreOf(world, from);
  const auto end = CentreOf(world, to);
  if (!start || !end) return false;
  missed = MissedTouch(WhatReceivesTouch(world, *start), *start, world.FindNode(from), Quoted(from));
  TouchScreen(world, *start, Engine::TouchPhase::Began, stepFrame);
  // The halfway step makes the drag arrive as movement rather than one jump: from (100, 100) to
  // (300, 100) it passes (200, 100).
  TouchScreen(world, glm::mix(*start, *end, 0.5f), Engine::TouchPhase::Moved, stepFrame);
  // The end point is reached as a move first, so the release happens where the finger already is.
  TouchScreen(world, *end, Engine::TouchPhase::Moved, stepFrame);
  TouchScreen(world, *end, Engine::TouchPhase::Ended, stepFrame);
  Lift(world);
  return true;
}

}  // namespace Mirvel::App
