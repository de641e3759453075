// A device for the edit-history tests: a world with a creator persona, the
// content origin with scene "001" holding object "obj1", object manipulation
// (enabled), the camera-image controller and the history, a popup fake that
// keeps its titles, and the history's commands caught as (type, JSON) texts.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/JsonTextWriter.h"
#include "data/Personas.h"
#include "data/UserManager.h"
#include "editor/CameraAdjustmentController.h"
#include "editor/ObjectManipulation.h"
#include "editor/UndoActions.h"
#include "editor/UndoRedoStack.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "multiuser/TourCommandData.h"
#include "ui/IPopupWindow.h"

namespace Mirvel::Editor::Testing {

// Goes through the same converter for every action, so tests can compare steps as plain text
// instead of field by field. The pointer is handed on unchecked.
inline std::string ActionText(const Multiuser::UndoAction* action) {
  Data::JsonTextWriter writer(false);
  Multiuser::UndoActionConverter::Write(writer, action);
  return writer.Take();
}

// Records the title and message of each popup at the same index in both lists. The buttons are
// dropped, so a test cannot answer a prompt through this fake. Overriding one Show would hide the
// other overloads, hence the using declaration.
struct TitlePopup : Engine::Component, General::IPopupWindow {
  using General::IPopupWindow::Show;
  std::vector<std::string> titles;
  std::vector<std::string> messages;
  void Show(const std::string& title, const std::string& message, std::vector<General::PromptButton>, General::Icon,
            std::shared_ptr<Engine::Texture2D>) override {
    titles.push_back(title);
    messages.push_back(message);
  }
};

// The raw pointers refer to nodes and components that belong to the world and are valid only as
// long as it lives. The send hook captures this, so a device must stay where it was built and not
// be copied or moved.
struct EditDevice {
  Engine::World world;
  Engine::Node* origin = nullptr;
  Engine::Node* sceneRoot = nullptr;
  Engine::Node* object = nullptr;
  ObjectManipulation* manipulation = nullptr;
  CameraAdjustmentController* camera = nullptr;
  UndoRedoController* controller = nullptr;
  TitlePopup* popup = nullptr;
  // "23 <json>" / "24 <json>", as the guided tour would carry them.
  std::vector<std::string> sent;
  // Entry for entry the same sends as in sent, but holding the step itself, so a test can pass a
  // command on to another device. The text in sent is fixed at the moment of sending.
  std::vector<Multiuser::TourCommandData> commands;

  explicit EditDevice(std::shared_ptr<Data::Persona> persona = std::make_shared<Data::Creator>(),
                      const std::string& name = "editor")
      : world(Engine::WorldOptions{.name = name}) {
    // The scope comes first because SetCurrentPersona is not told which world it is for. The
    // persona in turn is set before the components are built, so they find it from the start.
    Engine::World::Scope scope(world);
    Data::UserManager::SetCurrentPersona(std::move(persona));
    world.Build([this] {
      origin = world.CreateNode("ObjectsOrigin");
      sceneRoot = world.CreateNode("001", origin);
      sceneRoot->SetTag("varevedodoScenePrefab");
      object = world.CreateNode("obj1", sceneRoot);
      object->SetTag("varevedodoObjectPrefab");
      Engine::Node* managers = world.CreateNode("Managers");
      manipulation = managers->AddComponent<ObjectManipulation>();
      manipulation->objectsOrigin = origin->Weak();
      camera = managers->AddComponent<CameraAdjustmentController>();
      popup = managers->AddComponent<TitlePopup>();
      camera->popup = popup->Weak<General::IPopupWindow>();
      camera->presetParentContainer = world.CreateNode("Presets", managers)->Weak();
      controller = managers->AddComponent<UndoRedoController>();
      controller->objectManipulation = manipulation->Weak<ObjectManipulation>();
      controller->cameraAdjustmentController = camera->Weak<CameraAdjustmentController>();
    });
    // One frame lets the new components start with their references in place. The switch and the
    // hook below are set afterwards, so nothing done on starting can overwrite them.
    world.StepFrames(1, 1.0 / 60.0);
    manipulation->isObjectManipulationEnabled = true;
    // Takes the place of the history's way out: each command is caught here, and none travels to a
    // peer.
    controller->undoRedoStack.send = [this](Multiuser::TourCommandType type, const UndoRedoStack::Step& step) {
      sent.push_back(std::to_string(static_cast<int>(type)) + " " + ActionText(step.get()));
      Multiuser::TourCommandData command;
      command.command = type;
      command.param.undoActionParam = step;
      commands.push_back(command);
    };
  }

  UndoRedoStack& History() { return controller->undoRedoStack; }
  // Undo size first, redo size second: {2, 1} means two steps that can be undone and one that can
  // be redone.
  std::pair<std::size_t, std::size_t> Counts() { return {History()._Undo.size(), History()._Redo.size()}; }
};

}  // namespace Mirvel::Editor::Testing
