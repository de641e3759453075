// NativeMemoryUsage: whether the app's memory budget allows a further
// allocation, before scene building or object editing makes one. The budget
// is half the system memory plus 200 MB (never below 0); memory is counted in
// whole megabytes (1 MB = 1048576 bytes, remainders dropped).
//
// The statics read the current world's simulated device; the overloads that
// take a device are the same rules for a given one. No arithmetic here can
// overflow, whatever the counts asked about.
// Thread rules: main thread only.
#pragma once

#include <cstdint>

namespace Mirvel::Platform::Device {
class SimulatedDevice;
}

namespace Mirvel::General {

class NativeMemoryUsage {
 public:
  static constexpr std::int64_t kBytesPerMB = 1048576;
  static constexpr std::int64_t kBudgetExtraMB = 200;

  NativeMemoryUsage() = delete;

  // Megabytes the app has allocated, as the platform's statistics report.
  static std::int64_t GetMemoryUsage();
  static std::int64_t GetMemoryUsage(const Platform::Device::SimulatedDevice& device);
  // Allocated plus needed megabytes stay below the budget.
  static bool IsMemoryAvailable(std::int64_t neededMB);
  static bool IsMemoryAvailable(const Platform::Device::SimulatedDevice& device, std::int64_t neededMB);
  // The amount alone stays below the budget.
  static bool HasEnoughMemoryForAmount(std::int32_t amountMB);
  static bool HasEnoughMemoryForAmount(const Platform::Device::SimulatedDevice& device, std::int32_t amountMB);
  static std::int64_t BudgetMB(const Platform::Device::SimulatedDevice& device);
};

}  // namespace Mirvel::General
