/*
 * Checks that a world's simulated device and engine screen agree whichever side changes, and that
 * a device first asked for after a turn starts from the turned size.
 */
#include <gtest/gtest.h>

#include "engine/Screen.h"
#include "engine/World.h"
#include "platform/device/SimulatedDevice.h"

namespace Mirvel::Testing {
namespace {

using Engine::Screen;
using Engine::ScreenOrientation;
using Engine::World;
using Platform::Device::SimulatedDevice;

TEST(SimulatedDeviceScreen, SetScreenResizesTheEnginesScreenAndATurnComesBack) {
  World world;
  SimulatedDevice& device = SimulatedDevice::Of(world);
  Screen& screen = Screen::Of(world);
  int resized = 0;
  auto token = screen.OnResized.Subscribe([&] { ++resized; });
  device.SetScreen(1640, 2360, 264);
  EXPECT_EQ(resized, 1);
  EXPECT_EQ(screen.Width(), 1640);
  EXPECT_EQ(screen.Height(), 2360);
  EXPECT_FLOAT_EQ(screen.Dpi(), 264);

  screen.SetOrientation(ScreenOrientation::LandscapeLeft);
  EXPECT_EQ(device.screenWidth, 2360) << "the device reports the turned window";
  EXPECT_EQ(device.screenHeight, 1640);
  EXPECT_EQ(device.displayWidth, 2360);

  // The two sides part here on purpose: the device keeps the height of 0, while the screen holds
  // it at 1.
  device.SetScreen(100, 0, 0);  // the device reports what it is given, even nonsense
  EXPECT_EQ(device.screenHeight, 0);
  EXPECT_EQ(screen.Height(), 1);
}

TEST(SimulatedDeviceScreen, ADeviceMadeAfterTheScreenTurnedTakesTheScreenAsItIs) {
  World world;
  Screen::Of(world).SetOrientation(ScreenOrientation::LandscapeRight);
  // The device is first asked for after the turn, so it can't have heard of the change and has to
  // read the screen's present size.
  const SimulatedDevice& device = SimulatedDevice::Of(world);
  EXPECT_EQ(device.screenWidth, 2532);
  EXPECT_EQ(device.screenHeight, 1170);
}

}  // namespace
}  // namespace Mirvel::Testing
