/*
 * Builds one frame event per update from the world's AR simulation and screen, and hands out CPU
 * images stamped with the same frame time. Update first asks Delivering; if that fails it clears
 * hasFrame_, which also blocks TryAcquireLatestCpuImage, otherwise it records the frame and raises
 * the event. The camera texture is cached against the simulation's image version, so most of the
 * per-frame work is filling in light, matrices and names.
 */
#include "platform/ar/ARCameraManager.h"

#include <cmath>
#include <numbers>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/Camera.h"
#include "engine/Node.h"
#include "engine/Screen.h"
#include "engine/Texture2D.h"
#include "engine/World.h"
#include "platform/ar/ARSimulation.h"
#include "platform/permissions/IPermissionPlatform.h"

namespace Mirvel::Platform::AR {

namespace {

// A bitwise AND of the flags: what is asked for but not supported drops out, and so does the
// reverse.
LightEstimation Both(LightEstimation a, LightEstimation b) {
  return static_cast<LightEstimation>(static_cast<unsigned>(a) & static_cast<unsigned>(b));
}

// Copies over just the values whose flag is in the mask; the others keep the defaults of a fresh
// LightEstimate. One flag can cover several values, as AmbientColor does for temperature and
// correction.
LightEstimate Filter(const LightEstimate& all, LightEstimation mask) {
  LightEstimate out;
  if (Includes(mask, LightEstimation::AmbientIntensity)) out.averageBrightness = all.averageBrightness;
  if (Includes(mask, LightEstimation::AmbientColor)) {
    out.averageColorTemperature = all.averageColorTemperature;
    out.colorCorrection = all.colorCorrection;
  }
  if (Includes(mask, LightEstimation::AmbientSphericalHarmonics))
    out.ambientSphericalHarmonics = all.ambientSphericalHarmonics;
  if (Includes(mask, LightEstimation::MainLightDirection)) out.mainLightDirection = all.mainLightDirection;
  if (Includes(mask, LightEstimation::MainLightIntensity)) {
    out.mainLightColor = all.mainLightColor;
    out.mainLightIntensityLumens = all.mainLightIntensityLumens;
    out.averageMainLightBrightness = all.averageMainLightBrightness;
  }
  return out;
}

// Screen uv to camera-image uv: the sensor is landscape (its rows run along
// the device's long side), so portrait turns the image a quarter.
glm::mat4 DisplayMatrix(Engine::ScreenOrientation orientation) {
  // glm matrices are indexed by column, so m[2] is the offset that the 1 in (u, v, 1) brings in.
  // In portrait (0.2, 0.3) becomes 0.2 * (0, 1) + 0.3 * (-1, 0) + (1, 0) = (0.7, 0.2).
  glm::mat4 m(1.0f);
  switch (orientation) {
    case Engine::ScreenOrientation::Portrait:  // (u, v) -> (1 - v, u)
      m[0] = {0, 1, 0, 0};
      m[1] = {-1, 0, 0, 0};
      m[2] = {1, 0, 1, 0};
      break;
    case Engine::ScreenOrientation::PortraitUpsideDown:  // (u, v) -> (v, 1 - u)
      m[0] = {0, -1, 0, 0};
      m[1] = {1, 0, 0, 0};
      m[2] = {0, 1, 1, 0};
      break;
    case Engine::ScreenOrientation::LandscapeRight:  // (u, v) -> (1 - u, 1 - v)
      m[0] = {-1, 0, 0, 0};
      m[1] = {0, -1, 0, 0};
      m[2] = {1, 1, 1, 0};
      break;
    // These two keep the identity: screen and image already run the same way.
    case Engine::ScreenOrientation::LandscapeLeft:
    case Engine::ScreenOrientation::AutoRotation:
      break;
  }
  return m;
}

}  // namespace

LightEstimation ARCameraManager::CurrentLightEstimation() const {
  return Both(requestedLightEstimation, ARSimulation::Of(GetWorld()).supportedLightEstimation);
}

void ARCameraManager::Awake() {
  Engine::Screen& screen = Engine::Screen::Of(GetWorld());
  Listen(screen.OnResized, [this, &screen] {
    if (auto* camera = GetNode().GetComponent<Engine::Camera>()) {
      camera->pixelWidth = screen.Width();
      camera->pixelHeight = screen.Height();
    }
  });
}

bool ARCameraManager::PermissionGranted() const {
  if (!ARSimulation::Of(GetWorld()).requireCameraPermission) return true;
  return Permissions::IPermissionPlatform::Granted(GetWorld(), Permissions::kCamera);
}

bool ARCameraManager::Delivering() const {
  const ARSimulation& sim = ARSimulation::Of(GetWorld());
  return IsActiveAndEnabled() && sim.IsRunning() && PermissionGranted();
}

const std::shared_ptr<Engine::Texture2D>& ARCameraManager::CameraTexture() {
  const ARSimulation& sim = ARSimulation::Of(GetWorld());
  // The null test matters for the first call, when the image version could equal the initial
  // textureVersion_ of 0.
  if (texture_ && textureVersion_ == sim.CameraImageVersion()) return texture_;
  // Rebuilt only when the scene changes, not per frame. Textures keep the
  // bottom row first, the camera image the top row.
  const int w = sim.CameraImageWidth();
  const int h = sim.CameraImageHeight();
  const std::vector<std::uint8_t>& src = *sim.CameraImagePixels();
  std::vector<Engine::Color32> pixels(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // With h = 4, texture row 0 takes image row 3 and texture row 3 takes image row 0. Unlike
      // CameraImageTexture, alpha is copied too.
      const std::uint8_t* p = &src[(static_cast<std::size_t>(h - 1 - y) * w + x) * 4];
      pixels[static_cast<std::size_t>(y) * w + x] = {p[0], p[1], p[2], p[3]};
    }
  texture_ = std::make_shared<Engine::Texture2D>(w, h, Engine::TextureFormat::RGBA32, false);
  texture_->SetPixels32(pixels);
  texture_->Apply(false);
  textureVersion_ = sim.CameraImageVersion();
  return texture_;
}

void ARCameraManager::Update() {
  if (!Delivering()) {
    hasFrame_ = false;
    return;
  }
  ARSimulation& sim = ARSimulation::Of(GetWorld());
  hasFrame_ = true;
  frameTime_ = sim.Now();
  ++frames_;

  ARCameraFrameEventArgs args;
  args.lightEstimation = Filter(sim.environmentLight, CurrentLightEstimation());
  args.timestamp = frameTime_;
  Engine::Screen& screen = Engine::Screen::Of(GetWorld());
  // A screen of zero height would divide by zero, so it counts as square. The cast comes before
  // the division to keep the fraction.
  const float aspect = screen.Height() > 0 ? static_cast<float>(screen.Width()) / screen.Height() : 1.0f;
  const Engine::Camera* camera = GetNode().GetComponent<Engine::Camera>();
  // Near and far planes come from the camera on this node, or 0.1 and 1000 without one; the
  // vertical angle comes from the simulation.
  args.projectionMatrix =
      glm::perspective(glm::radians(sim.cameraVerticalFieldOfView), aspect, camera ? camera->nearClipPlane : 0.1f,
                       camera ? camera->farClipPlane : 1000.0f);
  args.displayMatrix = DisplayMatrix(screen.CurrentOrientation());
  args.textures.push_back(CameraTexture());
  args.propertyNames.emplace_back(kMainTexName);
  // Raised last, once hasFrame_ and frameTime_ are set, so a listener can acquire this frame's CPU
  // image from inside its handler.
  OnFrameReceived.Raise(args);
}

bool ARCameraManager::TryAcquireLatestCpuImage(XRCpuImage& image) {
  // Delivering is asked again because the session, the permission or this component may have
  // changed since the last Update.
  if (!hasFrame_ || !Delivering()) return false;
  ARSimulation& sim = ARSimulation::Of(GetWorld());
  // The count is kept by the simulation, not by this manager. It is tested before `image` is
  // replaced, so an image still held there counts towards the limit.
  if (sim.AcquiredCpuImageCount() >= sim.maxAcquiredCpuImages) return false;
  image = XRCpuImage::Acquire(sim.Ledger(), sim.CameraImagePixels(), sim.CameraImageWidth(), sim.CameraImageHeight(),
                              frameTime_);
  return image.Valid();
}

}  // namespace Mirvel::Platform::AR
