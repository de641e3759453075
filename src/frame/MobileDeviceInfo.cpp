/*
 * Judges a device from its screen and hardware figures. The screen class builds on the
 * tablet-or-phone answer, so moving a tablet bound also changes which class layouts get. The speed
 * check is separate: it compares the device with this instance's thresholds and, besides returning
 * the answer, updates isFastDevice and possibly a global shader value.
 */
#include "frame/MobileDeviceInfo.h"

#include <algorithm>
#include <cmath>

#include "engine/GlobalShaderProperties.h"
#include "platform/device/SimulatedDevice.h"

namespace Mirvel::General {

using Platform::Device::GraphicsFormat;
using Platform::Device::SimulatedDevice;

namespace {
// Screen sizes are whole pixels and dpi values short decimals, so a value
// meant to sit on a bound lands within a few units in the last place of it.
constexpr double kRounding = 1e-9;
}  // namespace

MobileDeviceInfo::MobileDeviceType MobileDeviceInfo::GetDeviceType() { return GetDeviceType(SimulatedDevice::Current()); }

MobileDeviceInfo::MobileDeviceType MobileDeviceInfo::GetDeviceType(const SimulatedDevice& device) {
  const double width = device.screenWidth;
  const double height = device.screenHeight;
  const double dpi = device.dpi;
  // Also keeps the ratio below from dividing by zero.
  if (width <= 0 || height <= 0) return MobileDeviceType::Phone;
  // Without a dpi the diagonal would be infinite and every squarish screen a tablet.
  if (!std::isfinite(dpi) || dpi <= 0) return MobileDeviceType::Phone;
  // Longer over shorter side makes the answer independent of orientation. For example, 2048x1536
  // at 264 dpi gives a ratio of 1.33 and a diagonal of about 9.7 inches, a tablet; 1920x1080 gives
  // 1.78, a phone at any size.
  const double ratio = std::max(width, height) / std::min(width, height);
  const double diagonal = std::sqrt((width / dpi) * (width / dpi) + (height / dpi) * (height / dpi));
  // The rounding margin tightens both bounds, so a ratio of 1.77 or a diagonal of 6.7 inches still
  // counts as a phone.
  const bool squarish = ratio < kTabletMaxAspectRatio - kRounding;
  const bool large = diagonal > kTabletMinDiagonalInches + kRounding;
  return squarish && large ? MobileDeviceType::Tablet : MobileDeviceType::Phone;
}

MobileDeviceClassByScreen MobileDeviceInfo::GetDeviceClassByScreenSize(MobileDeviceClassByScreen /*fallback*/) {
  return GetDeviceClassByScreenSize(SimulatedDevice::Current());
}

MobileDeviceClassByScreen MobileDeviceInfo::GetDeviceClassByScreenSize(const SimulatedDevice& device) {
  // Tablets are settled first because the height test below would otherwise sort them into a phone
  // class.
  if (GetDeviceType(device) == MobileDeviceType::Tablet) return MobileDeviceClassByScreen::iPadMini;
  return device.displayHeight <= 1920 ? MobileDeviceClassByScreen::iPhone6sToXR : MobileDeviceClassByScreen::iPhoneXXS13;
}

float MobileDeviceInfo::AdjustedScreenDPI() { return SimulatedDevice::Current().dpi; }

bool MobileDeviceInfo::IsFastDevice() { return IsFastDevice(SimulatedDevice::Current()); }

bool MobileDeviceInfo::IsFastDevice(const SimulatedDevice& device) {
  bool fast = true;
  // A value equal to its minimum passes: with the defaults, 6 cores are enough and 5 are not.
  if (device.graphicsShaderLevel < minimumGraphicsShaderLevel || device.processorCount < minimumProcessorCores ||
      device.systemMemoryMB < minimumAvailableRAMinMB || device.processorFrequencyMHz < minimumProcessorFrequencyInMHZ)
    fast = false;
  if (requireComputeShaderSupport && !device.supportsComputeShaders) fast = false;
  // Only handhelds are held to the ASTC rule, and they must sample both the sRGB and the UNorm
  // variant.
  if (requireASTCSupport && device.IsHandheld() &&
      !(device.CanSample(GraphicsFormat::ASTC6x6_SRGB) && device.CanSample(GraphicsFormat::ASTC6x6_UNorm)))
    fast = false;
  // With no current global properties the shader value is skipped, but the slow answer is still
  // stored and returned.
  if (!fast)
    if (GlobalShaderProperties* globals = GlobalShaderProperties::Current())
      globals->SetGlobalFloat(kBlurDisabledProperty, 1.0f);
  isFastDevice = fast;
  return fast;
}

}  // namespace Mirvel::General
