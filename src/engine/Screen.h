// Screen: the orientation side of the device's screen, one per world
// (Screen::Of(world)): the current orientation, the requested one (a fixed
// orientation or automatic rotation) and which orientations automatic
// rotation may turn to. Size and dpi live with the simulated device.
//
// Requesting a fixed orientation turns the screen there at once; with
// automatic rotation the screen follows the simulated device's physical
// orientation (SetDeviceOrientation) when that orientation is allowed.
// Thread rules: main thread only.
#pragma once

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

 private:
  void Follow();

  ScreenOrientation requested_ = ScreenOrientation::Portrait;
  ScreenOrientation current_ = ScreenOrientation::Portrait;
  ScreenOrientation physical_ = ScreenOrientation::Portrait;
};

}  // namespace Mirvel::Engine
