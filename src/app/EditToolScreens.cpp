#include "app/EditToolScreens.h"

#include <string>

#include "app/AppScenes.h"
#include "app/CalibrationScreens.h"
#include "app/Transcript.h"
#include "ar/calibration/ARCalibrationManager.h"
#include "ar/calibration/ARSetupManager.h"
#include "ar/scene/ARSceneManager.h"
#include "data/JsonTextWriter.h"
#include "editor/CameraAdjustmentController.h"
#include "editor/DeridiriManager.h"
#include "editor/EditToolbar.h"
#include "editor/ObjectManipulation.h"
#include "editor/StationCalibrationEditor.h"
#include "editor/StationListItemManager.h"
#include "editor/SceneListItemManager.h"
#include "editor/SceneOrganizer.h"
#include "editor/StationOrganizer.h"
#include "location/PreviewPanelController.h"
#include "editor/UndoRedoStack.h"
#include "engine/Camera.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "location/ContentManager.h"
#include "location/MiniMapViewController.h"
#include "multiuser/GuideModeController.h"
#include "multiuser/MultipeerManager.h"
#include "multiuser/ScreenSwipeGesture.h"
#include "multiuser/TourCommandInterpreter.h"
#include "ui/PopupWindow.h"

namespace Mirvel::App {

namespace {

template <class T>
T* Tool(Engine::World& world, Engine::Node& toolbar, const std::string& name) {
  return UiNode(world, toolbar, name)->AddComponent<T>();
}

}  // namespace

EditTools BuildEditTools(Engine::World& world, Engine::Node& canvas, Engine::Node& managers) {
  EditTools tools;
  auto* scenes = world.FindComponent<ARScene::ARSceneManager>(true);
  auto* content = world.FindComponent<Location::ContentManager>(true);
  auto* ar = world.FindComponent<ARCalibration::ARCalibrationManager>(true);
  auto* screen = world.FindComponent<Editor::DeridiriManager>(true);
  auto* guide = world.FindComponent<Multiuser::GuideModeController>(true);
  auto* interpreter = world.FindComponent<Multiuser::TourCommandInterpreter>(true);
  auto* popup = world.FindComponent<UI::PopupWindow>(true);

  Engine::Node* node = world.CreateNode("ObjectManipulation", &managers);
  auto* manipulation = node->AddComponent<Editor::ObjectManipulation>();
  tools.manipulation = manipulation;
  if (scenes) {
    manipulation->arSceneManager = scenes->Weak<ARScene::ARSceneManager>();
    manipulation->objectsOrigin = scenes->objectsOrigin;
    scenes->editor = manipulation->Weak<ARScene::ISceneEditor>();
  }
  if (content) manipulation->contentManager = content->Weak<Location::ContentManager>();
  if (screen) manipulation->deridiriManager = screen->Weak<Editor::DeridiriManager>();
  if (popup) manipulation->popup = popup->Weak<General::IPopupWindow>();
  manipulation->arCamera = [weak = ar ? ar->Weak<ARCalibration::ARCalibrationManager>()
                                      : Engine::WeakPtr<ARCalibration::ARCalibrationManager>()]() -> Engine::Camera* {
    ARCalibration::ARCalibrationManager* a = weak.Get();
    ARCalibration::ARSetupManager* rig = a ? a->ARSetup() : nullptr;
    return rig ? rig->arCamera.Get() : nullptr;
  };
  manipulation->removeObjectButton = UiNode(world, canvas, "RemoveObjectButton")->Weak();
  manipulation->removeObjectButton.Get()->SetActive(false);
  ARScene::ISceneEditingHost::Register(world, manipulation->Weak<ARScene::ISceneEditingHost>());

  // The camera-image panel, closed, with its preset buttons.
  Engine::Node* panel = UiNode(world, canvas, "CameraAdjustmentPanel");
  auto* camera = panel->AddComponent<Editor::CameraAdjustmentController>();
  tools.camera = camera;
  Engine::Node* panelContent = UiNode(world, *panel, "Content");
  camera->panel = panelContent->Weak();
  camera->presetParentContainer = UiNode(world, *panelContent, "Presets")->Weak();
  if (content) camera->contentManager = content->Weak<Location::ContentManager>();
  if (popup) camera->popup = popup->Weak<General::IPopupWindow>();
  if (interpreter) interpreter->cameraAdjustment = camera->Weak<Multiuser::IGuideCameraAdjustment>();

  auto* history = world.CreateNode("UndoRedoController", &managers)->AddComponent<Editor::UndoRedoController>();
  tools.history = history;
  history->objectManipulation = manipulation->Weak<Editor::ObjectManipulation>();
  history->cameraAdjustmentController = camera->Weak<Editor::CameraAdjustmentController>();
  if (content) history->contentManager = content->Weak<Location::ContentManager>();
  if (Multiuser::MultipeerManager* channel = guide ? guide->multipeerManager.Get() : nullptr)
    history->multipeerManager = channel->Weak<Multiuser::MultipeerManager>();

  // The toolbar, hidden: the app starts outside edit mode.
  Engine::Node* bar = UiNode(world, canvas, "EditToolbar");
  bar->SetActive(false);
  auto* toolbar = bar->AddComponent<Editor::EditToolbar>();
  tools.toolbar = toolbar;
  Tool<Editor::AddObjectTool>(world, *bar, "AddObject");
  Tool<Editor::SelectionTool>(world, *bar, "Selection");
  Tool<Editor::ObjectManipulationTool>(world, *bar, "Manipulation");
  Tool<Editor::DeridiriTool>(world, *bar, "ContentScreen");
  Tool<Editor::CameraAdjustmentTool>(world, *bar, "CameraAdjustment")->cameraAdjustmentController =
      camera->Weak<Editor::CameraAdjustmentController>();
  auto* undoRedo = Tool<Editor::UndoRedoTool>(world, *bar, "UndoRedo");
  undoRedo->undoButton = UiNode(world, undoRedo->GetNode(), "Undo")->AddComponent<Engine::Image>()->Weak<Engine::Image>();
  undoRedo->redoButton = UiNode(world, undoRedo->GetNode(), "Redo")->AddComponent<Engine::Image>()->Weak<Engine::Image>();
  toolbar->objectManipulation = manipulation->Weak<Editor::ObjectManipulation>();
  if (screen) {
    toolbar->deridiriManager = screen->Weak<Editor::DeridiriManager>();
    screen->editToolbar = toolbar->Weak<Editor::IEditToolbarState>();
  }
  if (guide) toolbar->guideModeController = guide->Weak<Multiuser::GuideModeController>();
  if (scenes) toolbar->arSceneManager = scenes->Weak<ARScene::ARSceneManager>();
  if (auto* mini = world.FindComponent<Location::MiniMapViewController>(true)) {
    toolbar->hideMiniMap = [weak = mini->Weak<Location::MiniMapViewController>()] {
      if (Location::MiniMapViewController* m = weak.Get()) m->Hide();
    };
    mini->isEditToolbarShown = [weak = toolbar->Weak<Editor::EditToolbar>()] {
      const Editor::EditToolbar* t = weak.Get();
      return t && t->IsShown();
    };
  }
  manipulation->editToolbar = toolbar->Weak<Editor::EditToolbar>();
  if (auto* link = world.FindComponent<CalibrationEditingLink>(true))
    link->editToolbar = toolbar->Weak<Editor::EditToolbar>();

  // The station editor's calibration, anchors, preview and deletion.
  if (auto* stations = screen ? dynamic_cast<Editor::StationOrganizer*>(
                                    screen->Organizer(Editor::DeridiriManager::DeridiriScreenType::Stations))
                              : nullptr)
    if (Editor::StationListItemManager* detail = stations->detailEditor.Get()) {
      auto* calibration = detail->GetNode().AddComponent<Editor::StationCalibrationEditor>();
      calibration->stationEditor = detail->Weak<Editor::StationListItemManager>();
      calibration->deridiriManager = screen->Weak<Editor::DeridiriManager>();
      if (ar) calibration->arCalibration = ar->Weak<ARCalibration::ARCalibrationManager>();
      if (content) {
        calibration->contentManager = content->Weak<Location::ContentManager>();
        calibration->databaseManager = content->databaseManager;
      }
      if (auto* preview = world.FindComponent<Location::PreviewPanelController>(true))
        calibration->previewPanel = preview->Weak<Location::PreviewPanelController>();
      calibration->editToolbar = toolbar->Weak<Editor::EditToolbar>();
      calibration->objectManipulation = manipulation->Weak<Editor::ObjectManipulation>();
      if (popup) calibration->popup = popup->Weak<General::IPopupWindow>();
      Engine::Node* anchors = UiNode(world, detail->GetNode(), "Anchors");
      calibration->deridiriAnchorsListParent = anchors->Weak();
      calibration->deridiriAnchorsList = UiNode(world, *anchors, "List")->Weak();
      anchors->SetActive(false);
    }

  // The scene editor's jump into AR and the tools a deleted current scene puts away.
  if (auto* sceneList = screen ? dynamic_cast<Editor::SceneOrganizer*>(
                                     screen->Organizer(Editor::DeridiriManager::DeridiriScreenType::Scenes))
                               : nullptr)
    if (Editor::SceneListItemManager* detail = sceneList->detailEditor.Get()) {
      if (auto* preview = world.FindComponent<Location::PreviewPanelController>(true))
        detail->previewPanel = preview->Weak<Location::PreviewPanelController>();
      detail->editToolbar = toolbar->Weak<Editor::EditToolbar>();
      detail->objectManipulation = manipulation->Weak<Editor::ObjectManipulation>();
    }

  // The hidden calibration-reset gesture rests while something is selected.
  if (auto* gesture = world.FindComponent<Multiuser::ScreenSwipeGesture>(true)) {
    auto weak = gesture->Weak<Multiuser::ScreenSwipeGesture>();
    manipulation->Listen(manipulation->OnObjectSelected, [weak] {
      if (auto* g = weak.Get()) g->SetObjectSelected(true);
    });
    manipulation->Listen(manipulation->OnObjectDeselected, [weak] {
      if (auto* g = weak.Get()) g->SetObjectSelected(false);
    });
  }

  // What the editor changed on this device, for the transcript.
  history->Listen(history->OnStepApplied, [&world](const std::string& what) {
    Transcript::Of(world).Write("edit: " + what);
  });
  toolbar->Listen(toolbar->onShowToolbar, [&world] { Transcript::Of(world).Write("edit: toolbar shown"); });
  toolbar->Listen(toolbar->onHideToolbar, [&world] { Transcript::Of(world).Write("edit: toolbar hidden"); });
  history->Listen(history->undoRedoStack.onStackValueChanged, [&world](std::int32_t undo, std::int32_t redo) {
    Transcript::Of(world).Write("edit: " + std::to_string(undo) + " to undo, " + std::to_string(redo) + " to redo");
  });
  return tools;
}

}  // namespace Mirvel::App
