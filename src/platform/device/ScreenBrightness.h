// ScreenBrightness: the app window's screen brightness (0..1) with the
// system's change event, the accelerometer (units of gravity) and the
// screen sleep time-out. Simulated: the host and tests set the system's
// side (SystemSetBrightness, acceleration); the app sets brightness.
//
// One per world (Of(world)). Thread rules: main thread only.
#pragma once

#include <glm/vec3.hpp>

#include "engine/Event.h"

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::Platform::Device {

class ScreenBrightness {
 public:
  static ScreenBrightness& Of(Engine::World& world);

  // The window's brightness: the app's value once it set one, else the system's.
  float Brightness() const { return brightness_; }
  // The brightness the user chose for the system; the app's window value
  // does not change it. Values outside 0..1 are clamped.
  float SystemBrightness() const { return systemBrightness_; }
  void SetBrightness(float value);
  // The user or the system changed the brightness: both values move and the
  // change event is raised with it.
  void SystemSetBrightness(float value);
  Engine::Event<float> OnSystemBrightnessChanged;

  // The device's acceleration in units of gravity, device frame (x right,
  // y up the screen, z out of the screen). Flat on a table: (0, 0, -1).
  glm::vec3 acceleration{0.0f, 0.0f, -1.0f};
  // True once the app asked the screen never to sleep.
  bool neverSleep = false;

 private:
  float brightness_ = 0.5f;
  float systemBrightness_ = 0.5f;
};

}  // namespace Mirvel::Platform::Device
