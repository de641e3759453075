// ObjectManipulation: in-AR editing of the current scene's placed content:
// a tap selects an object (or, in scene-selection mode, a whole scene),
// gestures move, turn and scale the selection, the pick-up button carries
// it with the camera until it is dropped, the remove button deletes it.
// Every change is written back into the records in memory, marks the
// content screen's data as changed and is recorded in the undo history
// (a finger lifted on a selection: a translate step; a pick-up, a drop, a
// removal; dropping a freshly added object: a create step). Discarding a
// carried object records nothing.
//
// It is the scene manager's editing host (pick-up, drop and placement
// hooks) and its editor (edit mode, editing colliders). Taps are handled
// only while manipulation is enabled, which is exactly while the edit
// toolbar is shown; Select from other code still sets the selection.
//
// The manipulation panel folds out on a selection: its move, rotate and
// scale buttons (multi-face buttons whose faces switch the gestures), the
// pick-up button (face 0 picks up, face 1 puts down), the remove button.
// The selection is outlined in yellow and the screen-edge indicator points
// at it once AR is calibrated. The selection-mode button switches between
// picking objects and picking whole scenes.
// Thread rules: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "ar/scene/SceneCollaborators.h"
#include "ar/scene/SceneEditingHost.h"
#include "editor/ObjectManipulationValues.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/WeakPtr.h"

namespace Mirvel::ARScene {
class ARSceneManager;
}
namespace Mirvel::Data {
class SceneObjectRecord;
}
namespace Mirvel::ARCalibration {
class ARSetupManager;
}
namespace Mirvel::Engine {
class Camera;
class Collider;
class Node;
class Text;
class Toggle;
}  // namespace Mirvel::Engine
namespace Mirvel::General {
class IPopupWindow;
}
namespace Mirvel::Location {
class ContentManager;
}
namespace Mirvel::UI {
class MultiButton;
class PanelHandler;
}  // namespace Mirvel::UI

