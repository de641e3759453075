// ARCameraManager: the AR camera's frames. On the AR camera's node. While
// enabled and the session runs with the camera allowed, OnFrameReceived is
// raised once per world frame with the frame's light estimate (what
// requestedLightEstimation asks for and the device supports), timestamp,
// projection and display matrices and the camera image texture ("_MainTex").
//
// The AR camera fills the screen: when the screen turns or is resized, the
// camera on this node takes its new pixel size.
//
// TryAcquireLatestCpuImage hands out the latest camera image on the CPU
// (see XRCpuImage for disposal and conversion); it fails before the first
// frame, while no frames arrive, and while the device's limit of held images
// is reached.
// Thread rules: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/Component.h"
#include "engine/Event.h"
#include "platform/ar/ARTypes.h"
#include "platform/ar/XRCpuImage.h"

namespace Mirvel::Engine {
class Texture2D;
}

namespace Mirvel::Platform::AR {

struct ARCameraFrameEventArgs {
  LightEstimate lightEstimation;
  std::optional<double> timestamp;  // seconds of unscaled world time
  std::optional<glm::mat4> projectionMatrix;
  // Maps the screen's (u, v, 1) to the camera image's for the screen's orientation.
  std::optional<glm::mat4> displayMatrix;
  std::vector<std::shared_ptr<Engine::Texture2D>> textures;
  std::vector<std::string> propertyNames;  // one per texture
  std::vector<std::string> enabledMaterialKeywords;
  std::vector<std::string> disabledMaterialKeywords;
};

class ARCameraManager : public Engine::Component {
 public:
  static constexpr const char* kMainTexName = "_MainTex";

  LightEstimation requestedLightEstimation = LightEstimation::None;
  LightEstimation CurrentLightEstimation() const;

  Engine::Event<const ARCameraFrameEventArgs&> OnFrameReceived;

  // Replaces `image` (disposing what it held) on success.
  bool TryAcquireLatestCpuImage(XRCpuImage& image);
  // The camera may be used by the session (permission, when required).
  bool PermissionGranted() const;
  // Frames delivered since this manager was made.
  std::uint64_t FrameCount() const { return frames_; }

 protected:
  void Awake() override;
  void Update() override;
  void OnDisable() override { hasFrame_ = false; }

 private:
  bool Delivering() const;
  const std::shared_ptr<Engine::Texture2D>& CameraTexture();

  std::shared_ptr<Engine::Texture2D> texture_;
  std::uint64_t textureVersion_ = 0;
  bool hasFrame_ = false;
  double frameTime_ = 0.0;
  std::uint64_t frames_ = 0;
};

}  // namespace Mirvel::Platform::AR
