/*
 * Carries out one edit-mode act in the running AR app and answers with what stood in the way, or
 * nothing. RunEditInARAct finds the editor's components, then either puts real touches on a
 * control (tap, slider drag) or calls the components directly (move, camera value, undo, redo,
 * done). Both touch paths use ControlOnScreen to turn a control's name into a screen rectangle and
 * the node that ought to receive the finger. Apart from checkRecord and showToolbar, the acts need
 * the edit toolbar to be shown already.
 */
#include "host/EditInARActs.h"

#include <algorithm>

#include "host/VisitorRoad.h"
#include "editor/CameraAdjustmentComponent.h"
#include "engine/InputState.h"
#include "engine/RectTransform.h"
#include "engine/RectTransformUtility.h"
#include "engine/Scene.h"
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

// Moves the object by the offset in act.x, act.y and act.z, within its parent's space: from (1, 0,
// 2), an act of (0.5, 0, 0) leads to (1.5, 0, 2). The object is selected first, and the undo
// handler is called once it has moved.
std::optional<std::string> MoveObject(Engine::World& world, Editor::ObjectManipulation& manipulation,
                                      const ScenarioActs::EditInARAct& act) {
  Engine::Node* root = manipulation.CurrentSceneRoot();
  if (!root) return "no current scene in AR";
  Engine::Node* object = nullptr;
  // Only direct children of the scene root count. An empty act.object takes the first child with
  // the tag.
  for (Engine::Node* child : root->Children())
    if (child->Tag() == "varevedodoObjectPrefab" && (act.object.empty() || child->Name() == act.object)) {
      object = child;
      break;
    }
  if (!object) return act.object.empty() ? "the current scene has no object" : "no object " + act.object + " in the scene";
  if (!manipulation.isObjectManipulationEnabled) return "the edit toolbar is not shown";
  manipulation.selectedObjectType = Editor::SceneObjectType::Object;
  if (manipulation.selectedObject.Get() != object) manipulation.Select(object);
  // The selection is read back, since that is how a refused Select shows itself here.
  if (manipulation.selectedObject.Get() != object) return "the object could not be selected (edit rights?)";
  object->SetLocalPosition(object->LocalPosition() +
                           glm::vec3(static_cast<float>(act.x), static_cast<float>(act.y), static_cast<float>(act.z)));
  Engine::Camera* camera = manipulation.arCamera ? manipulation.arCamera() : nullptr;
  if (!camera) return "AR is off";
  // No finger took part, so the middle of the camera's picture is handed over as its point.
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
        // Here the act's numbers are the place itself, not an offset as in MoveObject. The first
        // record with the ID settles the answer, so a later duplicate is not looked at.
        const glm::vec3 want(static_cast<float>(act.x), static_cast<float>(act.y), static_cast<float>(act.z));
        if (glm::distance(at, want) <= 1e-3f) return std::nullopt;
        using W = Data::JsonTextWriter;
        return "the record of " + act.object + " lies at (" + W::FormatFloat(at.x) + ", " + W::FormatFloat(at.y) +
               ", " + W::FormatFloat(at.z) + ")";
      }
  }
  return "the tour has no object " + act.object;
}

// Searches depth first and leaves a branch at its first inactive node, so a hidden control is
// passed over for a shown one of the same name further on.
Engine::Node* ShownNamed(Engine::Node& node, const std::string& name) {
  if (!node.ActiveInHierarchy()) return nullptr;
  if (node.Name() == name) return &node;
  for (Engine::Node* child : node.Children())
    if (Engine::Node* found = ShownNamed(*child, name)) return found;
  return nullptr;
}

// The control's rectangle on the screen: lower-left and upper-right corners.
std::optional<std::pair<glm::vec2, glm::vec2>> ControlOnScreen(Engine::World& world, const std::string& name,
                                                               Engine::Node** shown = nullptr) {
  Engine::Node* node = nullptr;
  for (Engine::Scene* scene : world.LoadedScenes()) {
    for (Engine::Node* root : scene->RootNodes())
      if ((node = ShownNamed(*root, name))) break;
    if (node) break;
  }
  if (!node) return std::nullopt;
  // A camera-image control is touched on its widget, so the widget's node and rectangle replace
  // its own from here on.
  if (auto* control = node->GetComponent<Editor::CameraAdjustmentComponent>())
    if (Engine::Node* widget = control->widget.Get()) node = widget;
  auto* rect = node->GetComponent<Engine::RectTransform>();
  if (!rect) return std::nullopt;
  if (shown) *shown = node;
  const auto corners = rect->GetWorldCorners();
  glm::vec2 low(0.0f), high(0.0f);
  // Corners 0 and 2 lie opposite each other and are enough for the rectangle. If either has no
  // screen point, there is nowhere to touch.
  if (!Engine::RectTransformUtility::WorldToScreenPoint(*node, corners[0], low) ||
      !Engine::RectTransformUtility::WorldToScreenPoint(*node, corners[2], high))
    return std::nullopt;
  return std::pair{low, high};
}

