/*
 * Puts a filter's profile on the post-processing volume beside the AR camera manager and takes it
 * off again. The volume is looked up anew on each call, and comparing profile pointers tells which
 * filter is on, so no filter keeps a flag that could go stale. ActivateFilter first runs
 * DisableFilter on each filter, then announces and applies its own.
 */
#include "screens/GlimoFilter.h"

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "platform/ar/ARCameraManager.h"
#include "screens/GlimoViewController.h"
#include "ui/InfoOverlay.h"

namespace Mirvel::Screens {

void GlimoFilter::UseView(GlimoViewController& view) {
  Listen(view.OnViewWillBecomeInvisible, [this] { DisableFilter(); });
}

Engine::PostProcessVolume* GlimoFilter::Volume() const {
  // The camera the capture view draws: the AR rig's, while AR is on.
  auto* cameras = const_cast<GlimoFilter*>(this)->GetWorld().FindComponent<Platform::AR::ARCameraManager>();
  return cameras ? cameras->GetNode().GetComponent<Engine::PostProcessVolume>() : nullptr;
}

bool GlimoFilter::IsOn() const {
  const Engine::PostProcessVolume* volume = Volume();
  return volume && volume->profile == profile;
}

void GlimoFilter::DisableFilter() {
  OnFilterDisabled.Raise();
  Engine::PostProcessVolume* volume = Volume();
  if (volume && volume->profile == profile) {
    // A fresh profile replaces the shared one. Emptying it in place would wipe the filter's own
    // settings, since the volume holds the same object.
    volume->profile = std::make_shared<Engine::VolumeProfile>();
    volume->profile->dirty = true;
  }
}

void GlimoFilter::ActivateFilter() {
  Engine::World& world = GetWorld();
  auto* toasts = world.FindComponent<UI::InfoOverlay>();
  for (GlimoFilter* filter : world.FindComponents<GlimoFilter>(true)) {
    filter->DisableFilter();
    if (!filter->announcedToast_.empty() && toasts) toasts->RemoveToast(filter->announcedToast_, true);
    filter->announcedToast_.clear();
  }
  Engine::Log::Info("Activating glimo filter");
  if (!filterName.empty() && toasts) {
    // The toast's id comes back through a callback, which may find the filter gone.
    auto self = Weak<GlimoFilter>();
    toasts->ShowTerm(filterName, nullptr, [self](const std::string& id) {
      if (GlimoFilter* me = self.Get()) me->announcedToast_ = id;
    }, kToastSeconds);
  }
  if (Engine::PostProcessVolume* volume = Volume()) {
    volume->profile = profile;
    profile->dirty = true;
  }
}

}  // namespace Mirvel::Screens
