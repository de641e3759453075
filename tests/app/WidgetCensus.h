// The census of the UI widgets the assembled app places: the hint bubbles
// Global holds, with the AR switch and cameras they need.
#pragma once

#include "app/Global.h"
#include "content/AudioManager.h"
#include "engine/World.h"
#include "ui/NudgeHelper.h"

namespace Mirvel::App::Census {

template <class Gaps>
void WidgetCensus(Gaps& g, Engine::World& world) {
  General::Global* global = world.FindComponent<General::Global>(true);
  if (!global) return;
  const auto hint = [&g](const Engine::WeakPtr<UI::NudgeHelper>& handle, const std::string& n) {
    g.Link(handle, "Global", n);
    if (UI::NudgeHelper* h = handle.Get()) {
      g.Link(h->arSwitch, n, "arSwitch");
      g.Need(static_cast<bool>(h->mapCamera) && static_cast<bool>(h->arCamera), n, "cameras not set");
      g.Need(h->GetNode().Child(0) != nullptr, n, "no icon child");
    }
  };
  hint(global->firstStationNudgeHelper, "firstStationNudgeHelper");
  hint(global->nextSceneNudgeHelper, "nextSceneNudgeHelper");
  if (auto* audio = world.FindComponent<Content::AudioManager>(true)) g.Link(audio->nextSceneNudge, "AudioManager", "nextSceneNudge");
}

}  // namespace Mirvel::App::Census
