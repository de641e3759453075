// MuteSwitchDetector: the phone's silent switch as the platform reports it:
// whether it is on (muted) and the event raised with every change. The
// simulated device's switch is moved by the host or a test (SetMuted); a
// phone without such a switch simply never reports one. One per world
// (MuteSwitchDetector::Of(world)). Thread rules: main thread only.
#pragma once

#include "engine/Event.h"

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::Platform::Device {

class MuteSwitchDetector {
 public:
  static MuteSwitchDetector& Of(Engine::World& world);

  bool IsMuted() const { return muted_; }
  // Raises OnMuteSwitchChanged when the state differs.
  void SetMuted(bool muted);

  Engine::Event<bool> OnMuteSwitchChanged;

 private:
  bool muted_ = false;
};

}  // namespace Mirvel::Platform::Device
