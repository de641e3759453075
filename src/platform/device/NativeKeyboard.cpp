/*
 * Turns negative heights into 0 before comparing, so setting -5 on an already hidden keyboard
 * raises no event.
 */
#include "platform/device/NativeKeyboard.h"

#include "engine/World.h"

namespace Mirvel::Platform::Device {

NativeKeyboard& NativeKeyboard::Of(Engine::World& world) { return world.Service<NativeKeyboard>(); }

void NativeKeyboard::SetHeight(int pixels) {
  if (pixels < 0) pixels = 0;
  if (pixels == height_) return;
  height_ = pixels;
  OnKeyboardHeightChanged.Raise(pixels);
}

}  // namespace Mirvel::Platform::Device
