/*
 * Collects the global shader values into a plain struct, then runs each pixel through brightness,
 * contrast, saturation and tint in that order. The steps work on floats, and rounding to bytes
 * comes last. A neutral look returns early, so the pixels are not touched at all.
 */
#include "platform/render/CameraImageLook.h"

#include <algorithm>
#include <cmath>

#include "engine/GlobalShaderProperties.h"

namespace Mirvel::Platform::Render {

namespace {

constexpr float kNeutral = 50.0f;

float Blend(int mode, float base, float tint) {
  switch (mode) {
    case 1: return base * tint;
    case 2: return 1.0f - (1.0f - base) * (1.0f - tint);
    case 3: return base < 0.5f ? 2.0f * base * tint : 1.0f - 2.0f * (1.0f - base) * (1.0f - tint);
    // A tint of 0.5 leaves the base as it is: the squared term drops out and 2 * 0.5 * base
    // remains.
    case 4: return (1.0f - 2.0f * tint) * base * base + 2.0f * tint * base;
    default: return tint;
  }
}

std::uint8_t Byte(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

bool CameraImageLook::IsNeutral() const {
  // Exact comparison works because unset values are given exactly kNeutral.
  return bypass || (brightness == kNeutral && contrast == kNeutral && saturation == kNeutral && blendAmount <= 0.0f);
}

CameraImageLook LookFromShaderValues(const General::GlobalShaderProperties& shader) {
  CameraImageLook look;
  auto value = [&shader](const char* name, float neutral) {
    return shader.HasGlobalFloat(name) ? shader.GetGlobalFloat(name) : neutral;
  };
  look.brightness = value("ca_brightness", kNeutral);
  look.contrast = value("ca_contrast", kNeutral);
  look.saturation = value("ca_saturation", kNeutral);
  look.blendAmount = value("ca_blend_amount", 0.0f);
  look.tint = glm::vec3(shader.GetGlobalColor("ca_tint_color"));
  look.blend = shader.GetGlobalInt("ca_blend");
  look.bypass = value("ca_bypass_all", 0.0f) > 0.5f;
  return look;
}

void ApplyCameraImageLook(std::vector<Engine::Color32>& pixels, const CameraImageLook& look) {
  if (look.IsNeutral()) return;
  const float offset = (look.brightness - kNeutral) / 100.0f;
  const float contrast = std::max(0.0f, look.contrast / kNeutral);
  const float saturation = std::max(0.0f, look.saturation / kNeutral);
  const float amount = std::clamp(look.blendAmount / 100.0f, 0.0f, 1.0f);
  const glm::vec3 tint = glm::clamp(look.tint, 0.0f, 1.0f);
  for (Engine::Color32& p : pixels) {
    glm::vec3 c = glm::vec3(p.r, p.g, p.b) / 255.0f + offset;
    // Brightness 60 and contrast 75 take a channel of 0.6 to 0.7, then to (0.7 - 0.5) * 1.5 + 0.5
    // = 0.8.
    c = (c - 0.5f) * contrast + 0.5f;
    const float luma = 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
    // The clamp comes before the tint because the blend formulas expect channels within 0..1.
    c = glm::clamp(luma + (c - luma) * saturation, 0.0f, 1.0f);
    if (amount > 0.0f)
      for (int i = 0; i < 3; ++i) c[i] += (Blend(look.blend, c[i], tint[i]) - c[i]) * amount;
    p = {Byte(c.r), Byte(c.g), Byte(c.b), p.a};
  }
}

}  // namespace Mirvel::Platform::Render
