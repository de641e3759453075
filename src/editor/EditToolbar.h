// EditToolbar: the in-AR editing mode. Edit mode is on exactly while the
// toolbar's node is active in the hierarchy (IsShown). Showing it enables
// object manipulation and offers the tools; the done button hides it, saves
// the content screen's edits and drops what is held. The scene builder makes
// it hidden, so the app starts outside edit mode.
//
// EditTool: a tool of the toolbar, offered only once the tour has started
// (with guide sync on) and/or only while an object is selected. The tools
// are re-evaluated when the toolbar shows, the tour state changes and an
// object is selected; a deselection alone hides no tool.
// UndoRedoTool: greys the undo and redo images while their stack is empty.
// Thread rules: main thread only.
#pragma once

#include <functional>
#include <vector>

#include <glm/glm.hpp>

#include "editor/IEditToolbarState.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/WeakPtr.h"

namespace Mirvel::ARScene {
class ARSceneManager;
}
namespace Mirvel::Engine {
class Image;
}
namespace Mirvel::Multiuser {
class GuideModeController;
}

namespace Mirvel::Editor {

class CameraAdjustmentController;
class DeridiriManager;
class ObjectManipulation;

class EditTool : public Engine::Component {
 public:
  virtual bool onlyAvailableOnStationStarted() const = 0;
  virtual bool onlyAvailableIfObjectSelected() const = 0;
};

class AddObjectTool final : public EditTool {
 public:
  bool onlyAvailableOnStationStarted() const override { return false; }
  bool onlyAvailableIfObjectSelected() const override { return false; }
};

class ObjectManipulationTool final : public EditTool {
 public:
  bool onlyAvailableOnStationStarted() const override { return true; }
  bool onlyAvailableIfObjectSelected() const override { return true; }
};

class SelectionTool final : public EditTool {
 public:
  bool onlyAvailableOnStationStarted() const override { return true; }
  bool onlyAvailableIfObjectSelected() const override { return false; }
};

class DeridiriTool final : public EditTool {
 public:
  bool onlyAvailableOnStationStarted() const override { return false; }
  bool onlyAvailableIfObjectSelected() const override { return false; }
};

// Opens and closes the camera-image panel; offered always.
class CameraAdjustmentTool final : public EditTool {
 public:
  Engine::WeakPtr<CameraAdjustmentController> cameraAdjustmentController;
  bool onlyAvailableOnStationStarted() const override { return false; }
  bool onlyAvailableIfObjectSelected() const override { return false; }
  void TogglePanel();
};

class UndoRedoTool final : public EditTool {
 public:
  static inline const glm::vec4 kActive{1, 1, 1, 1};
  static inline const glm::vec4 kInactive{0.5f, 0.5f, 0.5f, 1};
  Engine::WeakPtr<Engine::Image> undoButton;
  Engine::WeakPtr<Engine::Image> redoButton;

  bool onlyAvailableOnStationStarted() const override { return false; }
  bool onlyAvailableIfObjectSelected() const override { return false; }
  void OnStackValueChanged(int undoStackCount, int redoStackCount);

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  Engine::EventToken token_;
};

class EditToolbar final : public Engine::Component, public IEditToolbarState {
 public:
  // ---- set by the scene builder ----
  Engine::WeakPtr<DeridiriManager> deridiriManager;
  Engine::WeakPtr<ObjectManipulation> objectManipulation;
  Engine::WeakPtr<Multiuser::GuideModeController> guideModeController;
  Engine::WeakPtr<ARScene::ARSceneManager> arSceneManager;
  std::function<void()> hideMiniMap;  // none: there is no mini map
  std::vector<Engine::WeakPtr<EditTool>> editTools;  // empty: every tool below the toolbar

  Engine::Event<> onShowToolbar;
  Engine::Event<> onHideToolbar;

  bool IsShown() const override;
  // Raises its callback on every call, also when nothing changes.
  void Show(bool show);
  void OnDoneButton();
  void SetEditToolsVisibility();

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  Engine::EventToken tourToken_;
  Engine::EventToken selectToken_;
};

}  // namespace Mirvel::Editor
