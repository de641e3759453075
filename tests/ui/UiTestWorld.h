// UiTestWorld: a world on a simulated phone (or tablet) whose clock is past
// the orientation detector's throttle, with helpers for canvases and
// rectangles and for turning the screen.
#pragma once

#include <string>

#include <glm/glm.hpp>

#include "engine/Canvas.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/Screen.h"
#include "engine/World.h"
#include "platform/device/SimulatedDevice.h"
#include "ui/DetectDeviceOrientationChange.h"

namespace Mirvel::UI::Testing {

class UiTestWorld {
 public:
  static constexpr double kFrame = 1.0 / 64.0;  // exact in binary

  UiTestWorld() {
    Phone();
    world.RunFor(1.0, kFrame);
  }

  // 1170 x 2532 at 460 dpi, display taller than 1920: class iPhoneXXS13.
  void Phone() { Device().SetScreen(1170, 2532, 460.0f); }
  // 1536 x 2048 at 264 dpi: a tablet (class iPadMini).
  void Tablet() { Device().SetScreen(1536, 2048, 264.0f); }
  Platform::Device::SimulatedDevice& Device() { return Platform::Device::SimulatedDevice::Of(world); }
  Engine::Screen& Screen() { return Engine::Screen::Of(world); }
  DetectDeviceOrientationChange& Detector() { return *DetectDeviceOrientationChange::Instance(); }

  // Swaps the screen's sides (portrait <-> landscape) as the device reports it.
  void Turn() { Device().SetScreen(Screen().Height(), Screen().Width(), Screen().Dpi()); }

  Engine::Node* Canvas(const std::string& name = "canvas") {
    Engine::Node* n = world.CreateNode(name);
    n->AddComponent<Engine::Canvas>();
    return n;
  }

  // A rectangle anchored at its parent's centre, `size` large.
  Engine::RectTransform* Rect(Engine::Node* parent, const std::string& name, glm::vec2 size) {
    Engine::Node* n = world.CreateNode(name, parent);
    auto* rt = n->AddComponent<Engine::RectTransform>();
    rt->SetSizeDelta(size);
    return rt;
  }

  void Frames(int n) { world.StepFrames(n, kFrame); }
  void Run(double seconds) { world.RunFor(seconds, kFrame); }

  Engine::World world;
};

}  // namespace Mirvel::UI::Testing
