// GlimoFilter: one picture filter of the capture view. Choosing it switches
// every filter of the world off, announces its term as a toast for 2 s (the
// last filter's toast is taken off at once) and puts its profile on the AR
// camera's post-processing volume, which the software renderer applies to
// photos and video frames. At most one filter's profile is on the camera;
// every filter is switched off when the capture view closes. A filter with
// an empty profile and no term is the plain picture.
//
// A component on the filter's control; main thread only.
#pragma once

#include <memory>
#include <string>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/PostProcessVolume.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Screens {

class GlimoViewController;

class GlimoFilter : public Engine::Component {
 public:
  static constexpr float kToastSeconds = 2.0f;

  std::string filterName;  // a term; empty: chosen silently
  std::shared_ptr<Engine::VolumeProfile> profile = std::make_shared<Engine::VolumeProfile>();
  Engine::Event<> OnFilterDisabled;

  // Follows the view's closing, which switches the filter off.
  void UseView(GlimoViewController& view);
  void ActivateFilter();
  void DisableFilter();
  // Its profile is on the AR camera's volume.
  bool IsOn() const;

 private:
  Engine::PostProcessVolume* Volume() const;

  std::string announcedToast_;  // the last announced filter's toast, when it is this one
};

}  // namespace Mirvel::Screens
