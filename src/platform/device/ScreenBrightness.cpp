/*
 * Clamps brightness into 0..1; a system change overwrites the app's window value too, and raises
 * the event with the clamped value even when nothing differs.
 */
#include "platform/device/ScreenBrightness.h"

#include <algorithm>

#include "engine/World.h"

namespace Mirvel::Platform::Device {

ScreenBrightness& ScreenBrightness::Of(Engine::World& world) { return world.Service<ScreenBrightness>(); }

void ScreenBrightness::SetBrightness(float value) { brightness_ = std::clamp(value, 0.0f, 1.0f); }

void ScreenBrightness::SystemSetBrightness(float value) {
  SetBrightness(value);
  systemBrightness_ = brightness_;
  OnSystemBrightnessChanged.Raise(brightness_);
}

}  // namespace Mirvel::Platform::Device
