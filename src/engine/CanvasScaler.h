// CanvasScaler: sets the scale factor of the canvas on its node from the
// screen: a fixed factor (ConstantPixelSize), the screen measured against a
// reference resolution (ScaleWithScreenSize: blending the width and height
// ratios on a log scale by matchWidthOrHeight 0..1, or the smaller ratio
// for Expand, the larger for Shrink), or a physical unit at the screen's
// dpi (ConstantPhysicalSize; fallbackScreenDpi when the dpi is 0).
//
// It applies when it becomes active, when a setting changes and when the
// screen is resized; not every frame, so whoever sets the canvas's factor
// by hand in between keeps it until the next of those. Disabling puts the
// factor back to 1. Owner: its node. Thread rules: main thread only.
#pragma once

#include <glm/glm.hpp>

#include "engine/Component.h"
#include "engine/Event.h"

namespace Mirvel::Engine {

class CanvasScaler : public Component {
 public:
  enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize, ConstantPhysicalSize };
  enum class ScreenMatchMode { MatchWidthOrHeight, Expand, Shrink };
  enum class Unit { Centimeters, Millimeters, Inches, Points, Picas };

  CanvasScaler() = default;
  CanvasScaler(const CanvasScaler& other);

  ScaleMode UiScaleMode() const { return mode_; }
  void SetUiScaleMode(ScaleMode mode) { Set(mode_, mode); }
  float ScaleFactor() const { return scaleFactor_; }
  void SetScaleFactor(float factor) { Set(scaleFactor_, factor); }
  glm::vec2 ReferenceResolution() const { return referenceResolution_; }
  void SetReferenceResolution(glm::vec2 resolution) { Set(referenceResolution_, resolution); }
  ScreenMatchMode GetScreenMatchMode() const { return matchMode_; }
  void SetScreenMatchMode(ScreenMatchMode mode) { Set(matchMode_, mode); }
  float MatchWidthOrHeight() const { return match_; }
  void SetMatchWidthOrHeight(float match) { Set(match_, match); }
  Unit PhysicalUnit() const { return unit_; }
  void SetPhysicalUnit(Unit unit) { Set(unit_, unit); }
  float FallbackScreenDpi() const { return fallbackDpi_; }
  void SetFallbackScreenDpi(float dpi) { Set(fallbackDpi_, dpi); }

  // The factor the current screen gives (what Apply sets).
  float ComputeScaleFactor() const;
  void Apply();

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  template <class T>
  void Set(T& field, const T& value) {
    if (field == value) return;
    field = value;
    Apply();
  }

  ScaleMode mode_ = ScaleMode::ConstantPixelSize;
  float scaleFactor_ = 1.0f;
  glm::vec2 referenceResolution_{800.0f, 600.0f};
  ScreenMatchMode matchMode_ = ScreenMatchMode::MatchWidthOrHeight;
  float match_ = 0.0f;
  Unit unit_ = Unit::Points;
  float fallbackDpi_ = 96.0f;
  EventToken screenToken_;
};

}  // namespace Mirvel::Engine
