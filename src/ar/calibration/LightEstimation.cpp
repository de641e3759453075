/*
 * Keeps one light in step with the camera's light estimate. Update polls for the current rig's
 * camera manager and moves the subscription whenever it differs from the one held, so no signal
 * from the rig is needed. From then on the frame event drives FrameChanged, which copies the
 * values present in a frame into the properties, the Light and the world's render settings. Later
 * blocks there overwrite earlier ones, so their order is a priority.
 */
#include "ar/calibration/LightEstimation.h"

#include <glm/gtc/quaternion.hpp>

#include "ar/calibration/ARCalibrationManager.h"
#include "ar/calibration/ARSetupManager.h"
#include "engine/Light.h"
#include "engine/Node.h"
#include "engine/RenderSettings.h"
#include "engine/World.h"
#include "platform/ar/ARCameraManager.h"
#include "platform/ar/ARSessionOrigin.h"

namespace Mirvel::ARCalibration {

namespace {
using Platform::AR::Includes;
using Mask = Platform::AR::LightEstimation;

// The rotation whose forward axis (+z) points along `direction`, y up.
glm::quat LookAlong(glm::vec3 direction) {
  // The direction must not be zero, since normalizing zero gives NaN; FrameChanged checks this
  // before calling.
  direction = glm::normalize(direction);
  glm::vec3 up(0.0f, 1.0f, 0.0f);
  // Near the vertical the cross product below would shrink towards zero. For direction (0, -1, 0)
  // the dot is -1, so +z becomes the helper up, right is (1, 0, 0) and trueUp is (0, 0, 1).
  if (std::abs(glm::dot(direction, up)) > 0.9999f) up = glm::vec3(0.0f, 0.0f, 1.0f);
  const glm::vec3 right = glm::normalize(glm::cross(up, direction));
  const glm::vec3 trueUp = glm::cross(direction, right);
  return glm::quat_cast(glm::mat3(right, trueUp, direction));
}
}  // namespace

ARCalibrationManager* LightEstimation::Calibration() const {
  // A manager set on the component wins over the singleton.
  if (ARCalibrationManager* a = arCalibrationManager.Get()) return a;
  return ARCalibrationManager::isInstantiated() ? ARCalibrationManager::Instance() : nullptr;
}

Platform::AR::ARCameraManager* LightEstimation::RigCameraManager() const {
  ARCalibrationManager* ar = Calibration();
  ARSetupManager* rig = ar ? ar->ARSetup() : nullptr;
  return rig ? rig->arCameraManager.Get() : nullptr;
}

void LightEstimation::Attach(Platform::AR::ARCameraManager* manager) {
  // Dropping the old subscription first keeps a single one alive; with a null manager the
  // component simply stays detached.
  Detach();
  if (!manager) return;
  m_CameraManager = manager->Weak<Platform::AR::ARCameraManager>();
  manager->requestedLightEstimation = manager->requestedLightEstimation | Mask::AmbientIntensity | Mask::AmbientColor;
  // The callback holds a bare this, so the subscription must not outlive the component; Detach
  // ends it.
  frameToken_ = manager->OnFrameReceived.Subscribe(
      [this](const Platform::AR::ARCameraFrameEventArgs& args) { FrameChanged(args); });
}

void LightEstimation::Detach() {
  frameToken_.Remove();
  if (Platform::AR::ARCameraManager* manager = m_CameraManager.Get()) manager->requestedLightEstimation = Mask::None;
  m_CameraManager = {};
}

void LightEstimation::OnEnable() { Attach(RigCameraManager()); }

void LightEstimation::OnDisable() { Detach(); }

void LightEstimation::Update() {
  // A new rig comes with every switch of AR on.
  Platform::AR::ARCameraManager* current = RigCameraManager();
  // A destroyed manager reads as null here, so a rebuilt rig counts as a change, while two nulls
  // count as none.
  if (current != m_CameraManager.Get()) Attach(current);
}

void LightEstimation::FrameChanged(const Platform::AR::ARCameraFrameEventArgs& args) {
  ARCalibrationManager* ar = Calibration();
  if (!ar || !ar->IsAREnabled()) return;
  const double now = GetWorld().GetClock().Time();
  if (now - lastFrameTime < kMinimumInterval) return;
  // Stamped before the light lookup, so a frame without a Light also uses up the interval. After a
  // frame at 10.0 s, the next one used comes at 10.2 s or later.
  lastFrameTime = now;
  Engine::Light* light = GetNode().GetComponent<Engine::Light>();
  if (!light) return;
  Engine::RenderSettings& render = Engine::RenderSettings::Of(GetWorld());
  const Platform::AR::LightEstimate& e = args.lightEstimation;
  if (e.averageBrightness) {
    brightness = e.averageBrightness;
    // A brightness of 0.5 gives intensity 1.0 and ambient (0.5, 0.5, 0.5), with alpha taken from
    // coloredIntensity.
    const float b = *e.averageBrightness;
    light->intensity = 2.0f * b;
    render.ambientLight = glm::vec4(b, b, b, coloredIntensity.a);
  }
  if (e.averageColorTemperature) {
    colorTemperature = e.averageColorTemperature;
    light->colorTemperature = *e.averageColorTemperature;
  }
  if (e.colorCorrection) {
    colorCorrection = e.colorCorrection;
    light->color = *e.colorCorrection;
  }
  if (e.mainLightDirection) {
    mainLightDirection = e.mainLightDirection;
    // A zero direction is stored but leaves the node's rotation alone.
    if (*e.mainLightDirection != glm::vec3(0.0f)) {
      // The estimate is in session space; the light lives in the world.
      glm::vec3 direction = *e.mainLightDirection;
      ARSetupManager* rig = ar->ARSetup();
      if (Platform::AR::ARSessionOrigin* origin = rig ? rig->arSessionOrigin.Get() : nullptr)
        direction = origin->GetNode().Rotation() * direction;
      GetNode().SetRotation(LookAlong(direction));
    }
  }
  if (e.mainLightColor) {
    mainLightColor = e.mainLightColor;
    // Replaces the colour correction when a frame carries both.
    light->color = *e.mainLightColor;
  }
  if (e.mainLightIntensityLumens) {
    mainLightIntensityLumens = e.mainLightIntensityLumens;
    // Lumens are only stored. The intensity comes from the average brightness, needs both values
    // in the frame, and replaces the one set from averageBrightness above.
    if (e.averageMainLightBrightness) light->intensity = *e.averageMainLightBrightness;
  }
  if (e.ambientSphericalHarmonics) {
    sphericalHarmonics = e.ambientSphericalHarmonics;
    render.ambientMode = Engine::RenderSettings::AmbientMode::Skybox;
    render.ambientProbe = *e.ambientSphericalHarmonics;
  }
}

}  // namespace Mirvel::ARCalibration
