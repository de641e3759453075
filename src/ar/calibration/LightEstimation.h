// LightEstimation: applies the AR framework's light estimate to the main
// light and the ambient light, at most every 0.2 s, only while AR is on.
// While active it asks the rig's camera manager for ambient intensity and
// colour; the rig comes and goes with AR, so the component follows the rig
// of the moment. Each value present in a frame is kept in its property.
// Owner: the main light's node (with its Light). Thread rules: main thread only.
#pragma once

#include <array>
#include <optional>

#include <glm/glm.hpp>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class Light;
}
namespace Mirvel::Platform::AR {
class ARCameraManager;
struct ARCameraFrameEventArgs;
}  // namespace Mirvel::Platform::AR

namespace Mirvel::ARCalibration {

class ARCalibrationManager;

class LightEstimation : public Engine::Component {
 public:
  static constexpr double kMinimumInterval = 0.2;

  Engine::WeakPtr<ARCalibrationManager> arCalibrationManager;

  std::optional<float> brightness;
  std::optional<float> colorTemperature;
  std::optional<glm::vec4> colorCorrection;
  std::optional<glm::vec3> mainLightDirection;
  std::optional<glm::vec4> mainLightColor;
  std::optional<float> mainLightIntensityLumens;
  std::optional<std::array<float, 27>> sphericalHarmonics;
  glm::vec4 coloredIntensity{0.0f};
  double lastFrameTime = 0;

  // One frame's estimate, as the camera manager hands it over.
  void FrameChanged(const Platform::AR::ARCameraFrameEventArgs& args);

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  ARCalibrationManager* Calibration() const;
  Platform::AR::ARCameraManager* RigCameraManager() const;
  void Attach(Platform::AR::ARCameraManager* manager);
  void Detach();

  Engine::WeakPtr<Platform::AR::ARCameraManager> m_CameraManager;
  Engine::EventToken frameToken_;
};

}  // namespace Mirvel::ARCalibration
