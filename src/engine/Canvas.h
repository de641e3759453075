// Canvas: the root of a piece of UI. Nothing is drawn on this platform; the
// canvas carries what decides drawing order and placement: its render mode
// (overlay on the screen, in front of a camera, or in the world) and its sort
// order (higher draws above lower; splash screens use the top value).
//
// Owner: its node; dies with it. Keep Weak<Canvas>() beyond the current call.
// Thread rules: main thread only.
#pragma once

#include "engine/Component.h"

namespace Mirvel::Engine {

enum class CanvasRenderMode { ScreenSpaceOverlay, ScreenSpaceCamera, WorldSpace };

class Canvas : public Component {
 public:
  static constexpr int kMaxSortOrder = 32767;
  static constexpr int kMinSortOrder = -32768;

  CanvasRenderMode renderMode = CanvasRenderMode::ScreenSpaceOverlay;

  int SortOrder() const { return sortOrder_; }
  // Clamped to the 16-bit range drawing order is kept in.
  void SetSortOrder(int order);

 private:
  int sortOrder_ = 0;
};

}  // namespace Mirvel::Engine
