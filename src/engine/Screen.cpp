#include "engine/Screen.h"

#include "engine/World.h"

namespace Mirvel::Engine {

Screen& Screen::Of(World& world) { return world.Service<Screen>(); }

void Screen::SetOrientation(ScreenOrientation orientation) {
  requested_ = orientation;
  if (orientation != ScreenOrientation::AutoRotation) current_ = orientation;
  Follow();
}

void Screen::SetDeviceOrientation(ScreenOrientation physical) {
  if (physical == ScreenOrientation::AutoRotation) return;
  physical_ = physical;
  Follow();
}

bool Screen::AllowsAutoRotationTo(ScreenOrientation orientation) const {
  switch (orientation) {
    case ScreenOrientation::Portrait: return autorotateToPortrait;
    case ScreenOrientation::PortraitUpsideDown: return autorotateToPortraitUpsideDown;
    case ScreenOrientation::LandscapeLeft: return autorotateToLandscapeLeft;
    case ScreenOrientation::LandscapeRight: return autorotateToLandscapeRight;
    case ScreenOrientation::AutoRotation: return false;
  }
  return false;
}

void Screen::Follow() {
  if (requested_ == ScreenOrientation::AutoRotation && AllowsAutoRotationTo(physical_)) current_ = physical_;
}

}  // namespace Mirvel::Engine
