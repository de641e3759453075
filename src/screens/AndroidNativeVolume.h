// AndroidNativeVolume: the device's music-stream volume as the onboarding
// reads and sets it (the start-up rule, the volume page). Reads the current
// world's simulated device; the overloads take a device.
// A device that reports no steps (highest step 0 or less) counts as full
// volume: there is nothing to turn up. Thread rules: main thread only.
#pragma once

namespace Mirvel::Platform::Device {
class SimulatedDevice;
}

namespace Mirvel::Screens {

class AndroidNativeVolume {
 public:
  // The volume as a fraction of its highest step, 0..1.
  static float GetSystemVolume();
  static float GetSystemVolume(const Platform::Device::SimulatedDevice& device);
  // Sets the step highest × `fraction` (clamped to 0..1), cut toward zero
  // (0.99 of 15 steps is step 14); nothing without steps.
  static void SetSystemVolume(Platform::Device::SimulatedDevice& device, float fraction);
};

}  // namespace Mirvel::Screens
