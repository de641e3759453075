// Screen: the device's screen as the engine sees it, one per world
// (Screen::Of(world)): its size in pixels, dpi and safe area, the current
// orientation, the requested one (a fixed orientation or automatic
// rotation) and which orientations automatic rotation may turn to.
//
// The simulated device (platform/device) sets the size through SetSize and
// is kept in step with what this screen does (turning swaps the sides), so
// app code may read either. OnResized is raised after the width, height or
// orientation changed (once per call, whatever changed); a dpi change alone
// raises nothing. The safe area is the whole screen unless SetSafeArea gave
// another; a custom one is kept as given across resizes.
//
// Requesting a fixed orientation turns the screen there at once; with
// automatic rotation the screen follows the simulated device's physical
// orientation (SetDeviceOrientation) when that orientation is allowed.
// Turning between portrait and landscape puts the longer side along the
// height (portrait) or the width (landscape).
// Thread rules: main thread only.
#pragma once

#include "engine/Event.h"
#include "engine/Rect.h"

namespace Mirvel::Engine {

class World;

enum class ScreenOrientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight, AutoRotation };

class Screen {
 public:
  static Screen& Of(World& world);

  bool autorotateToPortrait = true;
  bool autorotateToPortraitUpsideDown = false;
  bool autorotateToLandscapeLeft = false;
  bool autorotateToLandscapeRight = false;

  // What the app asked for last.
  ScreenOrientation RequestedOrientation() const { return requested_; }
  void SetOrientation(ScreenOrientation orientation);
  // Where the screen is turned now (never AutoRotation).
  ScreenOrientation CurrentOrientation() const { return current_; }
  // How the user holds the device (never AutoRotation; that is ignored).
  void SetDeviceOrientation(ScreenOrientation physical);
  bool AllowsAutoRotationTo(ScreenOrientation orientation) const;

  int Width() const { return width_; }
  int Height() const { return height_; }
  float Dpi() const { return dpi_; }
  // Sides below 1 are taken as 1.
  void SetSize(int width, int height, float dpi);
  void SetSize(int width, int height) { SetSize(width, height, dpi_); }
  Engine::Rect SafeArea() const;
  void SetSafeArea(const Engine::Rect& area);
  // Back to the whole screen.
  void ResetSafeArea();

  Event<> OnResized;

 private:
  void Follow();
  void Turn(ScreenOrientation to);

  ScreenOrientation requested_ = ScreenOrientation::Portrait;
  ScreenOrientation current_ = ScreenOrientation::Portrait;
  ScreenOrientation physical_ = ScreenOrientation::Portrait;
  // The simulated device's defaults, so a world without one agrees with it.
  int width_ = 1170;
  int height_ = 2532;
  float dpi_ = 460.0f;
  bool customSafeArea_ = false;
  Engine::Rect safeArea_;
};

}  // namespace Mirvel::Engine
