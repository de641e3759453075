// A creator's phone on the assembled app with the content screen's scene
// editor at hand: editor acts as a walk runs them, and the screen, its
// scene list and the scene editor it opened.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "host/EditorActs.h"
#include "data/Personas.h"
#include "editor/DeridiriManager.h"
#include "editor/SceneListItemManager.h"
#include "editor/SceneOrganizer.h"
#include "engine/World.h"
#include "TourPhones.h"

namespace Mirvel::App {

struct SceneEditorPhone : TourPhones {
  using TourPhones::Run;
  TourPhone phone{"creator", std::make_shared<Data::Creator>()};
  SceneEditorPhone() { phones = {&phone}; }

  // `what` is the act's button, scene title, switch or field, by the verb.
  std::optional<std::string> Act(std::string verb, std::string what = {}, std::string text = {}) {
    ScenarioActs::EditorAct act;
    act.verb = std::move(verb);
    if (act.verb == "press") act.button = what;
    else if (act.verb == "pick") act.title = what;
    else if (act.verb == "toggle") act.control = what;
    else act.field = what;
    act.text = std::move(text);
    return phone.On([&](Engine::World& w) { return RunEditorAct(w, act, [this] { Run(kPhoneFrame); }); });
  }
  Editor::DeridiriManager* Screen() {
    return phone.On([](Engine::World& w) { return w.FindComponent<Editor::DeridiriManager>(true); });
  }
  Editor::SceneOrganizer* Scenes() {
    return dynamic_cast<Editor::SceneOrganizer*>(
        Screen()->Organizer(Editor::DeridiriManager::DeridiriScreenType::Scenes));
  }
  Editor::SceneListItemManager* SceneEditor() { return Scenes()->openedListItemDetailView.Get(); }
};

}  // namespace Mirvel::App
