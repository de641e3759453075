// NativeKeyboard: the on-screen keyboard as the platform reports it: its
// height in screen pixels (0 when hidden) and the event raised with every
// new height. The simulated device's keyboard is moved by the host or a
// test (SetHeight). One per world (NativeKeyboard::Of(world)).
// Thread rules: main thread only.
#pragma once

#include "engine/Event.h"

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::Platform::Device {

class NativeKeyboard {
 public:
  static NativeKeyboard& Of(Engine::World& world);

  int Height() const { return height_; }
  // Raises OnKeyboardHeightChanged when the height differs.
  void SetHeight(int pixels);

  Engine::Event<int> OnKeyboardHeightChanged;

 private:
  int height_ = 0;
};

}  // namespace Mirvel::Platform::Device