// Takes the finger away without stepping a frame; the caller's next frame runs with no touches.
void Lift(Engine::World& world) {
  world.Service<Engine::InputState>().BeginFrame();
  world.Service<Engine::InputState>().SetTouches({});
}

}  // namespace

std::optional<std::string> TapEditControl(Engine::World& world, const std::string& control,
                                          const std::function<void()>& stepFrame) {
  Engine::Node* node = nullptr;
  const auto rect = ControlOnScreen(world, control, &node);
  if (!rect) return "no control " + control + " is shown";
  const glm::vec2 at = (rect->first + rect->second) * 0.5f;
  // Asked before the finger goes down, because the tap's own frames may change what lies there.
  // The tap is made in any case, and a miss is reported afterwards.
  const TouchReceiver got = WhatReceivesTouch(world, at);
  TouchScreen(world, at, Engine::TouchPhase::Began, stepFrame);
  TouchScreen(world, at, Engine::TouchPhase::Ended, stepFrame);
  Lift(world);
  if (std::string why = MissedTouch(got, at, node, "the control " + control); !why.empty()) return why;
  return std::nullopt;
}

std::optional<std::string> DragEditControl(Engine::World& world, const std::string& control, double from, double to,
                                           const std::function<void()>& stepFrame) {
  Engine::Node* node = nullptr;
  const auto rect = ControlOnScreen(world, control, &node);
  if (!rect) return "no control " + control + " is shown";
  // Half a pixel inside the edges, so the ends still lie on the control.
  const float width = rect->second.x - rect->first.x;
  // Turns a fraction of the width into a point at mid-height. On a control 200 pixels wide, 0.25
  // gives 50 pixels along, 0 gives 0.5 and 1 gives 199.5. The inner max keeps the upper bound from
  // falling below the lower one on a control under a pixel wide.
  const auto at = [&](double f) {
    const float along = glm::clamp(static_cast<float>(f) * width, 0.5f, std::max(0.5f, width - 0.5f));
    return glm::vec2(rect->first.x + along, (rect->first.y + rect->second.y) * 0.5f);
  };
  // Unlike the tap, a drag whose start would go to something else is not begun.
  const TouchReceiver got = WhatReceivesTouch(world, at(from));
  if (std::string why = MissedTouch(got, at(from), node, "the control " + control); !why.empty()) return why;
  TouchScreen(world, at(from), Engine::TouchPhase::Began, stepFrame);
  TouchScreen(world, at((from + to) / 2), Engine::TouchPhase::Moved, stepFrame);
  TouchScreen(world, at(to), Engine::TouchPhase::Moved, stepFrame);
  TouchScreen(world, at(to), Engine::TouchPhase::Ended, stepFrame);
  Lift(world);
  return std::nullopt;
}

std::optional<std::string> RunEditInARAct(Engine::World& world, const ScenarioActs::EditInARAct& act,
                                          const std::function<void()>& stepFrame) {
  auto* toolbar = world.FindComponent<Editor::EditToolbar>(true);
  auto* manipulation = world.FindComponent<Editor::ObjectManipulation>(true);
  auto* history = world.FindComponent<Editor::UndoRedoController>(true);
  auto* camera = world.FindComponent<Editor::CameraAdjustmentController>(true);
  if (!toolbar || !manipulation || !history || !camera) return "no in-AR editor";
  // Handled ahead of the toolbar test, so the record can also be checked after edit mode has
  // ended.
  if (act.verb == "checkRecord") return CheckRecord(world, act);
  if (act.verb == "showToolbar") {
    // The AR screen's edit-mode button.
    if (auto missed = TapEditControl(world, "EditModeButton", stepFrame)) return missed;
    if (!toolbar->IsShown()) return "a tap on EditModeButton showed no edit toolbar";
    return std::nullopt;
  }
  if (!toolbar->IsShown()) return "the edit toolbar is not shown";
  if (act.verb == "moveObject") return MoveObject(world, *manipulation, act);
  if (act.verb == "tapControl") return TapEditControl(world, act.control, stepFrame);
  if (act.verb == "dragControl") return DragEditControl(world, act.control, act.from, act.to, stepFrame);
  if (act.verb == "camera") {
    const Data::CameraAdjustmentProperty* last = camera->LastValue(act.property);
    if (!last) return "the camera panel has no control " + act.property;
    // A changed copy is passed on: only value1 is new, and the property's other values stay as
    // they were last.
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
  // Any verb not matched above ends up here, as the done button.
  toolbar->OnDoneButton();
  return std::nullopt;
}

}  // namespace Mirvel::App
