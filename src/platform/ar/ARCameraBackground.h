// ARCameraBackground: draws the camera image behind the scene (nothing is
// drawn here): it holds the background material and, on each camera or
// occlusion frame, switches that frame's material keywords on and off on
// the material in use. On the AR camera's node, next to its camera manager.
// Thread rules: main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Material.h"

namespace Mirvel::Platform::AR {

class ARCameraBackground : public Engine::Component {
 public:
  ARCameraBackground();
  ARCameraBackground(const ARCameraBackground&) = delete;

  bool useCustomMaterial = false;
  std::shared_ptr<Engine::Material> customMaterial;
  // The custom material when it is used and set, else the default one.
  std::shared_ptr<Engine::Material> CurrentMaterial() const;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  void ApplyKeywords(const std::vector<std::string>& enabled, const std::vector<std::string>& disabled);

  std::shared_ptr<Engine::Material> defaultMaterial_;
  std::vector<Engine::EventToken> tokens_;
};

}  // namespace Mirvel::Platform::AR
