/*
 * Checks the memory budget in whole megabytes, half the system memory plus 200 and never below 0,
 * and the two questions asked of it. One compares an amount alone with the budget; the other first
 * adds what is already allocated.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "engine/World.h"
#include "frame/NativeMemoryUsage.h"
#include "platform/device/SimulatedDevice.h"

namespace Mirvel::General::Testing {
namespace {

using Engine::World;
using Platform::Device::SimulatedDevice;

constexpr std::int64_t kMB = NativeMemoryUsage::kBytesPerMB;

TEST(NativeMemoryUsage, TheBudgetIsHalfTheSystemMemoryPlus200AndAnAmountMustStayBelowIt) {
  struct Case {
    int systemMB;
    std::int32_t amount;
    bool enough;
  };
  // An odd size is halved downwards: 4001 gives 2000 + 200 = 2200, so 2200 is already too much.
  // For -1000 the sum is -300, held at 0, and even an amount of 0 is not below that.
  const Case cases[] = {
      {4000, 2199, true}, {4000, 2200, false}, {4001, 2199, true},  {4001, 2200, false},
      {0, 199, true},     {0, 200, false},     {-1000, 0, false},   {4000, -5, true},
      {4000, std::numeric_limits<std::int32_t>::max(), false},
  };
  for (const Case& c : cases) {
    SimulatedDevice d;
    d.systemMemoryMB = c.systemMB;
    EXPECT_EQ(NativeMemoryUsage::HasEnoughMemoryForAmount(d, c.amount), c.enough) << c.systemMB << " " << c.amount;
  }
  SimulatedDevice negative;
  negative.systemMemoryMB = -1000;
  EXPECT_EQ(NativeMemoryUsage::BudgetMB(negative), 0) << "never below 0";
}

TEST(NativeMemoryUsage, AllocatedPlusNeededMustStayBelowTheBudgetWithoutOverflow) {
  World world;
  SimulatedDevice& d = SimulatedDevice::Of(world);
  d.systemMemoryMB = 4000;                      // budget 2200 MB
  d.allocatedMemoryBytes = 100 * kMB + kMB - 1;  // 100 MB, the remainder dropped
  EXPECT_EQ(NativeMemoryUsage::GetMemoryUsage(), 100);
  // 100 + 2099 = 2199 stays below 2200, while one more megabyte reaches the budget and is refused.
  EXPECT_TRUE(NativeMemoryUsage::IsMemoryAvailable(2099));
  EXPECT_FALSE(NativeMemoryUsage::IsMemoryAvailable(2100));
  EXPECT_TRUE(NativeMemoryUsage::HasEnoughMemoryForAmount(2199)) << "the amount alone, not counting what is allocated";
  // Adding the 100 MB in use to this amount would overflow, and a wrapped negative sum would look
  // affordable.
  EXPECT_FALSE(NativeMemoryUsage::IsMemoryAvailable(std::numeric_limits<std::int64_t>::max()));
  EXPECT_TRUE(NativeMemoryUsage::IsMemoryAvailable(std::numeric_limits<std::int64_t>::min()));
  d.allocatedMemoryBytes = std::numeric_limits<std::int64_t>::max();
  EXPECT_FALSE(NativeMemoryUsage::IsMemoryAvailable(0));
  EXPECT_FALSE(NativeMemoryUsage::IsMemoryAvailable(std::numeric_limits<std::int64_t>::max()));
  d.allocatedMemoryBytes = -5 * kMB;  // a faulty statistic reads as nothing allocated
  EXPECT_EQ(NativeMemoryUsage::GetMemoryUsage(), 0);
}

}  // namespace
}  // namespace Mirvel::General::Testing
