/*
 * Tracks the screen's size and orientation and raises OnResized when they change. Requests and
 * device turns both end in Turn, the one place that changes the current orientation; SetSize
 * changes the sides without touching it.
 */
#include "engine/Screen.h"

#include <algorithm>
#include <utility>

#include "engine/World.h"

namespace Mirvel::Engine {

namespace {
bool IsLandscape(ScreenOrientation o) {
  return o == ScreenOrientation::LandscapeLeft || o == ScreenOrientation::LandscapeRight;
}
}  // namespace

Screen& Screen::Of(World& world) { return world.Service<Screen>(); }

void Screen::SetOrientation(ScreenOrientation orientation) {
  requested_ = orientation;
  if (orientation != ScreenOrientation::AutoRotation) Turn(orientation);
  // Does nothing for a fixed request; for automatic rotation it takes up the last device
  // orientation at once.
  Follow();
}

void Screen::SetDeviceOrientation(ScreenOrientation physical) {
  if (physical == ScreenOrientation::AutoRotation) return;
  physical_ = physical;
  // Remembered even when not followed, so a later switch to automatic rotation can use it.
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
  if (requested_ == ScreenOrientation::AutoRotation && AllowsAutoRotationTo(physical_)) Turn(physical_);
}

void Screen::Turn(ScreenOrientation to) {
  if (to == current_) return;
  current_ = to;
  const bool landscape = IsLandscape(to);
  // From 1170 x 2532, LandscapeLeft gives 2532 x 1170. Going on to LandscapeRight swaps nothing
  // but still raises the event.
  if ((landscape && width_ < height_) || (!landscape && width_ > height_)) std::swap(width_, height_);
  OnResized.Raise();
}

void Screen::SetSize(int width, int height, float dpi) {
  width = std::max(1, width);
  height = std::max(1, height);
  // Stored before the early return, so a change of dpi alone is kept.
  dpi_ = dpi;
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  OnResized.Raise();
}

Engine::Rect Screen::SafeArea() const {
  if (customSafeArea_) return safeArea_;
  return Engine::Rect{0.0f, 0.0f, static_cast<float>(width_), static_cast<float>(height_)};
}

void Screen::SetSafeArea(const Engine::Rect& area) {
  safeArea_ = area;
  customSafeArea_ = true;
}

void Screen::ResetSafeArea() { customSafeArea_ = false; }

}  // namespace Mirvel::Engine
