// CharacterBillboard: turns its node about the vertical axis towards the AR
// camera twenty times a second, keeping its pitch and roll; with `inverse`
// it shows the camera its back. Content templates carry it on characters
// and labels. It takes the AR rig's camera when enabled with AR on; enabled
// while AR is off it does not turn until it is enabled again with AR on.
// Thread rules: main thread only; the turns run on the scheduler.
#pragma once

#include <functional>

#include "engine/Component.h"
#include "engine/Scheduler.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class Camera;
}

namespace Mirvel::ARScene {

class CharacterBillboard : public Engine::Component {
 public:
  static constexpr double kIntervalSeconds = 0.05;

  bool inverse = false;
  // The AR rig's camera while AR is on; unset: the AR calibration manager's rig.
  std::function<Engine::Camera*()> arCamera;

  // One turn (what each scheduled call does).
  void Turn();

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  Engine::WeakPtr<Engine::Camera> _camera;
  Engine::ScheduleHandle updateLoop;
};

}  // namespace Mirvel::ARScene
