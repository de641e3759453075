/*
 * Turns a node into one point on the screen and sends a one-finger tap there through the simulated
 * input. The press and the release go out only when the node is active, has such a point and is
 * what would receive a touch at it, and each carries its own frame step.
 */
#include "host/TouchTaps.h"

#include "host/VisitorRoad.h"
#include "engine/InputState.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/RectTransformUtility.h"
#include "engine/World.h"

namespace Mirvel::App {

std::optional<glm::vec2> UIScreenCentre(const Engine::Node& node) {
  auto* rect = node.GetComponent<Engine::RectTransform>();
  if (!rect) return std::nullopt;
  const auto corners = rect->GetWorldCorners();
  glm::vec2 low(0.0f), high(0.0f);
  if (!Engine::RectTransformUtility::WorldToScreenPoint(node, corners[0], low) ||
      !Engine::RectTransformUtility::WorldToScreenPoint(node, corners[2], high))
    return std::nullopt;
  // Corners 0 and 2 are taken as the two ends of a diagonal, so their mean is the middle: (100,
  // 40) and (300, 80) give (200, 60).
  return (low + high) * 0.5f;
}

std::optional<std::string> TapUINode(Engine::World& world, Engine::Node& node, const std::string& targetName,
                                     const std::function<void()>& stepFrame) {
  if (!node.ActiveInHierarchy()) return targetName + " is not shown";
  const std::optional<glm::vec2> at = UIScreenCentre(node);
  if (!at) return targetName + " has no place on the screen";
  // A finger lands on what is on top there: only the element itself may take it.
  const std::string missed = MissedTouch(WhatReceivesTouch(world, *at), *at, &node, targetName);
  if (!missed.empty()) return missed;
  TouchScreen(world, *at, Engine::TouchPhase::Began, stepFrame);
  TouchScreen(world, *at, Engine::TouchPhase::Ended, stepFrame);
  // Lifted: the next frame sees no finger.
  auto& input = world.Service<Engine::InputState>();
  input.BeginFrame();
  input.SetTouches({});
  return std::nullopt;
}

}  // namespace Mirvel::App
