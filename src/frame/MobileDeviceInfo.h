// MobileDeviceInfo: the app's judgement of the device it runs on, for layout
// and effects: tablet or phone, the screen class layouts key their scale sets
// by, whether the device is fast enough for costly effects (the blur), and
// the two occlusion questions (both no on this platform).
//
// The statics read the current world's simulated device; the overloads that
// take a device are the same rules for a given one. An instance carries the
// fast-device thresholds and the last answer. A slow answer switches the blur
// off for every shader ("_BlurDisabled" = 1).
// Owner: whoever asks (a plain object). Thread rules: main thread only.
#pragma once

namespace Mirvel::Platform::Device {
class SimulatedDevice;
}

namespace Mirvel::General {

enum class MobileDeviceClassByScreen : int {
  iPhoneSE1 = 0,
  iPhone6sToXR = 1,
  iPhone6sPTo11 = 2,
  iPhoneXXS13 = 3,
  iPhoneXSMaxTo13Max = 4,
  iPadMini = 5,
  iPadPro = 6,
};

class MobileDeviceInfo {
 public:
  enum class MobileDeviceType : int { Tablet = 0, Phone = 1 };

  // Below this ratio of the longer to the shorter screen side (and above the
  // diagonal) a screen is a tablet's.
  static constexpr double kTabletMaxAspectRatio = 1.77;
  static constexpr double kTabletMinDiagonalInches = 6.7;
  static constexpr const char* kBlurDisabledProperty = "_BlurDisabled";

  int minimumAvailableRAMinMB = 2048;
  int minimumGraphicsShaderLevel = 35;
  int minimumProcessorCores = 6;
  int minimumProcessorFrequencyInMHZ = 2600;
  bool requireComputeShaderSupport = false;
  bool requireASTCSupport = true;
  // The result of the last IsFastDevice.
  bool isFastDevice = false;

  // Phone for a screen without width or height, or without a usable dpi
  // (0, negative, not a number: no diagonal can be measured). Otherwise
  // Tablet when the aspect ratio is below 1.77 and the diagonal above 6.7
  // inches (a value within rounding of a bound counts as the bound).
  static MobileDeviceType GetDeviceType();
  static MobileDeviceType GetDeviceType(const Platform::Device::SimulatedDevice& device);
  // Tablet: iPadMini; a phone whose display is at most 1920 pixels high:
  // iPhone6sToXR; a taller one: iPhoneXXS13. The fallback is never used.
  static MobileDeviceClassByScreen GetDeviceClassByScreenSize(MobileDeviceClassByScreen fallback);
  static MobileDeviceClassByScreen GetDeviceClassByScreenSize(const Platform::Device::SimulatedDevice& device);
  // The screen's dots per inch as the platform reports them, unchanged (0 included).
  static float AdjustedScreenDPI();
  static bool IsHumanOcclusionSupported() { return false; }
  static bool IsEnvironmentOcclusionSupported() { return false; }

  // Fast unless a threshold is missed (see the fields); stores the answer in
  // isFastDevice, and a slow answer sets "_BlurDisabled" to 1 in the current
  // world (a fast one leaves it as it is).
  bool IsFastDevice();
  bool IsFastDevice(const Platform::Device::SimulatedDevice& device);
};

}  // namespace Mirvel::General
