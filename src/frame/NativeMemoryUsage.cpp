#include "frame/NativeMemoryUsage.h"

#include <algorithm>

#include "platform/device/SimulatedDevice.h"

namespace Mirvel::General {

using Platform::Device::SimulatedDevice;

std::int64_t NativeMemoryUsage::GetMemoryUsage() { return GetMemoryUsage(SimulatedDevice::Current()); }

std::int64_t NativeMemoryUsage::GetMemoryUsage(const SimulatedDevice& device) {
  // A negative statistic would be a platform fault; nothing allocated is the safe reading.
  return std::max<std::int64_t>(0, device.allocatedMemoryBytes) / kBytesPerMB;
}

std::int64_t NativeMemoryUsage::BudgetMB(const SimulatedDevice& device) {
  return std::max<std::int64_t>(0, static_cast<std::int64_t>(device.systemMemoryMB) / 2 + kBudgetExtraMB);
}

bool NativeMemoryUsage::IsMemoryAvailable(std::int64_t neededMB) {
  return IsMemoryAvailable(SimulatedDevice::Current(), neededMB);
}

bool NativeMemoryUsage::IsMemoryAvailable(const SimulatedDevice& device, std::int64_t neededMB) {
  // allocated + needed < budget, rearranged so a huge `neededMB` cannot overflow;
  // both sides of the subtraction are at least 0, so it cannot either.
  return neededMB < BudgetMB(device) - GetMemoryUsage(device);
}

bool NativeMemoryUsage::HasEnoughMemoryForAmount(std::int32_t amountMB) {
  return HasEnoughMemoryForAmount(SimulatedDevice::Current(), amountMB);
}

bool NativeMemoryUsage::HasEnoughMemoryForAmount(const SimulatedDevice& device, std::int32_t amountMB) {
  return amountMB < BudgetMB(device);
}

}  // namespace Mirvel::General
