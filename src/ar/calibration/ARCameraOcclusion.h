// ARCameraOcclusion: switches real-world occlusion of AR content on and off
// (environment depth; human segmentation only off, this platform has no
// way to turn it on) on the AR camera: the occlusion manager's requested
// modes and the camera-background material's keywords.
// Environment occlusion follows the configuration unless forced, and only
// on a device that supports it. The project "QTV" keeps it once it is on.
// Owner: the AR camera's node on the rig. Thread rules: main thread only.
#pragma once

#include <memory>

#include "engine/Component.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class Material;
}
namespace Mirvel::Platform::AR {
class AROcclusionManager;
}

namespace Mirvel::ARCalibration {

class ARCameraOcclusion : public Engine::Component {
 public:
  static constexpr const char* DepthTexName = "_HumanDepth";
  static constexpr const char* StencilTexName = "_HumanStencil";
  static constexpr const char* kProjectKeepingOcclusion = "QTV";

  Engine::WeakPtr<Platform::AR::AROcclusionManager> occlusionManager;
  // The camera-background material; taken from the background on this node at start when unset.
  std::shared_ptr<Engine::Material> material;
  bool isHumanSegmentationEnabled = false;
  bool isEnvOcclusionEnabled = false;

  void EnableEnvironmentOcclusion(bool force);
  void DisableEnvironmentOcclusion();
  // No human segmentation to switch on here.
  void EnableHumanOcclusion(bool) {}
  void DisableHumanOcclusion();

 protected:
  void Start() override;
};

}  // namespace Mirvel::ARCalibration
