// ARCameraBackgroundFixed: the AR camera's background as the app drives it.
// On top of the material keywords of ARCameraBackground it feeds the frame's
// textures and display matrix to the material, takes only the vertical field
// of view from the frame's projection (2 atan(1 / P[1,1])) and leaves the
// camera's aspect and clip planes alone, and draws the background only
// while frames carry camera textures: the first textured frame starts it
// (the camera's clear flags are kept and set to clear nothing, since the
// camera image covers the view), a frame without textures or disabling the
// component stops it and puts the clear flags back.
// Thread rules: main thread only.
#pragma once

#include <optional>

#include "engine/Camera.h"
#include "platform/ar/ARCameraBackground.h"

namespace Mirvel::Platform::AR {

struct ARCameraFrameEventArgs;
struct AROcclusionFrameEventArgs;

class ARCameraBackgroundFixed : public ARCameraBackground {
 public:
  static constexpr const char* k_CustomRenderPassName = "AR Background Pass (LegacyRP)";
  static constexpr const char* k_MainTexName = "_MainTex";
  static constexpr const char* k_DisplayTransformName = "_UnityDisplayTransform";
  static constexpr const char* k_CameraForwardScaleName = "_UnityCameraForwardScale";

  bool backgroundRenderingEnabled() const { return m_BackgroundRenderingEnabled; }
  // How often the background began drawing (for tests and logs).
  int RenderingStarts() const { return starts_; }

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  void OnCameraFrame(const ARCameraFrameEventArgs& frame);
  void OnOcclusionFrame(const AROcclusionFrameEventArgs& frame);
  void EnableBackgroundRendering();
  void DisableBackgroundRendering();

  bool m_BackgroundRenderingEnabled = false;
  std::optional<Engine::Camera::ClearFlags> m_PreviousCameraClearFlags;
  int starts_ = 0;
  std::vector<Engine::EventToken> frameTokens_;
};

}  // namespace Mirvel::Platform::AR
