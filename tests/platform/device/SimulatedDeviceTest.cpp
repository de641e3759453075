/*
 * Checks that settings made on one world's simulated device leave another world's alone, and that
 * Current gives the device of the world whose scope is open.
 */
#include <gtest/gtest.h>

#include "engine/World.h"
#include "platform/device/SimulatedDevice.h"

namespace Mirvel::Testing {
namespace {

using Engine::World;
using Platform::Device::SimulatedDevice;

TEST(SimulatedDevice, EachWorldIsItsOwnDeviceAndCurrentFollowsTheCurrentWorld) {
  World phone;
  World tablet;
  SimulatedDevice::Of(tablet).SetScreen(2048, 1536, 264.0f);
  SimulatedDevice::Of(tablet).systemMemoryMB = 3000;
  // A fresh SimulatedDevice supplies the defaults to compare with, so this holds if those defaults
  // change.
  EXPECT_EQ(SimulatedDevice::Of(phone).screenWidth, SimulatedDevice().screenWidth);
  EXPECT_EQ(SimulatedDevice::Of(phone).systemMemoryMB, SimulatedDevice().systemMemoryMB);
  {
    World::Scope scope(tablet);
    EXPECT_EQ(&SimulatedDevice::Current(), &SimulatedDevice::Of(tablet));
    EXPECT_EQ(SimulatedDevice::Current().displayHeight, 1536) << "SetScreen sets the display too";
    EXPECT_FLOAT_EQ(SimulatedDevice::Current().dpi, 264.0f);
  }
  {
    World::Scope scope(phone);
    EXPECT_EQ(&SimulatedDevice::Current(), &SimulatedDevice::Of(phone));
  }
}

}  // namespace
}  // namespace Mirvel::Testing
