/*
 * Converts between the device's music volume step and a fraction of its highest step.
 */
#include "screens/AndroidNativeVolume.h"

#include <algorithm>
#include <cmath>

#include "platform/device/SimulatedDevice.h"

namespace Mirvel::Screens {

float AndroidNativeVolume::GetSystemVolume() {
  return GetSystemVolume(Platform::Device::SimulatedDevice::Current());
}

float AndroidNativeVolume::GetSystemVolume(const Platform::Device::SimulatedDevice& device) {
  if (device.musicVolumeMaxIndex <= 0) return 1.0f;
  // An index outside the steps is pulled back in, so the result stays within 0..1; step 6 of 15
  // reads as 0.4.
  const int index = std::clamp(device.musicVolumeIndex, 0, device.musicVolumeMaxIndex);
  return static_cast<float>(index) / static_cast<float>(device.musicVolumeMaxIndex);
}

void AndroidNativeVolume::SetSystemVolume(Platform::Device::SimulatedDevice& device, float fraction) {
  if (device.musicVolumeMaxIndex <= 0) return;
  // NaN would pass through clamp, and converting it to int is undefined, so it counts as silence.
  const float f = std::clamp(std::isnan(fraction) ? 0.0f : fraction, 0.0f, 1.0f);
  // The platform takes a step index: the fraction of the highest, cut toward zero.
  device.musicVolumeIndex = static_cast<int>(f * static_cast<float>(device.musicVolumeMaxIndex));
}

}  // namespace Mirvel::Screens
