// CameraMaterial: gives the rig's camera background a private copy of the
// project's camera material, so adjusting the camera image never changes
// the shared material. Which of the two platforms' materials applies is
// this platform's. Owner: the AR rig's root (next to ARSetupManager); acts
// once, when the rig starts. Thread rules: main thread only.
#pragma once

#include <memory>

#include "engine/Component.h"

namespace Mirvel::Engine {
class Material;
}

namespace Mirvel::ARCalibration {

class CameraMaterial : public Engine::Component {
 public:
  // The other mobile platform's material: kept for the scene, not used here.
  std::shared_ptr<Engine::Material> otherPlatformCameraMaterial;
  std::shared_ptr<Engine::Material> cameraMaterial;
  // The copy the background draws with, made at start.
  std::shared_ptr<Engine::Material> customCameraMaterial;

 protected:
  void Start() override;
};

}  // namespace Mirvel::ARCalibration
