#include "platform/device/SimulatedDevice.h"

#include "engine/Screen.h"
#include "engine/World.h"

namespace Mirvel::Platform::Device {

SimulatedDevice& SimulatedDevice::Of(Engine::World& world) {
  SimulatedDevice& device = world.Service<SimulatedDevice>();
  if (!device.world_) {
    // Both are services of the same world and die with it together. The
    // screen may already have turned; a new device takes it as it is.
    device.world_ = &world;
    Engine::Screen& screen = Engine::Screen::Of(world);
    device.screenWidth = device.displayWidth = screen.Width();
    device.screenHeight = device.displayHeight = screen.Height();
    device.dpi = screen.Dpi();
    auto follow = [&device, &screen] {
      if (device.settingScreen_) return;  // the device's values stand as given
      device.screenWidth = device.displayWidth = screen.Width();
      device.screenHeight = device.displayHeight = screen.Height();
    };
    static_cast<void>(screen.OnResized.Subscribe(follow));
  }
  return device;
}

const SimulatedDevice& SimulatedDevice::Current() {
  static const SimulatedDevice defaults;
  Engine::World* world = Engine::World::Current();
  return world ? Of(*world) : defaults;
}

void SimulatedDevice::SetScreen(int width, int height, float dotsPerInch) {
  screenWidth = displayWidth = width;
  screenHeight = displayHeight = height;
  dpi = dotsPerInch;
  if (!world_) return;
  settingScreen_ = true;
  Engine::Screen::Of(*world_).SetSize(width, height, dotsPerInch);
  settingScreen_ = false;
}

}  // namespace Mirvel::Platform::Device
