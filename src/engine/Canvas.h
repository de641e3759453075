// Canvas: the root of a piece of UI. Nothing is drawn on this platform; the
// canvas carries what decides drawing order and placement: its render mode
// (overlay on the screen, in front of a camera, or in the world), its sort
// order (higher draws above lower; splash screens use the top value) and
// its scale factor (UI units to screen pixels).
//
// A root canvas (no canvas above it) in a screen-space mode owns its
// rectangle: it is screen size / scale factor units large, scaled by the
// scale factor and centred on the screen, so its world corners are screen
// pixels (overlay, or camera mode without a camera). In camera mode with a
// camera it faces the camera planeDistance in front of it, scaled to fill
// the view. The rectangle follows screen resizes and scale changes; call
// UpdateRootRect after changing renderMode or worldCamera. A root canvas
// without a RectTransform gets one when it wakes.
//
// Owner: its node; dies with it. Keep Weak<Canvas>() beyond the current call.
// Thread rules: main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {

class Camera;

enum class CanvasRenderMode { ScreenSpaceOverlay, ScreenSpaceCamera, WorldSpace };

class Canvas : public Component {
 public:
  static constexpr int kMaxSortOrder = 32767;
  static constexpr int kMinSortOrder = -32768;

  Canvas() = default;
  // Copies the settings, never the screen subscription.
  Canvas(const Canvas& other);

  CanvasRenderMode renderMode = CanvasRenderMode::ScreenSpaceOverlay;
  WeakPtr<Camera> worldCamera;
  float planeDistance = 100.0f;

  int SortOrder() const { return sortOrder_; }
  // Clamped to the 16-bit range drawing order is kept in.
  void SetSortOrder(int order);

  float ScaleFactor() const { return scaleFactor_; }
  // Values that are not finite and above 0 are refused (kept, with a log line).
  void SetScaleFactor(float factor);

  // No canvas on any ancestor (inactive ones count).
  bool IsRootCanvas() const;
  void UpdateRootRect();

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  int sortOrder_ = 0;
  float scaleFactor_ = 1.0f;
  EventToken screenToken_;
};

}  // namespace Mirvel::Engine
