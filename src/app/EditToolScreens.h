// EditToolScreens: the in-AR editor of the main scene: object manipulation
// (the scene manager's editing host and editor), the edit toolbar with its
// tools, the undo history with its buttons, and the camera-image panel with
// its presets, joined to the scenes, the content screen, the guided-tour
// channel and interpreter, the mini map and the calibration methods. What
// the editor does on a device goes to the transcript ("edit: ...").
// Thread rules: main thread only.
#pragma once

namespace Mirvel::Editor {
class CameraAdjustmentController;
class EditToolbar;
class ObjectManipulation;
class UndoRedoController;
}  // namespace Mirvel::Editor
namespace Mirvel::Engine {
class Node;
class World;
}  // namespace Mirvel::Engine

namespace Mirvel::App {

struct EditTools {
  Editor::ObjectManipulation* manipulation = nullptr;
  Editor::EditToolbar* toolbar = nullptr;
  Editor::UndoRedoController* history = nullptr;
  Editor::CameraAdjustmentController* camera = nullptr;
};

// Builds the editor under `canvas` and `managers`, once the rest of the main
// scene stands (it looks up the scenes, the content screen and the tour).
EditTools BuildEditTools(Engine::World& world, Engine::Node& canvas, Engine::Node& managers);

}  // namespace Mirvel::App
