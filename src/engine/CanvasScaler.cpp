/*
 * Works out a scale factor from the screen and the chosen mode and hands it to the canvas on the
 * same node. Enabling, screen resizes and changed settings all lead to Apply. It does nothing
 * while the component is inactive, so settings made before then take effect on enable.
 */
#include "engine/CanvasScaler.h"

#include <algorithm>
#include <cmath>

#include "engine/Canvas.h"
#include "engine/Node.h"
#include "engine/Screen.h"
#include "engine/World.h"

namespace Mirvel::Engine {

CanvasScaler::CanvasScaler(const CanvasScaler& other)
    : Component(other),
      mode_(other.mode_),
      scaleFactor_(other.scaleFactor_),
      referenceResolution_(other.referenceResolution_),
      matchMode_(other.matchMode_),
      match_(other.match_),
      unit_(other.unit_),
      fallbackDpi_(other.fallbackDpi_) {}

float CanvasScaler::ComputeScaleFactor() const {
  const Screen& screen = Screen::Of(GetWorld());
  const glm::vec2 size(static_cast<float>(screen.Width()), static_cast<float>(screen.Height()));
  switch (mode_) {
    case ScaleMode::ConstantPixelSize: return scaleFactor_;
    case ScaleMode::ScaleWithScreenSize: {
      if (referenceResolution_.x <= 0.0f || referenceResolution_.y <= 0.0f) return 1.0f;
      const glm::vec2 ratio = size / referenceResolution_;
      switch (matchMode_) {
        case ScreenMatchMode::Expand: return std::min(ratio.x, ratio.y);
        case ScreenMatchMode::Shrink: return std::max(ratio.x, ratio.y);
        case ScreenMatchMode::MatchWidthOrHeight: {
          const float t = std::clamp(match_, 0.0f, 1.0f);
          // Blending logarithms lets opposite ratios cancel: 2 and 0.5 at t = 0.5 give exp2(0) =
          // 1, where a plain average would give 1.25.
          return std::exp2(std::log2(ratio.x) * (1.0f - t) + std::log2(ratio.y) * t);
        }
      }
      return 1.0f;
    }
    case ScaleMode::ConstantPhysicalSize: {
      const float dpi = screen.Dpi() > 0.0f ? screen.Dpi() : fallbackDpi_;
      float perInch = 72.0f;
      switch (unit_) {
        case Unit::Centimeters: perInch = 2.54f; break;
        case Unit::Millimeters: perInch = 25.4f; break;
        case Unit::Inches: perInch = 1.0f; break;
        case Unit::Points: perInch = 72.0f; break;
        case Unit::Picas: perInch = 6.0f; break;
      }
      // Pixels per unit: 144 dpi in points is 144 / 72 = 2.
      return dpi / perInch;
    }
  }
  return 1.0f;
}

void CanvasScaler::Apply() {
  if (!IsActiveAndEnabled()) return;
  if (Canvas* canvas = GetNode().GetComponent<Canvas>()) {
    const float f = ComputeScaleFactor();
    // A screen of zero width gives log2(0), minus infinity, and the blend ends as 0 or NaN; the
    // canvas then keeps its last factor.
    if (std::isfinite(f) && f > 0.0f) canvas->SetScaleFactor(f);
  }
}

void CanvasScaler::OnEnable() {
  screenToken_.Remove();
  screenToken_ = Screen::Of(GetWorld()).OnResized.Subscribe([this] { Apply(); });
  Apply();
}

void CanvasScaler::OnDisable() {
  screenToken_.Remove();
  // Set directly, because Apply would compute the mode's factor again or return early.
  if (Canvas* canvas = GetNode().GetComponent<Canvas>()) canvas->SetScaleFactor(1.0f);
}

}  // namespace Mirvel::Engine
