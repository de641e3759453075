// MirvelSDK: the app's core SDK component, one in the main scene. Its
// initialisation step switches vertical sync off, sets the target frame rate
// to 60, raises onInitialize and reports "AR Session started".
//
// It initialises when it wakes (initializeOnAwake). The main scene's
// composition root also sets the frame rate when it wakes; whichever wakes
// last decides; waking this component first lets the configured rate hold.
//
// Thread rules: main thread only.
#pragma once

#include "engine/Event.h"
#include "frame/BaseSDK.h"
#include "frame/SdkRoles.h"

namespace Mirvel::Core {

class MirvelSDK : public BaseSDK, public IInitialize {
 public:
  MirvelSDK() = default;
  MirvelSDK(const MirvelSDK& other) : BaseSDK(other) {}

  // Raised during the initialisation step, before the callback.
  Engine::Event<> onInitialize;

  static constexpr int kTargetFrameRate = 60;

  void OnInitialize(ResultsCallback callback) override;
};

}  // namespace Mirvel::Core
