// CameraImageLook: how the camera image of the AR view looks, read from the
// global shader values the camera-image panel sets ("ca_brightness",
// "ca_contrast", "ca_saturation" 0..100 around a neutral 50, "ca_tint_color"
// blended by the mode "ca_blend" at "ca_blend_amount" 0..100 per cent, and
// "ca_bypass_all" above 0.5 showing the plain image). The software renderer
// applies it wherever it draws the camera image (photos, video frames,
// screen pictures).
//
//   brightness  adds (b - 50) / 100 to each channel
//   contrast    scales the distance from mid grey by c / 50
//   saturation  scales the distance from the pixel's luma by s / 50
//   tint        mixes the result of the blend mode towards the tint by the
//               amount; modes: 0 Normal, 1 Multiply, 2 Screen, 3 Overlay,
//               4 Soft light (others: Normal)
//
// Values never set read as neutral, so an app without the panel shows the
// plain image. Pure; any thread.
#pragma once

#include <vector>

#include <glm/glm.hpp>

#include "engine/Texture2D.h"

namespace Mirvel::General {
class GlobalShaderProperties;
}

namespace Mirvel::Platform::Render {

struct CameraImageLook {
  float brightness = 50.0f;
  float contrast = 50.0f;
  float saturation = 50.0f;
  glm::vec3 tint{1.0f};
  int blend = 0;
  float blendAmount = 0.0f;
  bool bypass = false;

  // Leaves every pixel as it is.
  bool IsNeutral() const;
};

CameraImageLook LookFromShaderValues(const General::GlobalShaderProperties& shader);

// The pixels' colours changed by the look; alpha kept.
void ApplyCameraImageLook(std::vector<Engine::Color32>& pixels, const CameraImageLook& look);

}  // namespace Mirvel::Platform::Render