namespace Mirvel::Editor {

class DeridiriManager;
class EditAction;
class EditToolbar;
class UndoRedoStack;

// The selection's outline: a rendering effect with a width and a colour.
class SelectionOutline final : public Engine::Component {
 public:
  float width = 0.0f;
  glm::vec4 colour{0.0f};
};

class ObjectManipulation : public Engine::Component,
                           public ARScene::ISceneEditingHost,
                           public ARScene::ISceneEditor {
 public:
  // Seconds a step's placement may take before recording resumes without it.
  static constexpr float kPlacementTimeoutSeconds = 10.0f;
  static constexpr float kOutlineWidth = 10.0f;
  static inline const glm::vec4 kOutlineColour{1.0f, 0.92156863f, 0.015686275f, 1.0f};

  // ---- set by the scene builder ----
  Engine::WeakPtr<ARScene::ARSceneManager> arSceneManager;
  Engine::WeakPtr<Location::ContentManager> contentManager;
  Engine::WeakPtr<Engine::Node> objectsOrigin;
  Engine::WeakPtr<DeridiriManager> deridiriManager;
  Engine::WeakPtr<EditToolbar> editToolbar;
  std::function<Engine::Camera*()> arCamera;  // none or null: AR is off
  // The AR rig (its plane raycasts and detected planes); none or null: AR is off.
  std::function<ARCalibration::ARSetupManager*()> arRig;
  // Switches the AR plane detection on or off (off keeps the detector
  // initialised); none: AR is off.
  std::function<void(bool on)> switchPlaneDetection;
  Engine::WeakPtr<General::IPopupWindow> popup;
  Engine::WeakPtr<Engine::Node> removeObjectButton;
  std::uint32_t raycastMask = ~0u;
  // The panel and its buttons; without them (a bare editor) a selection
  // starts moving along the ground and scaling, as the first faces would.
  Engine::WeakPtr<UI::PanelHandler> objectManipulationPanel;
  Engine::WeakPtr<Engine::Node> panelContent;
  Engine::WeakPtr<Engine::Toggle> panelEnableToggle;
  Engine::WeakPtr<UI::MultiButton> moveModeButton;
  Engine::WeakPtr<UI::MultiButton> rotateModeButton;
  Engine::WeakPtr<UI::MultiButton> scalingModeButton;
  Engine::WeakPtr<UI::MultiButton> pickupButton;
  Engine::WeakPtr<Engine::Text> sceneButtonText;
  std::function<bool()> isCalibrated;  // none: never (no indicator)

  // ---- state ----
  Engine::WeakPtr<Engine::Node> selectedObject;
  SceneObjectType selectedObjectType = SceneObjectType::Object;
  bool isObjectManipulationEnabled = false;
  bool isPanelOpen = false;
  bool shouldSelectScene = false;
  bool pickedUpObject = false;
  int pickupButtonFace = 0;
  ObjectManipulationValues lastValues;
  Engine::WeakPtr<Engine::Collider> clickedCollider;
  // The carried object's distance correction: it stops 0.1 m before a
  // detected plane that comes nearer than the carrying distance and goes
  // back to originalDistance when the plane is out of the way.
  static constexpr float kPlaneRaycastSeconds = 0.05f;
  static constexpr float kPlaneGap = 0.1f;
  static constexpr float kNearestCarryDistance = 0.25f;
  // The outline node a detected plane is shown with, under the plane's node.
  static constexpr const char* kPlaneVisualName = "PlaneVisual";
  bool didMoveOffOriginalPos = false;
  float originalDistance = 0.0f;
  float lastRaycastTime = 0.0f;

  Engine::Event<> OnObjectSelected;
  Engine::Event<> OnObjectDeselected;
  Engine::Event<> OnObjectDropped;
  Engine::Event<Engine::Node&> onBeforeRemoveObject;

  void Select(Engine::Node* obj);
  void Deselect(bool resetButtons);
  void DropAndDeselect(bool saveChanges) override;
  void Drop(bool saveChanges);
  void InitializePickupState();
  void OnPickupButton();
  void OnApplyButton();
  void DiscardPickedupObject() override;
  void RemoveSelectedObject();
  void OnRemoveButton() { RemoveSelectedObject(); }
  // Takes a shown object out of AR for the content screen, which deleted
  // its record: dropped first when carried (a fresh one thrown away),
  // deselected when selected, the scene manager told; no step is recorded.
  void RemoveShownObject(Engine::Node& node);
  void OnResetSceneOriginButton();
  void OnToggleSelectButton();
  void OnTogglePanel(bool toggle) { ShowPanel(toggle); }
  void ShowManipulationButtons(bool show) { ShowRemoveButton(show); }
  // With nothing selected, turns the three mode buttons off.
  void ShowDefaultButtons(bool show);
  void SetInitState();
  // The move, rotate and scale buttons, in that order.
  std::vector<UI::MultiButton*> TransformPanelButtons() const;
  // The gesture modes: each puts its gesture on the selection (or switches
  // it off); with nothing selected, asking for one explains that a selection
  // is needed, while manipulation is on and the panel open.
  void EnableMoveXZ(bool enable, bool onlyZ = false);
  void EnableMoveY(bool enable);
  void EnableMoveCameraXY(bool enable);
  void EnableRotateX(bool enable);
  void EnableRotateY(bool enable);
  void EnableRotateZ(bool enable);
  void EnableScale(bool enable);
  void EnableManipulation();
  void DisableManipulation();
  void ShowPanel(bool show);
  void SaveLastValues();
  ObjectManipulationValues GetLastValues() const { return lastValues; }
  ObjectManipulationValues GetAbsValues() const;
  void SaveChangesToObjectRecord();
  // Writes `node`'s pose into the record it stands for (an object's, a
  // scene's, the navigation target's), selected or not: undo and redo steps,
  // sent ones included, change the records of the objects they name.
  void SaveChangesToRecordOf(Engine::Node& node);
  // The AR framework's plane raycasting, on while an object is carried.
  void SetPlaneRaycasting(bool on);
  // Every detected plane's outline shown or hidden (during a drag).
  void ShowDetectedPlanes(bool show);

  // A tap at a screen point; ignored over the UI, while carrying or disabled.
  void HandleFingerTap(const glm::vec2& screen, bool overUI);
  // A finger lifted at a screen point: records the selection's pose.
  void UndoStateHandler(const glm::vec2& screen, bool startedOverUI);

  // The carried node, when the scene manager holds one.
  Engine::Node* CarriedNode() const;
  // A freshly added (catalogue) object is being carried.
  bool IsCarryingFreshObject() const;
  // The first node below the content origin (depth first) with the tag and name.
  Engine::Node* FindNamedNode(const std::string& tag, const std::string& name) const;
  Engine::Node* CurrentSceneRoot() const;
  UndoRedoStack* History() const;
  // Places a record's object in the current scene with recording suspended
  // until the placement answers, fails or times out; `placed` gets the node.
  void PlaceWithoutRecording(const std::shared_ptr<Data::SceneObjectRecord>& record,
                             std::function<void(Engine::Node*)> placed);

  // ISceneEditingHost
  void SelectAndHold(Engine::Node& node) override;
  bool IsHolding() const override { return pickedUpObject; }
  void EndHolding() override { pickedUpObject = false; }
  void SetUndoRecording(bool on) override;
  void RecordObjectCreate(const std::shared_ptr<Data::SceneObjectRecord>& record) override;
  void CloseContentScreen() override;
  void MarkDataChanged() override;
  void RefreshPanelRows() override {}
  std::optional<Data::GeoLocation> CurrentLocation() const override { return std::nullopt; }

  // ISceneEditor
  bool IsObjectManipulationEnabled() const override { return isObjectManipulationEnabled; }
  bool IsEditToolbarShown() const override;
  void AddEditingColliders(Engine::Node& node) override;
  void SetPickupButtonFace(int face) override { ShowPickupFace(face); }
  Engine::Event<Engine::Node&>& OnBeforeRemoveObject() override { return onBeforeRemoveObject; }
  Engine::Event<>& OnShowToolbar() override;
  Engine::Event<>& OnHideToolbar() override;
  Engine::Event<>& ObjectDeselected() override { return OnObjectDeselected; }

 protected:
  void OnEnable() override;
  void Update() override;

 private:
  // The carried object kept in front of the detected plane under the screen's centre.
  void KeepCarriedBeforePlanes(Engine::Node& carried);
  // Shows the pick-up button's face without running its action.
  void ShowPickupFace(int face);
  void Outline(Engine::Node& node);
  void SetModeButtons(bool wasSelected);
  std::shared_ptr<Data::SceneObjectRecord> RecordOf(const Engine::Node& node) const;
  void Record(std::shared_ptr<EditAction> action);
  bool CanEdit() const;
  // The selection's gesture of type G, added when missing; none (with the
  // explaining popup when asked to enable) without a selection.
  template <class G>
  G* Gesture(bool enable);
  void ShowRemoveButton(bool show);

  Engine::Event<> noToolbar_;
  Engine::Event<> noToolbarHide_;
  Engine::EventToken fingerToken_;
  int placementPauses_ = 0;
};

}  // namespace Mirvel::Editor
