/*
 * Chooses the camera source for the translucent images and tracks which panels use it. Enabling a
 * panel picks a source, hands it to the images under the panel's root and lists the panel in the
 * world's BlurState; disabling or destroying the component takes the panel off that list. When the
 * source changes, the listed panels get the new one. The slow-device path returns before a source
 * is picked or a panel is listed.
 */
#include "ui/BlurEnabler.h"

#include <algorithm>

#include "engine/GlobalShaderProperties.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "ui/TranslucentImage.h"

namespace Mirvel::UI {

namespace {

void SetBlurDisabled(Engine::World& world, bool disabled) {
  General::GlobalShaderProperties::Of(world).SetGlobalFloat(General::MobileDeviceInfo::kBlurDisabledProperty,
                                                           disabled ? 1.0f : 0.0f);
}

// The map provider alone stands for the app's services being up; GetProperBlurSource calls it
// without a further check once this holds.
bool GlobalReady(const BlurState& state) { return static_cast<bool>(state.mapCameraSource); }

void DisableKnownSources(const BlurState& state) {
  if (TranslucentImageSource* map = state.mapCameraSource ? state.mapCameraSource() : nullptr) map->SetEnabled(false);
  if (TranslucentImageSource* ar = state.arCameraSource ? state.arCameraSource() : nullptr) ar->SetEnabled(false);
}

void GiveSource(Engine::Node& root, TranslucentImageSource* source) {
  for (TranslucentImage* image : root.GetComponentsInChildren<TranslucentImage>(true))
    image->source = Engine::MakeWeak(source);
}

}  // namespace

BlurState& BlurState::Of(Engine::World& world) { return world.Service<BlurState>(); }

void BlurEnabler::OnEnable() {
  if (enableAtStart) EnableBlurIfSupported(givenTransform.Get());
}

void BlurEnabler::OnDisable() { DisableBlur(); }
void BlurEnabler::OnDestroy() { DisableBlur(); }

void BlurEnabler::EnableBlurIfSupported(Engine::Node* t) {
  // With no node given, the component's own is used. Either way givenTransform remembers it,
  // because DisableBlur finds the panel to unlist through it.
  if (!t) {
    t = &GetNode();
    givenTransform = t->Weak();
  } else {
    givenTransform = t->Weak();
  }
  Engine::World& world = GetWorld();
  BlurState& state = BlurState::Of(world);
  Engine::Node* root = t->Root();
  const auto images = root->GetComponentsInChildren<TranslucentImage>(true);
  if (!state.mobileDeviceInfo.IsFastDevice()) {
    SetBlurDisabled(world, true);
    for (TranslucentImage* image : images) {
      image->material.reset();
      glm::vec4 c = image->Color();
      image->SetColor({c.r, c.g, c.b, 0.9f});
    }
    return;
  }
  TranslucentImageSource* source = GetProperBlurSource(world);
  if (!source) return;
  for (TranslucentImage* image : images) image->source = Engine::MakeWeak(source);
  // The new source is stored before the call, which reads it from the state. This panel is not
  // listed yet, so its images got the source directly above.
  if (state.currentImageSource.Get() != source) {
    state.currentImageSource = Engine::MakeWeak(source);
    OnBlurCameraChanged(world, false);
  }
  const bool listed = std::any_of(state.openBlurPanels.begin(), state.openBlurPanels.end(),
                                  [t](const Engine::WeakPtr<Engine::Node>& p) { return p.Get() == t; });
  if (!listed) state.openBlurPanels.push_back(t->Weak());
}

TranslucentImageSource* BlurEnabler::GetProperBlurSource(Engine::World& world) {
  BlurState& state = BlurState::Of(world);
  TranslucentImageSource* chosen = nullptr;
  if (GlobalReady(state)) {
    // Both known sources go off first, so at most one of them is on once the chosen one is enabled
    // below.
    DisableKnownSources(state);
    TranslucentImageSource* ar = state.arCameraSource ? state.arCameraSource() : nullptr;
    const bool arOn = state.isAREnabled && state.isAREnabled();
    chosen = ar && arOn ? ar : state.mapCameraSource();
  } else {
    Engine::Log::Warning(kNoGlobalWarning);
  }
  if (!chosen) chosen = world.FindComponent<TranslucentImageSource>(true);
  if (!chosen) return nullptr;
  chosen->SetEnabled(true);
  SetBlurDisabled(world, false);
  return chosen;
}

// With updateSource the source is chosen afresh, for example after AR is switched on, and stored
// before the listed panels get it; otherwise the stored one is only handed out.
void BlurEnabler::OnBlurCameraChanged(Engine::World& world, bool updateSource) {
  BlurState& state = BlurState::Of(world);
  if (state.openBlurPanels.empty() || !state.currentImageSource) return;
  General::MobileDeviceInfo fresh;
  if (!fresh.IsFastDevice()) return;
  if (updateSource) state.currentImageSource = Engine::MakeWeak(GetProperBlurSource(world));
  for (const auto& panel : state.openBlurPanels)
    if (Engine::Node* p = panel.Get()) GiveSource(*p->Root(), state.currentImageSource.Get());
}

void BlurEnabler::DisableBlur() {
  Engine::World& world = GetWorld();
  BlurState& state = BlurState::Of(world);
  if (!GlobalReady(state)) return;
  Engine::Node* mine = givenTransform.Get();
  auto& open = state.openBlurPanels;
  // Entries whose node is gone are dropped as well; one left behind would keep the list from ever
  // becoming empty and the blur from going off.
  open.erase(std::remove_if(open.begin(), open.end(),
                            [mine](const Engine::WeakPtr<Engine::Node>& p) { return !p || p.Get() == mine; }),
             open.end());
  if (!open.empty()) return;
  SetBlurDisabled(world, true);
  DisableKnownSources(state);
  state.currentImageSource = {};
}

}  // namespace Mirvel::UI
