#include "platform/device/SimulatedDevice.h"

#include "engine/World.h"

namespace Mirvel::Platform::Device {

SimulatedDevice& SimulatedDevice::Of(Engine::World& world) { return world.Service<SimulatedDevice>(); }

const SimulatedDevice& SimulatedDevice::Current() {
  static const SimulatedDevice defaults;
  Engine::World* world = Engine::World::Current();
  return world ? Of(*world) : defaults;
}

void SimulatedDevice::SetScreen(int width, int height, float dotsPerInch) {
  screenWidth = displayWidth = width;
  screenHeight = displayHeight = height;
  dpi = dotsPerInch;
}

}  // namespace Mirvel::Platform::Device
