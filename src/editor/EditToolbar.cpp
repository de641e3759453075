/*
 * Ties object manipulation and the choice of tools to the toolbar's node. Showing the toolbar
 * activates the node; OnEnable then subscribes to the tour and selection events, evaluates the
 * tools and enables manipulation, and OnDisable takes this back. Both events lead to
 * SetEditToolsVisibility, which reads guide, selection and project settings afresh each time. The
 * done button hides the toolbar first, because DeridiriManager::OnSaved stops while it is shown.
 */
#include "editor/EditToolbar.h"

#include "ar/scene/ARSceneManager.h"
#include "data/SceneRecord.h"
#include "editor/CameraAdjustmentController.h"
#include "editor/DeridiriManager.h"
#include "editor/ObjectManipulation.h"
#include "editor/UndoRedoStack.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/ProjectConfiguration.h"
#include "location/ContentManager.h"
#include "multiuser/GuideModeController.h"

namespace Mirvel::Editor {

void CameraAdjustmentTool::TogglePanel() {
  if (CameraAdjustmentController* controller = cameraAdjustmentController.Get())
    controller->ShowPanel(!controller->IsPanelOpen());
}

void UndoRedoTool::OnStackValueChanged(int undoStackCount, int redoStackCount) {
  if (Engine::Image* undo = undoButton.Get()) undo->SetColor(undoStackCount != 0 ? kActive : kInactive);
  if (Engine::Image* redo = redoButton.Get()) redo->SetColor(redoStackCount != 0 ? kActive : kInactive);
}

// The token check prevents a second subscription. The current stack sizes are applied once by
// hand, since the event reports only later changes.
void UndoRedoTool::OnEnable() {
  UndoRedoController* controller = UndoRedoController::Instance();
  if (!controller || token_.IsSet()) return;
  UndoRedoStack& history = controller->undoRedoStack;
  token_ = history.onStackValueChanged.Subscribe([this](std::int32_t undo, std::int32_t redo) { OnStackValueChanged(undo, redo); });
  OnStackValueChanged(static_cast<int>(history._Undo.size()), static_cast<int>(history._Redo.size()));
}

// The subscription captures a raw this, so it must not outlast the enabled component.
void UndoRedoTool::OnDisable() { token_.Remove(); }

bool EditToolbar::IsShown() const { return GetNode().ActiveInHierarchy(); }

void EditToolbar::Show(bool show) {
  GetNode().SetActive(show);
  if (show) {
    if (hideMiniMap) hideMiniMap();
    onShowToolbar.Raise();
  } else {
    onHideToolbar.Raise();
  }
}

void EditToolbar::OnDoneButton() {
  Show(false);
  // The arguments keep the edits from being sent to the guests and leave the access and login
  // checks in force.
  if (DeridiriManager* screen = deridiriManager.Get()) screen->SaveChanges(false, false, false);
  if (ObjectManipulation* manipulation = objectManipulation.Get()) manipulation->DropAndDeselect(true);
}

void EditToolbar::SetEditToolsVisibility() {
  // Collected once and then kept, so tools added later are not found; destroyed ones are skipped
  // through their weak handles.
  if (editTools.empty())
    for (EditTool* tool : GetNode().GetComponentsInChildren<EditTool>(true)) editTools.push_back(tool->Weak<EditTool>());
  const auto settings = General::ActiveProjectConfiguration::Current();
  const bool syncOff = !settings || !settings->useMultipeerGuideSync;
  const Multiuser::GuideModeController* guide = guideModeController.Get();
  const bool started = guide && guide->isTourStarted();
  const ObjectManipulation* manipulation = objectManipulation.Get();
  const bool selected = manipulation && manipulation->selectedObject.Get();
  for (const auto& weak : editTools) {
    EditTool* tool = weak.Get();
    if (!tool) continue;
    Engine::Node& node = tool->GetNode();
    // The tour decides first, then the selection narrows the result. For ObjectManipulationTool
    // with the tour started and nothing selected, this line switches it on and the next gives true
    // && (false || false), so off. A tool not bound to the tour keeps its own state: once off, it
    // stays off.
    if (tool->onlyAvailableOnStationStarted()) node.SetActive(started || syncOff);
    node.SetActive(node.ActiveSelf() && (!tool->onlyAvailableIfObjectSelected() || selected));
  }
  ARScene::ARSceneManager* scenes = arSceneManager.Get();
  Engine::Node* root = scenes ? scenes->currentARSceneGO.Get() : nullptr;
  Location::ContentManager* content = scenes ? scenes->contentManager.Get() : nullptr;
  // Shows the navigation target at the scene's stored position while editing;
  // DeridiriManager::SaveChanges hides it again.
  if (GetNode().ActiveSelf() && root && content && content->currentScene) {
    const auto& scene = *content->currentScene;
    scenes->AddNavigationTargetObjectToScene(root, scene.navigationTargetX, scene.navigationTargetY,
                                             scene.navigationTargetZ, true);
  }
}

void EditToolbar::OnEnable() {
  if (Multiuser::GuideModeController* guide = guideModeController.Get(); guide && !tourToken_.IsSet())
    tourToken_ = guide->OnTourStateChanged.Subscribe([this] { SetEditToolsVisibility(); });
  if (ObjectManipulation* manipulation = objectManipulation.Get(); manipulation && !selectToken_.IsSet())
    selectToken_ = manipulation->OnObjectSelected.Subscribe([this] { SetEditToolsVisibility(); });
  SetEditToolsVisibility();
  if (ObjectManipulation* manipulation = objectManipulation.Get()) manipulation->EnableManipulation();
}

// Dropping both tokens means a hidden toolbar no longer reacts to events; OnEnable evaluates the
// tools anew.
void EditToolbar::OnDisable() {
  if (ObjectManipulation* manipulation = objectManipulation.Get()) manipulation->DisableManipulation();
  tourToken_.Remove();
  selectToken_.Remove();
}

}  // namespace Mirvel::Editor
