// The edit toolbar: edit mode follows the node's place in the hierarchy,
// its callbacks come with every call, and the tools are offered by the tour
// state and the selection.
#include <gtest/gtest.h>

#include "EditHistoryRig.h"
#include "editor/EditToolbar.h"
#include "engine/Camera.h"
#include "engine/Image.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/ProjectConfiguration.h"
#include "multiuser/GuideModeController.h"

namespace Mirvel::Editor::Testing {
namespace {

// Two tests drive an edit toolbar that hangs under a canvas node and has the selection,
// manipulation and undo/redo tools as its children. ToolbarRig builds that tree on top of
// EditDevice and links the toolbar to the device's ObjectManipulation and to a guide controller.
// The tests then change the toolbar's visibility, the ancestor's active flag, the tour state or
// the selection, and read the outcome from node flags, callback counts and button colours.
struct ToolbarRig : EditDevice {
  std::shared_ptr<General::ProjectConfiguration> settings = std::make_shared<General::ProjectConfiguration>();
  Engine::Node* parent = nullptr;
  EditToolbar* toolbar = nullptr;
  Multiuser::GuideModeController* guide = nullptr;
  Engine::Node* selection = nullptr;
  Engine::Node* manipulationTool = nullptr;
  UndoRedoTool* undoRedo = nullptr;

  ToolbarRig() {
    // This scope ends with the constructor, so each test opens its own on d.world.
    Engine::World::Scope scope(world);
    settings->useMultipeerGuideSync = true;
    // Published before the guide controller and the toolbar exist, so both find guide sync on
    // whenever they look.
    world.Service<General::ActiveProjectConfiguration>().Publish(settings);
    guide = world.CreateNode("Guide")->AddComponent<Multiuser::GuideModeController>();
    parent = world.CreateNode("Canvas");
    Engine::Node* bar = world.CreateNode("EditToolbar", parent);
    // The bar is inactive while its component and tools are added, so IsShown() is false until a
    // test calls Show(true).
    bar->SetActive(false);
    toolbar = bar->AddComponent<EditToolbar>();
    toolbar->objectManipulation = manipulation->Weak<ObjectManipulation>();
    toolbar->guideModeController = guide->Weak<Multiuser::GuideModeController>();
    selection = world.CreateNode("Selection", bar);
    selection->AddComponent<SelectionTool>();
    manipulationTool = world.CreateNode("Manipulation", bar);
    manipulationTool->AddComponent<ObjectManipulationTool>();
    undoRedo = world.CreateNode("UndoRedo", bar)->AddComponent<UndoRedoTool>();
    undoRedo->undoButton = world.CreateNode("Undo", &undoRedo->GetNode())->AddComponent<Engine::Image>()->Weak<Engine::Image>();
    undoRedo->redoButton = world.CreateNode("Redo", &undoRedo->GetNode())->AddComponent<Engine::Image>()->Weak<Engine::Image>();
    // Starts off, so that a true seen later must come from showing the toolbar.
    manipulation->isObjectManipulationEnabled = false;
    auto* camera = world.CreateNode("ARCamera")->AddComponent<Engine::Camera>();
    manipulation->arCamera = [c = camera->Weak<Engine::Camera>()] { return c.Get(); };
  }
};

TEST(EditToolbar, EditModeFollowsTheHierarchyAndEveryCallRaisesItsCallback) {
  ToolbarRig d;
  Engine::World::Scope scope(d.world);
  int shown = 0, hidden = 0;
  auto s = d.toolbar->onShowToolbar.Subscribe([&] { ++shown; });
  auto h = d.toolbar->onHideToolbar.Subscribe([&] { ++hidden; });
  EXPECT_FALSE(d.toolbar->IsShown());
  d.toolbar->Show(false);
  EXPECT_EQ(hidden, 1) << "hiding a hidden toolbar still says so";
  d.toolbar->Show(true);
  EXPECT_TRUE(d.toolbar->IsShown());
  EXPECT_TRUE(d.manipulation->isObjectManipulationEnabled) << "showing it switches manipulation on";
  // The parent's flag changes here, not the bar's own, so IsShown() has to look up the hierarchy.
  d.parent->SetActive(false);
  EXPECT_FALSE(d.toolbar->IsShown()) << "an inactive ancestor ends edit mode";
  d.parent->SetActive(true);
  d.toolbar->Show(false);
  EXPECT_FALSE(d.manipulation->isObjectManipulationEnabled);
  // One Show(true) and two Show(false) calls give 1 and 2; switching the parent off and on raised
  // neither callback.
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(hidden, 2);
  // The handlers refer to this test's counters, which go out of scope before the rig does.
  s.Remove();
  h.Remove();
}

TEST(EditToolbar, ToolsWaitForTheTourAndTheSelectionAndUndoRedoGreyWhenEmpty) {
  ToolbarRig d;
  Engine::World::Scope scope(d.world);
  d.toolbar->Show(true);
  EXPECT_FALSE(d.selection->ActiveSelf()) << "guide sync on, tour not started";
  EXPECT_FALSE(d.manipulationTool->ActiveSelf());
  EXPECT_TRUE(d.undoRedo->GetNode().ActiveSelf());
  EXPECT_EQ(d.undoRedo->undoButton.Get()->Color(), UndoRedoTool::kInactive);
  d.guide->SetIsTourStarted(true);
  EXPECT_TRUE(d.selection->ActiveSelf());
  EXPECT_FALSE(d.manipulationTool->ActiveSelf()) << "not before a selection";
  d.manipulation->selectedObjectType = SceneObjectType::Object;
  d.manipulation->Select(d.object);
  EXPECT_TRUE(d.manipulationTool->ActiveSelf());
  d.manipulation->Deselect(true);
  EXPECT_TRUE(d.manipulationTool->ActiveSelf()) << "a deselection alone hides no tool";
  // The object is moved while deselected and then selected again, so the undo state has a change
  // to hold. Nothing has been undone yet, which is why redo stays grey.
  d.object->SetLocalPosition(glm::vec3(1, 0, 0));
  d.manipulation->Select(d.object);
  d.manipulation->UndoStateHandler(glm::vec2(1, 1), false);
  EXPECT_EQ(d.undoRedo->undoButton.Get()->Color(), UndoRedoTool::kActive);
  EXPECT_EQ(d.undoRedo->redoButton.Get()->Color(), UndoRedoTool::kInactive);
}

}  // namespace
}  // namespace Mirvel::Editor::Testing
