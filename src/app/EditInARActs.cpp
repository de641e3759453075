/*
 * Carries out one scripted editing step on the live editor components, answering with a message
 * when the step is blocked and with nullopt after the call is made. The entry function finds the
 * editor parts and picks the action by verb; moving an object and checking its record have helpers
 * of their own. A move changes the node and then hands over to the undo handling, while a check
 * reads the tour database and not the node.
 */
#include "app/EditInARActs.h"

#include "ar/scene/ARSceneManager.h"
#include "data/CameraAdjustment.h"
#include "editor/CameraAdjustmentController.h"
#include "editor/EditToolbar.h"
#include "editor/ObjectManipulation.h"
#include "editor/UndoRedoStack.h"
#include "engine/Camera.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "data/DatabaseManager.h"
#include "data/SceneObjectRecord.h"
#include "data/SceneRecord.h"
#include "location/ContentManager.h"
#include "data/JsonTextWriter.h"

namespace Mirvel::App {

namespace {

std::optional<std::string> MoveObject(Engine::World& world, Editor::ObjectManipulation& manipulation,
                                      const ScenarioActs::EditInARAct& act) {
  Engine::Node* root = manipulation.CurrentSceneRoot();
  if (!root) return "no current scene in AR";
  Engine::Node* object = nullptr;
  // An empty name takes the first tagged child; otherwise the name has to match exactly.
  for (Engine::Node* child : root->Children())
    if (child->Tag() == "varevedodoObjectPrefab" && (act.object.empty() || child->Name() == act.object)) {
      object = child;
      break;
    }
  if (!object) return act.object.empty() ? "the current scene has no object" : "no object " + act.object + " in the scene";
  if (!manipulation.isObjectManipulationEnabled) return "the edit toolbar is not shown";
  manipulation.selectedObjectType = Editor::SceneObjectType::Object;
  // An object that is already selected is not selected again. Select gives no answer that is used
  // here, so the second comparison finds out whether it took.
  if (manipulation.selectedObject.Get() != object) manipulation.Select(object);
  if (manipulation.selectedObject.Get() != object) return "the object could not be selected (edit rights?)";
  // The act's numbers are an offset here, while checkRecord reads them as the place itself. An
  // object at (1, 0, 2) moved by (0.5, 0, 0) ends at (1.5, 0, 2).
  object->SetLocalPosition(object->LocalPosition() +
                           glm::vec3(static_cast<float>(act.x), static_cast<float>(act.y), static_cast<float>(act.z)));
  Engine::Camera* camera = manipulation.arCamera ? manipulation.arCamera() : nullptr;
  if (!camera) return "AR is off";
  // The touch point given is the middle of the camera image: 1080 by 1920 pixels make (540, 960).
  manipulation.UndoStateHandler(glm::vec2(camera->pixelWidth / 2.0f, camera->pixelHeight / 2.0f), false);
  (void)world;
  return std::nullopt;
}

// The tour's record of the object must lie at the place (a millimetre either way).
std::optional<std::string> CheckRecord(Engine::World& world, const ScenarioActs::EditInARAct& act) {
  auto* content = world.FindComponent<Location::ContentManager>(true);
  Data::DatabaseManager* db = content && content->databaseManager ? content->databaseManager() : nullptr;
  if (!db) return "no tour database";
  for (const auto& scene : db->scenes()) {
    if (!scene) continue;
    for (const auto& record : scene->objects)
      if (record && record->objectID == act.object) {
        const glm::vec3 at(record->sceneRelX, record->sceneRelY, record->sceneRelZ);
        const glm::vec3 want(static_cast<float>(act.x), static_cast<float>(act.y), static_cast<float>(act.z));
        // The first record with the id decides the outcome, match or not. The tolerance is on the
        // straight distance: 0.0005 off passes, 0.002 does not.
        if (glm::distance(at, want) <= 1e-3f) return std::nullopt;
        using W = Data::JsonTextWriter;
        return "the record of " + act.object + " lies at (" + W::FormatFloat(at.x) + ", " + W::FormatFloat(at.y) +
               ", " + W::FormatFloat(at.z) + ")";
      }
  }
  return "the tour has no object " + act.object;
}

}  // namespace

std::optional<std::string> RunEditInARAct(Engine::World& world, const ScenarioActs::EditInARAct& act) {
  auto* toolbar = world.FindComponent<Editor::EditToolbar>(true);
  auto* manipulation = world.FindComponent<Editor::ObjectManipulation>(true);
  auto* history = world.FindComponent<Editor::UndoRedoController>(true);
  auto* camera = world.FindComponent<Editor::CameraAdjustmentController>(true);
  if (!toolbar || !manipulation || !history || !camera) return "no in-AR editor";
  // These two verbs come before the shown test: a record can be checked with the toolbar closed,
  // and showToolbar is what opens it.
  if (act.verb == "checkRecord") return CheckRecord(world, act);
  if (act.verb == "showToolbar") {
    toolbar->Show(true);
    return std::nullopt;
  }
  if (!toolbar->IsShown()) return "the edit toolbar is not shown";
  if (act.verb == "moveObject") return MoveObject(world, *manipulation, act);
  if (act.verb == "camera") {
    const Data::CameraAdjustmentProperty* last = camera->LastValue(act.property);
    if (!last) return "the camera panel has no control " + act.property;
    // Works on a copy with one value replaced, so the other values survive and the controller's
    // last value is untouched until it takes the change itself.
    Data::CameraAdjustmentProperty changed = last->Clone();
    changed.value1 = static_cast<float>(act.value);
    camera->ChangeFromControl(changed);
    return std::nullopt;
  }
  if (act.verb == "undo") {
    history->OnUndoButton();
    return std::nullopt;
  }
  if (act.verb == "redo") {
    history->OnRedoButton();
    return std::nullopt;
  }
  // A verb not matched above ends here and presses done.
  toolbar->OnDoneButton();
  return std::nullopt;
}

}  // namespace Mirvel::App
