/*
 * Runs the selecting, moving and carrying of one node of the AR content. Finger-up events split
 * into taps, which choose a node, and longer gestures, which become undo steps and are written to
 * the records. The mode buttons and the Enable methods put gesture components on the selected
 * node. The parts share selectedObject, selectedObjectType, pickedUpObject and lastValues.
 * lastValues is the pose before the next gesture, so it must be read again after a selection, a
 * recorded step or a drop, or the next step would start from a stale pose.
 */
#include "editor/ObjectManipulation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

#include "ar/calibration/ARSetupManager.h"
#include "ar/scene/ARSceneManager.h"
#include "ar/scene/DirectionIndicator.h"
#include "ar/scene/VistaPrefabBehaviour.h"
#include "data/Access.h"
#include "data/DatabaseManager.h"
#include "data/Persona.h"
#include "data/SceneObjectRecord.h"
#include "data/SceneRecord.h"
#include "data/StationRecord.h"
#include "data/UserManager.h"
#include "editor/DeridiriManager.h"
#include "editor/EditToolbar.h"
#include "editor/ManipulationGestures.h"
#include "editor/UndoActions.h"
#include "editor/UndoRedoStack.h"
#include "engine/BoxCollider.h"
#include "engine/Camera.h"
#include "engine/Collider.h"
#include "engine/LineRenderer.h"
#include "engine/Node.h"
#include "engine/Physics.h"
#include "engine/Button.h"
#include "engine/Text.h"
#include "engine/Toggle.h"
#include "engine/World.h"
#include "location/ContentManager.h"
#include "frame/ITermTranslator.h"
#include "ui/IPopupWindow.h"
#include "ui/MultiButton.h"
#include "ui/PanelHandler.h"
#include "ui/PromptButton.h"
#include "platform/ar/ARPlane.h"
#include "platform/ar/ARPlaneManager.h"
#include "platform/ar/ARRaycastManager.h"
#include "platform/gestures/FingerTracker.h"

namespace Mirvel::Editor {

namespace {

constexpr const char* kSceneTag = "varevedodoScenePrefab";
constexpr const char* kObjectTag = "varevedodoObjectPrefab";
constexpr const char* kAnchorTag = "cloudAnchorPrefab";
constexpr const char* kTargetTag = "navigationTargetObject";
// What counts as a tap: a short touch that hardly moved.
constexpr double kTapSeconds = 0.5;
constexpr float kTapPixels = 25.0f;

// A multi-face button changed from code without running its face's action.
template <class F>
void Quietly(UI::MultiButton& button, F&& change) {
  // The old setting is put back rather than true, so a button that was already quiet stays quiet.
  const bool saved = button.callButtonActionOnChangeFromCode;
  button.callButtonActionOnChangeFromCode = false;
  change(button);
  button.callButtonActionOnChangeFromCode = saved;
}

// Walks all levels below the node; the node itself is not tested.
void ShowRings(Engine::Node& node, bool show) {
  for (Engine::Node* child : node.Children()) {
    if (child->Name() == "SelectionRing") child->SetActive(show);
    ShowRings(*child, show);
  }
}

// A child is tested before its own subtree, and the first match in child order wins. The start
// node is not tested.
Engine::Node* FindDepthFirst(Engine::Node& node, const std::string& tag, const std::string& name) {
  for (Engine::Node* child : node.Children()) {
    if (child->Tag() == tag && child->Name() == name) return child;
    if (Engine::Node* found = FindDepthFirst(*child, tag, name)) return found;
  }
  return nullptr;
}

}  // namespace

// Without a current persona the answer is no, so nobody edits by default.
bool ObjectManipulation::CanEdit() const {
  auto persona = Data::UserManager::CurrentPersona();
  return persona && persona->Can(Data::Access::EditTools);
}

// The pointer leads into the controller. It is fetched anew for each use, also in delayed
// callbacks, because the controller may be gone by then.
UndoRedoStack* ObjectManipulation::History() const {
  UndoRedoController* controller = UndoRedoController::Instance();
  return controller ? &controller->undoRedoStack : nullptr;
}

void ObjectManipulation::Record(std::shared_ptr<EditAction> action) {
  if (UndoRedoStack* history = History()) history->Record(std::move(action));
}

Engine::Node* ObjectManipulation::CarriedNode() const {
  ARScene::ARSceneManager* scenes = arSceneManager.Get();
  return scenes ? scenes->currentlyPickedupGO.Get() : nullptr;
}

bool ObjectManipulation::IsCarryingFreshObject() const {
  ARScene::ARSceneManager* scenes = arSceneManager.Get();
  // The flag alone does not prove that something is carried; the node must also still exist.
  return scenes && scenes->currentlyPickedupGO.Get() && scenes->pickedupObjectIsTemporary;
}

Engine::Node* ObjectManipulation::FindNamedNode(const std::string& tag, const std::string& name) const {
  Engine::Node* origin = objectsOrigin.Get();
  return origin ? FindDepthFirst(*origin, tag, name) : nullptr;
}

Engine::Node* ObjectManipulation::CurrentSceneRoot() const {
  ARScene::ARSceneManager* scenes = arSceneManager.Get();
  return scenes ? scenes->currentARSceneGO.Get() : nullptr;
}

// A node is tied to its record by its name, which equals the objectID. Renaming a placed node
// would cut that tie: it could no longer be tapped, saved or removed. Null when no scene is
// current or the scene does not hold the object.
std::shared_ptr<Data::SceneObjectRecord> ObjectManipulation::RecordOf(const Engine::Node& node) const {
  Location::ContentManager* content = contentManager.Get();
  if (!content || !content->currentScene) return nullptr;
  for (const auto& record : content->currentScene->objects)
    if (record && record->objectID == node.Name()) return record;
  return nullptr;
}

void ObjectManipulation::ShowRemoveButton(bool show) {
  if (Engine::Node* button = removeObjectButton.Get()) button->SetActive(show);
}

// ---- selection ----------------------------------------------------------------

void ObjectManipulation::Select(Engine::Node* obj) {
  // This and the setting of selectedObject come before the rights test, so a user without edit
  // tools still gets the indicator and a selection, but no panel, outline or gestures.
  if (obj && isCalibrated && isCalibrated()) ARScene::DirectionIndicator::ShowDirectionIndicator(GetWorld(), obj);
  const bool wasSelected = selectedObject.Get() != nullptr;
  // Deselect finds the old node's gestures through selectedObject, so it must run before the
  // handle changes. Passing false keeps the mode buttons active, and SetModeButtons reads them
  // below to carry the mode over. While an object is carried this step is left out.
  if (wasSelected && !pickedUpObject) Deselect(false);
  if (obj && obj != objectsOrigin.Get()) selectedObject = obj->Weak();
  if (!CanEdit() || !isObjectManipulationEnabled) return;
  OnObjectSelected.Raise();
  ShowPanel(true);
  Engine::Node* selected = selectedObject.Get();
  if (selected) Outline(*selected);
  if (UI::MultiButton* pickup = pickupButton.Get()) {
    // Face 0 stands for "not carried"; InitializePickupState shows face 1.
    ShowPickupFace(0);
    pickup->GetNode().SetActive(true);
    Quietly(*pickup, [](UI::MultiButton& b) { b.SetInteractable(true, true); });
  }
  if (selectedObjectType == SceneObjectType::Object || selectedObjectType == SceneObjectType::CloudAnchor) {
    ShowRemoveButton(true);
    ShowDefaultButtons(false);
  }
  SetModeButtons(wasSelected);
  if (selected) ShowRings(*selected, selectedObjectType == SceneObjectType::NavigationTarget);
  // The base of the next undo step is the pose at the moment of selection.
  SaveLastValues();
}

// Gives a new selection its starting mode. After another selection the active modes are kept;
// otherwise moving and, where allowed, scaling are switched on and rotating is reset. Anchors and
// navigation targets are never scalable here.
void ObjectManipulation::SetModeButtons(bool wasSelected) {
  const bool scalable =
      selectedObjectType != SceneObjectType::CloudAnchor && selectedObjectType != SceneObjectType::NavigationTarget;
  UI::MultiButton* move = moveModeButton.Get();
  UI::MultiButton* rotate = rotateModeButton.Get();
  UI::MultiButton* scale = scalingModeButton.Get();
  // Unless all three buttons exist, the gestures are set on the node directly.
  if (!move || !rotate || !scale) {
    EnableMoveXZ(true);
    EnableScale(scalable);
    return;
  }
  // Activating a button again runs its current face on the new selection.
  if (wasSelected) {
    if (move->isButtonActive) move->SetActive(true);
    if (rotate->isButtonActive) rotate->SetActive(true);
  } else {
    move->Reset();
    move->SetActive(true);
    rotate->Reset();
  }
  if (!scalable) {
    // An anchor or target must not be scaled, so the button is locked whatever its earlier state.
    scale->SetInteractable(false, true);
  } else if (wasSelected) {
    if (scale->isButtonActive) scale->SetActive(true);
  } else {
    scale->Reset();
    scale->SetActive(true);
  }
}

void ObjectManipulation::Outline(Engine::Node& node) {
  // An outline from an earlier selection is used again, since Deselect disables it without
  // removing it. This keeps repeated selection from piling up outlines.
  SelectionOutline* outline = node.GetComponentInChildren<SelectionOutline>(true);
  if (!outline) {
    // A vista is outlined on its front node, if it has one, instead of on its root.
    Engine::Node* holder = &node;
    if (auto* vista = node.GetComponent<ARScene::VistaPrefabBehaviour>(); vista && vista->front.Get())
      holder = vista->front.Get();
    outline = holder->AddComponent<SelectionOutline>();
  }
  outline->width = kOutlineWidth;
  outline->colour = kOutlineColour;
  outline->SetEnabled(true);
}

void ObjectManipulation::ShowPickupFace(int face) {
  // Kept even when there is no button, so the face can be read from the field.
  pickupButtonFace = face;
  if (UI::MultiButton* pickup = pickupButton.Get())
    Quietly(*pickup, [face](UI::MultiButton& b) { b.SetButtonFace(face); });
}

void ObjectManipulation::Deselect(bool resetButtons) {
  Engine::Node* node = selectedObject.Get();
  // When the node was destroyed meanwhile, there is nothing to switch off. The handles are
  // cleared, but no event is raised and the buttons stay as they are.
  if (!node) {
    selectedObject = {};
    clickedCollider = {};
    return;
  }
  if (auto* outline = node->GetComponentInChildren<SelectionOutline>(true)) outline->SetEnabled(false);
  // Gestures are disabled and stay on the node, so Gesture<G> finds them again on the next
  // selection with the settings they had.
  if (auto* g = node->GetComponent<PinchScale>()) g->SetEnabled(false);
  if (auto* g = node->GetComponent<TwistRotateAxis>()) g->SetEnabled(false);
  if (auto* g = node->GetComponent<DragTranslate>()) g->SetEnabled(false);
  // A navigation target keeps its rings after it is deselected.
  if (selectedObjectType != SceneObjectType::NavigationTarget) ShowRings(*node, false);
  // Cleared before the event, so listeners asking for the selection find none.
  selectedObject = {};
  clickedCollider = {};
  OnObjectDeselected.Raise();
  // Select passes false when it moves from one node to the next; a full reset here would lose the
  // mode the user was in.
  if (resetButtons) {
    ShowRemoveButton(false);
    for (UI::MultiButton* b : TransformPanelButtons()) b->SetActive(false);
  }
  if (UI::MultiButton* pickup = pickupButton.Get())
    Quietly(*pickup, [](UI::MultiButton& b) { b.SetInteractable(false, true); });
}

// Missing buttons are left out, so callers need no null tests; the list may be empty.
std::vector<UI::MultiButton*> ObjectManipulation::TransformPanelButtons() const {
  std::vector<UI::MultiButton*> buttons;
  for (const auto* weak : {&moveModeButton, &rotateModeButton, &scalingModeButton})
    if (UI::MultiButton* b = weak->Get()) buttons.push_back(b);
  return buttons;
}

void ObjectManipulation::ShowDefaultButtons(bool) {
  // With a selection this does nothing, which lets Select call it without switching off the mode
  // just chosen.
  if (selectedObject.Get()) return;
  for (UI::MultiButton* b : TransformPanelButtons()) b->SetActive(false);
}

void ObjectManipulation::SetInitState() {
  ShowManipulationButtons(false);
  ShowDefaultButtons(false);
}

void ObjectManipulation::OnEnable() {
  if (!CanEdit()) return;
  SetInitState();
  SaveLastValues();
}

void ObjectManipulation::ShowPanel(bool show) {
  if (Engine::Node* content = panelContent.Get()) content->SetActive(true);
  // The fold runs when the wanted state differs from the present one, so repeated calls do not
  // restart it. The toggle is set without notifying, so its listeners do not take this change for
  // a press.
  if (UI::PanelHandler* panel = objectManipulationPanel.Get(); panel && show != isPanelOpen) panel->FoldOut(show);
  isPanelOpen = show;
  if (Engine::Toggle* toggle = panelEnableToggle.Get(); toggle && toggle->IsOn() != show) toggle->SetIsOnWithoutNotify(show);
}



// Picks a node from a tap in steps: cast a ray, keep the tagged hits, reduce them to one per root,
// choose among the roots, then climb to the node that is really selected. A tap while something is
// carried is ignored, so the carried object stays the selected one.
void ObjectManipulation::HandleFingerTap(const glm::vec2& screen, bool overUI) {
  if (overUI || pickedUpObject || !isObjectManipulationEnabled) return;
  Engine::Camera* camera = arCamera ? arCamera() : nullptr;
  if (!camera) return;
  const Engine::Ray ray = camera->ScreenPointToRay(screen);
  std::vector<Engine::Physics::RaycastHit> hits =
      Engine::Physics::Of(GetWorld()).RaycastAll(ray, std::numeric_limits<float>::infinity(), raycastMask);
  Engine::Node* origin = objectsOrigin.Get();
  // The topmost node below a scene root or the content origin.
  auto rootOf = [origin](Engine::Node* node) {
    if (!node->Parent() || node->Parent()->Tag() == kSceneTag) return node;
    while (node->Parent() && node->Parent()->Tag() != kSceneTag && node->Parent() != origin) node = node->Parent();
    return node;
  };
  // The last hit of the ray becomes the first candidate.
  std::reverse(hits.begin(), hits.end());
  std::vector<std::pair<Engine::Collider*, Engine::Node*>> roots;
  // Only tagged colliders can be chosen: an image's faces and the planes'
  // visuals under the finger would otherwise end the selection.
  const auto selectable = [](const std::string& tag) {
    return tag == kObjectTag || tag == kAnchorTag || tag == kTargetTag;
  };
  // One entry per root gives an object with several colliders a single turn in the cycle below.
  for (const auto& h : hits) {
    if (!h.collider || !selectable(h.collider->GetNode().Tag())) continue;
    Engine::Node* root = rootOf(&h.collider->GetNode());
    if (std::none_of(roots.begin(), roots.end(), [root](const auto& r) { return r.second == root; }))
      roots.emplace_back(h.collider, root);
  }
  Engine::Collider* chosen = roots.empty() ? nullptr : roots.front().first;
  if (Engine::Node* selected = selectedObject.Get())
    for (std::size_t i = 0; i < roots.size(); ++i)
      if (roots[i].second == selected) {
        // With roots A, B and C and B selected, i is 1 and (1 + 1) % 3 gives C; from C, (2 + 1) %
        // 3 gives A. A lone root gives itself, and a tap on the same collider then deselects it
        // below.
        chosen = roots[(i + 1) % roots.size()].first;  // overlapping objects take turns
        break;
      }
  if (!chosen) {
    Deselect(true);
    return;
  }
  // Both comparisons are needed: the selected node can be an ancestor of the tapped collider's
  // node, and then just the remembered collider shows that it is the same object.
  if (&chosen->GetNode() == selectedObject.Get() || chosen == clickedCollider.Get()) {
    Deselect(true);
    return;
  }
  Engine::Node* candidate = &chosen->GetNode();
  clickedCollider = chosen->Weak<Engine::Collider>();
  if (candidate->Name() == "SceneOrigin" && !shouldSelectScene) return;
  if (candidate->Parent() == origin) return;
  // In scene mode the climb stops at the child of a scene root, and one more step reaches the root
  // itself.
  if (shouldSelectScene) {
    while (candidate->Parent() && candidate->Parent()->Tag() != kSceneTag && candidate->Parent() != origin)
      candidate = candidate->Parent();
    if (candidate->Parent() && candidate->Parent()->Tag() == kSceneTag) candidate = candidate->Parent();
    selectedObjectType = SceneObjectType::Scene;
  } else {
    // The type comes from the tapped node's own tag, so it must be read before the climb to an
    // outer node.
    selectedObjectType = candidate->Tag() == kAnchorTag   ? SceneObjectType::CloudAnchor
                         : candidate->Tag() == kTargetTag ? SceneObjectType::NavigationTarget
                                                          : SceneObjectType::Object;
    while (candidate->Parent() && candidate->Parent()->Tag() == kObjectTag) candidate = candidate->Parent();
    while (candidate->Parent() && candidate->Parent()->Tag() == kAnchorTag) candidate = candidate->Parent();
  }
  // An object with no record in the current scene has nowhere to save its pose, so it is not
  // selected.
  if (selectedObjectType == SceneObjectType::Object && !RecordOf(*candidate)) {
    Deselect(true);
    return;
  }
  Select(candidate);
  SaveLastValues();
}

// Called for a touch that was too long or moved too far to be a tap. It turns the finished gesture
// into one undo step, however many frames it took, from lastValues to the present pose.
void ObjectManipulation::UndoStateHandler(const glm::vec2& screen, bool startedOverUI) {
  Engine::Node* selected = selectedObject.Get();
  Engine::Camera* camera = arCamera ? arCamera() : nullptr;
  const glm::vec2 size = camera ? glm::vec2(camera->pixelWidth, camera->pixelHeight) : glm::vec2(0.0f);
  // Without a camera the size is 0 by 0, so no point counts as on screen and nothing is recorded.
  const bool onScreen = screen.x >= 0 && screen.y >= 0 && screen.x < size.x && screen.y < size.y;
  if (!onScreen || !selected || !isObjectManipulationEnabled || startedOverUI) return;
  auto step = std::make_shared<ObjectTranslateAction>();
  step->actionValues = GetAbsValues();
  // The step needs its own copy, because lastValues is read anew a few lines below.
  step->previousValues = lastValues.Clone();
  // Both ends of the step carry the name and type of the node and no pointer to it.
  for (ObjectManipulationValues* v : {&step->actionValues, &step->previousValues}) {
    v->gameObjectName = selected->Name();
    v->objectType = selectedObjectType;
  }
  Record(step);
  SaveLastValues();
  SaveChangesToObjectRecord();
}

// ---- carrying -------------------------------------------------------------------

void ObjectManipulation::SelectAndHold(Engine::Node& node) {
  // The type must be set before Select, which reads it for the buttons, the rings and the saved
  // values.
  selectedObjectType = SceneObjectType::Object;
  Select(&node);
  InitializePickupState();
}

// Switches from gestures on a placed node to carrying. Dragging and turning go off because the
// object now follows the camera; pinch scaling stays on. The order counts: the flag is set first,
// and the undo step comes last, once the state is complete.
void ObjectManipulation::InitializePickupState() {
  pickedUpObject = true;
  EnableMoveXZ(false);
  UI::MultiButton* move = moveModeButton.Get();
  UI::MultiButton* rotate = rotateModeButton.Get();
  UI::MultiButton* scale = scalingModeButton.Get();
  if (move && rotate && scale) {
    move->SetActive(false);
    rotate->SetActive(false);
    scale->SetActive(true);
    scale->OnClick();
  } else {
    EnableRotateY(false);
    EnableScale(true);
  }
  ShowRemoveButton(false);
  ShowPickupFace(1);
  // Rays against planes are needed just while carrying; Drop switches them off again.
  SetPlaneRaycasting(true);
  // Forgets a distance kept during an earlier carry, which would not fit this object.
  didMoveOffOriginalPos = false;
  Engine::Node* selected = selectedObject.Get();
  if (!selected || !isObjectManipulationEnabled) return;
  SaveLastValues();
  // The pick-up is a step of its own; the matching drop step is recorded by Drop.
  auto step = std::make_shared<ObjectPickupAction>();
  step->actionValues = lastValues.Clone();
  step->actionValues.gameObjectName = selected->Name();
  step->actionValues.objectType = selectedObjectType;
  Record(step);
}

void ObjectManipulation::OnPickupButton() {
  Engine::Node* selected = selectedObject.Get();
  ARScene::ARSceneManager* scenes = arSceneManager.Get();
  // Both are tested first because the manager takes the node by reference.
  if (!selected || !scenes) return;
  scenes->PickupSceneObject(*selected, true);
  SaveLastValues();
  scenes->SetCurrentlyPickedupObjectRecord();
}

void ObjectManipulation::OnApplyButton() {
  if (!pickedUpObject) return;
  // Drop must come before Deselect: it reads the selected node for the final pose, the undo step
  // and the record.
  Drop(true);
  Deselect(true);
  ShowRemoveButton(false);
}

// Also clears the selection when nothing is carried, so callers can use it to reach a neutral
// state from either case.
void ObjectManipulation::DropAndDeselect(bool saveChanges) {
  if (pickedUpObject) Drop(saveChanges);
  Deselect(true);
}

// Ends carrying in a fixed order: the scene manager releases the node, the buttons and plane rays
// go back, and then the pose is read, recorded and saved. With nothing selected the history and
// the records are skipped, but the dropped event is still raised.
void ObjectManipulation::Drop(bool saveChanges) {
  ARScene::ARSceneManager* scenes = arSceneManager.Get();
  // Both values are read before the release, since the flag is cleared below and the choice
  // between a create step and a drop step depends on it.
  const bool fresh = scenes && scenes->pickedupObjectIsTemporary;
  std::shared_ptr<Data::SceneObjectRecord> record = scenes ? scenes->currentlyPickedupObjectRecord : nullptr;
  if (scenes) {
    scenes->DropCurrentGO();
    scenes->pickedupObjectIsTemporary = false;  // it belongs to the scene now
  }
  pickedUpObject = false;
  ShowPickupFace(0);
  Engine::Node* selected = selectedObject.Get();
  if (UI::MultiButton* move = moveModeButton.Get())
    move->SetInteractable(true, true);
  else if (selected)
    EnableMoveXZ(true);
  if (selected) {
    // Twists are destroyed at once, not disabled, so the next rotate mode starts with a new
    // component instead of one set up before the drop.
    for (TwistRotateAxis* twist : selected->GetComponents<TwistRotateAxis>()) GetWorld().DestroyImmediate(twist);
  }
  SetPlaneRaycasting(false);
  if (selected && isObjectManipulationEnabled) {
    // Read after the release, so the values describe the node at its place in the scene and not
    // below the camera.
    SaveLastValues();
    // For a fresh object the history gets its creation, holding the record; for one that was
    // already in the scene it gets the drop with the new pose.
    if (fresh && record) {
      auto step = std::make_shared<ObjectCreateAction>();
      step->actionValues = record;
      Record(step);
    } else {
      auto step = std::make_shared<ObjectDropAction>();
      step->actionValues = lastValues.Clone();
      step->actionValues.gameObjectName = selected->Name();
      step->actionValues.objectType = selectedObjectType;
      Record(step);
    }
    SaveLastValues();
    // Must follow the release as well: SaveChangesToRecordOf ignores the node that is being
    // carried.
    SaveChangesToObjectRecord();
    // Without saveChanges the record in memory is still updated; just the writing of the file is
    // left out.
    if (saveChanges)
      if (DeridiriManager* screen = deridiriManager.Get())
        if (Data::DatabaseManager* db = screen->databaseManager ? screen->databaseManager() : nullptr)
          db->SaveFile(true);
  }
  OnObjectDropped.Raise();
}

// Throws the carried object away by dropping it unrecorded and then destroying its node. An object
// that was already part of the scene loses its node here but keeps its record in the list.
void ObjectManipulation::DiscardPickedupObject() {
  Engine::Node* carried = CarriedNode();
  if (!carried) return;
  ARScene::ARSceneManager* scenes = arSceneManager.Get();
  // The record and the flag are read before the drop, which clears the flag.
  const std::shared_ptr<Data::SceneObjectRecord> record = scenes ? scenes->currentlyPickedupObjectRecord : nullptr;
  const bool fresh = scenes && scenes->pickedupObjectIsTemporary;
  // The drop raises events, and a listener could destroy the node; the weak handle shows that
  // before the node is used again.
  Engine::WeakPtr<Engine::Node> weak = carried->Weak();
  {
    // The pause covers the drop alone. Without it the history would get a creation or a drop of an
    // object that is about to vanish.
    RecordingPause quiet(History());
    DropAndDeselect(false);
  }
  // A thrown-away catalogue object leaves no record behind in the scene.
  if (fresh && record)
    if (Location::ContentManager* content = contentManager.Get(); content && content->currentScene)
      content->currentScene->objects.Remove(record.get());
  if (Engine::Node* node = weak.Get()) GetWorld().DestroyImmediate(node);
  if (scenes) scenes->currentlyPickedupObjectRecord = nullptr;
}

void ObjectManipulation::Update() {
  if (!pickedUpObject) return;
  Engine::Node* carried = CarriedNode();
  if (!carried) return;
  // Upright: the shortest turn that takes its up to the world's up (yaw kept).
  const glm::vec3 up = glm::normalize(carried->Up());
  // Rounding can push the dot product slightly past 1, where acos gives no number.
  const float d = glm::clamp(glm::dot(up, glm::vec3(0, 1, 0)), -1.0f, 1.0f);
  // Up to about a quarter of a degree of tilt counts as upright, which avoids normalising a cross
  // product close to zero.
  if (d <= 0.99999f) {
    // Upside down, the cross product vanishes too, so the x axis is used. For an up vector of
    // (1,0,0), d is 0 and the axis is (0,0,1): a turn of 90 degrees about z brings it upright.
    const glm::vec3 axis = d < -0.99999f ? glm::vec3(1, 0, 0) : glm::normalize(glm::cross(up, glm::vec3(0, 1, 0)));
    carried->SetRotation(glm::angleAxis(std::acos(d), axis) * carried->Rotation());
  }
  KeepCarriedBeforePlanes(*carried);
}

// Pulls the carried object closer when a detected plane lies nearer than the carrying distance,
// and puts it back when the way is free. It changes the local z alone, which works because the
// node hangs below the camera.
void ObjectManipulation::KeepCarriedBeforePlanes(Engine::Node& carried) {
  const float now = static_cast<float>(GetWorld().GetClock().Time());
  // Limits the rays to one per interval, as Update calls this on each frame.
  if (now - lastRaycastTime <= kPlaneRaycastSeconds) return;
  lastRaycastTime = now;
  ARCalibration::ARSetupManager* rig = arRig ? arRig() : nullptr;
  Platform::AR::ARRaycastManager* raycasts = rig ? rig->arRaycastManager.Get() : nullptr;
  Engine::Camera* camera = arCamera ? arCamera() : nullptr;
  if (!raycasts || !camera) return;
  std::vector<Platform::AR::ARRaycastHit> hits;
  const glm::vec2 centre(camera->pixelWidth * 0.5f, camera->pixelHeight * 0.5f);
  if (!raycasts->Raycast(centre, hits, Platform::AR::TrackableType::PlaneWithinPolygon)) return;
  // Distances from the camera itself: the screen ray starts on the near plane.
  const glm::vec3 eye = camera->GetNode().Position();
  for (Platform::AR::ARRaycastHit& hit : hits) hit.distance = glm::distance(eye, hit.pose.position);
  // Hits a tenth of a metre apart count as equally near (halves to even).
  std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) {
    return std::nearbyint(a.distance * 10.0f) < std::nearbyint(b.distance * 10.0f);
  });
  if (!selectedObject.Get()) return;
  ARScene::ARSceneManager* scenes = arSceneManager.Get();
  const float carryDistance = scenes ? scenes->defaultPickedUpDistance : 3.0f;
  glm::vec3 local = carried.LocalPosition();
  // With a carrying distance of 3 and a plane at 2, the object goes to 2 less kPlaneGap, but not
  // nearer than kNearestCarryDistance. Once the nearest plane is 3 or more away, the stored z
  // returns.
  if (hits.front().distance < carryDistance) {
    // The distance is stored once per approach; a second ray would otherwise store the shortened
    // one, and the object could not go back.
    if (!didMoveOffOriginalPos) {
      originalDistance = local.z;
      didMoveOffOriginalPos = true;
    }
    local.z = std::max(hits.front().distance - kPlaneGap, kNearestCarryDistance);
    carried.SetLocalPosition(local);
  } else if (didMoveOffOriginalPos) {
    local.z = originalDistance;
    carried.SetLocalPosition(local);
    didMoveOffOriginalPos = false;
  }
}

// Does nothing while there is no rig or it has no raycast manager.
void ObjectManipulation::SetPlaneRaycasting(bool on) {
  ARCalibration::ARSetupManager* rig = arRig ? arRig() : nullptr;
  if (Platform::AR::ARRaycastManager* raycasts = rig ? rig->arRaycastManager.Get() : nullptr) raycasts->SetEnabled(on);
}

// Shows or hides an outline on each detected plane. The outline is a child node made on the first
// showing and kept for later ones.
void ObjectManipulation::ShowDetectedPlanes(bool show) {
  ARCalibration::ARSetupManager* rig = arRig ? arRig() : nullptr;
  Platform::AR::ARPlaneManager* planes = rig ? rig->arPlaneManager.Get() : nullptr;
  if (!planes) return;
  for (Platform::AR::ARPlane* plane : planes->Trackables()) {
    Engine::Node* visual = plane->GetNode().Find(kPlaneVisualName);
    if (!visual) {
      // Hiding makes no outline for a plane that never had one.
      if (!show) continue;
      visual = GetWorld().CreateNode(kPlaneVisualName, &plane->GetNode());
      auto* outline = visual->AddComponent<Engine::LineRenderer>();
      // The points are in the plane's own space, so the outline follows when the plane is moved.
      outline->useWorldSpace = false;
      outline->loop = true;
    }
    if (show)
      if (auto* outline = visual->GetComponent<Engine::LineRenderer>()) {
        // Read again at each showing, because a detected plane's boundary changes over time. The
        // 2D point (x, y) becomes (x, 0, y), flat in the plane.
        std::vector<glm::vec3> points;
        for (const glm::vec2& p : plane->Boundary()) points.emplace_back(p.x, 0.0f, p.y);
        outline->SetPositions(std::move(points));
      }
    visual->SetActive(show);
  }
}

// ---- removing ----------------------------------------------------------------

void ObjectManipulation::RemoveSelectedObject() {
  Engine::Node* selected = selectedObject.Get();
  // Removal by this button is for objects alone; scenes, anchors and targets are left as they are.
  if (!selected || selected->Tag() != kObjectTag) return;
  std::shared_ptr<Data::SceneObjectRecord> record = RecordOf(*selected);
  if (!record) return;
  // The step shares ownership of the record, which keeps it alive after it leaves the scene's
  // list.
  auto step = std::make_shared<ObjectRemoveAction>();
  step->actionValues = record;
  Record(step);
  // The selection ends while the node still exists, so its outline and gestures can be switched
  // off; then listeners get the node before it is destroyed.
  Deselect(true);
  onBeforeRemoveObject.Raise(*selected);
  GetWorld().Destroy(selected);
  // The record leaves the list on the next frame. By then this component or the current scene may
  // be gone, so the callback holds a weak handle and tests both.
  auto self = Weak<ObjectManipulation>();
  (void)GetWorld().GetScheduler().NextFrame(
      [self, record] {
        ObjectManipulation* me = self.Get();
        Location::ContentManager* content = me ? me->contentManager.Get() : nullptr;
        if (!content || !content->currentScene) return;
        content->currentScene->objects.Remove(record.get());
        me->MarkDataChanged();
        if (content->currentScene->objects.empty()) ARScene::DirectionIndicator::HideDirectionIndicator(me->GetWorld());
      },
      Anchor().Flag());
}

void ObjectManipulation::RemoveShownObject(Engine::Node& node) {
  // The steps below raise events or destroy the node themselves, so the reference is not used
  // again without asking this handle.
  Engine::WeakPtr<Engine::Node> weak = node.Weak();
  {
    // The content screen deleted it: no step of the history brings it back.
    RecordingPause quiet(History());
    // Tested before the selection, because a carried node is normally the selected one too and
    // needs the drop first. A fresh object is destroyed by DiscardPickedupObject, hence the
    // return.
    if (&node == CarriedNode()) {
      ARScene::ARSceneManager* scenes = arSceneManager.Get();
      if (scenes && scenes->pickedupObjectIsTemporary) {
        DiscardPickedupObject();
        return;
      }
      DropAndDeselect(false);
    } else if (&node == selectedObject.Get()) {
      Deselect(true);
    }
  }
  Engine::Node* shown = weak.Get();
  if (!shown) return;
  onBeforeRemoveObject.Raise(*shown);
  GetWorld().DestroyImmediate(shown);
}

void ObjectManipulation::OnResetSceneOriginButton() {
  Engine::Node* root = CurrentSceneRoot();
  Engine::Camera* camera = arCamera ? arCamera() : nullptr;
  if (!root || !camera) return;
  const glm::quat rotation = camera->GetNode().Rotation();
  root->SetRotation(rotation);
  // Two units along the view direction: an unturned camera at (1,1,0) puts the root at (1,1,2).
  // The root also takes on the camera's full rotation, tilt included.
  root->SetPosition(camera->GetNode().Position() + rotation * glm::vec3(0, 0, 2));
}

void ObjectManipulation::OnToggleSelectButton() {
  // A node chosen under the old rule must not stay selected once taps mean something else.
  DropAndDeselect(true);
  shouldSelectScene = !shouldSelectScene;
  if (Engine::Text* label = sceneButtonText.Get())
    label->SetText(General::ITermTranslator::Translate(shouldSelectScene ? "AdminUI.SelectingScenes"
                                                                         : "AdminUI.SelectingObjects"));
  UI::MultiButton* scale = scalingModeButton.Get();
  if (!shouldSelectScene) {
    if (Engine::Button* b = scale ? scale->button.Get() : nullptr) b->SetInteractable(true);
    return;
  }
  if (scale) scale->SetInteractable(false, true);
  EnableScale(false);
}

// ---- gestures -------------------------------------------------------------------

template <class G>
G* ObjectManipulation::Gesture(bool enable) {
  // The common part of the Enable methods. It returns a gesture to set up when one is switched on
  // for a selected node, and null otherwise, so a caller's single test covers switching off and
  // having no selection.
  Engine::Node* selected = selectedObject.Get();
  if (!selected) {
    // The hint appears just for switching on with the panel open; switching off with nothing
    // selected is silent.
    if (enable && isObjectManipulationEnabled && isPanelOpen)
      if (General::IPopupWindow* p = popup.Get())
        p->Show(General::ITermTranslator::Translate("Popup.NoObjectSelected"),
                General::ITermTranslator::Translate("Popup.SelectObject"),
                {General::PromptButton(General::ITermTranslator::Translate("Button.Okay"))}, General::Icon::None);
    return nullptr;
  }
  G* gesture = selected->GetComponent<G>();
  if (!enable) {
    if (gesture) gesture->SetEnabled(false);
    return nullptr;
  }
  // One component per kind stays on the node through mode changes, and its flags keep their last
  // values until a caller sets them.
  if (!gesture) gesture = selected->AddComponent<G>();
  // The gesture lives on another node and can outlast this component, so the callback holds a weak
  // handle.
  if constexpr (std::is_same_v<G, DragTranslate>)
    gesture->showPlanes = [self = Weak<ObjectManipulation>()](bool show) {
      if (ObjectManipulation* me = self.Get()) me->ShowDetectedPlanes(show);
    };
  gesture->SetEnabled(true);
  return gesture;
}

// With onlyZ the sideways part is left out. moveY may still be set from another mode without
// effect, since Translate tests moveZ and moveXZ first.
void ObjectManipulation::EnableMoveXZ(bool enable, bool onlyZ) {
  if (auto* drag = Gesture<DragTranslate>(enable)) {
    drag->moveXY = false;
    drag->moveZ = onlyZ;
    drag->moveXZ = !onlyZ;
    drag->moveRelativeToCamera = false;
    if (Engine::Camera* camera = arCamera ? arCamera() : nullptr) drag->manipulationCamera = camera->Weak<Engine::Camera>();
  }
}

void ObjectManipulation::EnableMoveY(bool enable) {
  if (auto* drag = Gesture<DragTranslate>(enable)) {
    drag->moveY = true;
    // Translate tests moveY last, so a flag left on from another mode would win over it.
    drag->moveXY = drag->moveXZ = drag->moveZ = drag->moveRelativeToCamera = false;
  }
}

void ObjectManipulation::EnableMoveCameraXY(bool enable) {
  if (auto* drag = Gesture<DragTranslate>(enable)) {
    drag->moveXY = true;
    drag->moveRelativeToCamera = true;
    if (Engine::Camera* camera = arCamera ? arCamera() : nullptr) drag->manipulationCamera = camera->Weak<Engine::Camera>();
  }
}

void ObjectManipulation::EnableRotateX(bool enable) {
  if (auto* twist = Gesture<TwistRotateAxis>(enable)) {
    twist->axis = glm::vec3(1, 0, 0);
    // twistX matters for turning with one finger: vertical movement then sets the angle, which
    // suits an axis lying across the picture.
    twist->twistX = true;
    twist->axisRelativeToCamera = true;
    if (Engine::Camera* camera = arCamera ? arCamera() : nullptr) twist->manipulationCamera = camera->Weak<Engine::Camera>();
  }
}

void ObjectManipulation::EnableRotateY(bool enable) {
  if (auto* twist = Gesture<TwistRotateAxis>(enable)) {
    // The axis is a world axis here. The camera flag must be cleared, since the same component may
    // come from the X or Z mode.
    twist->axis = glm::vec3(0, -1, 0);
    twist->twistX = false;
    twist->axisRelativeToCamera = false;
  }
}

void ObjectManipulation::EnableRotateZ(bool enable) {
  if (auto* twist = Gesture<TwistRotateAxis>(enable)) {
    twist->axis = glm::vec3(0, 0, 1);
    twist->twistX = false;
    twist->axisRelativeToCamera = true;
    if (Engine::Camera* camera = arCamera ? arCamera() : nullptr) twist->manipulationCamera = camera->Weak<Engine::Camera>();
  }
}

void ObjectManipulation::EnableScale(bool enable) {
  Engine::Node* selected = selectedObject.Get();
  // Asked before Gesture runs, because afterwards a new component cannot be told from an old one.
  // An existing pinch keeps the camera it has.
  const bool fresh = selected && !selected->GetComponent<PinchScale>();
  if (auto* pinch = Gesture<PinchScale>(enable); pinch && fresh)
    if (Engine::Camera* camera = arCamera ? arCamera() : nullptr) pinch->manipulationCamera = camera->Weak<Engine::Camera>();
}

// ---- switching ----------------------------------------------------------------

void ObjectManipulation::EnableManipulation() {
  // A second call would otherwise subscribe to the fingers again.
  if (isObjectManipulationEnabled) return;
  isObjectManipulationEnabled = true;
  auto& fingers = Platform::Gestures::FingerTracker::Of(GetWorld());
  auto self = Weak<ObjectManipulation>();
  fingerToken_ = fingers.OnFingerUp.Subscribe([self](const Platform::Gestures::Finger& finger) {
    ObjectManipulation* me = self.Get();
    if (!me || !me->isObjectManipulationEnabled || finger.canceled) return;
    // Both limits must hold: 0.3 seconds with 10 pixels is a tap, while 0.3 seconds with 40
    // pixels, or 0.8 seconds without movement, goes to the undo handler.
    const bool tap = finger.age <= kTapSeconds && glm::length(finger.SwipeScreenDelta()) <= kTapPixels;
    if (tap)
      me->HandleFingerTap(finger.screenPosition, finger.startedOverGui);
    else
      me->UndoStateHandler(finger.screenPosition, finger.startedOverGui);
  });
  // Placing and carrying lean on detected planes.
  if (switchPlaneDetection) switchPlaneDetection(true);
}

void ObjectManipulation::DisableManipulation() {
  // Must come before the flag is cleared: Drop records and saves just while manipulation is
  // enabled, so the other order would lose the last pose.
  DropAndDeselect(true);
  ShowPanel(false);  // outside edit mode nothing can be manipulated
  isObjectManipulationEnabled = false;
  fingerToken_.Remove();
  // A free-placement station keeps finding planes to place its scene on.
  const Location::ContentManager* content = contentManager.Get();
  const bool freePlacement = content && content->currentStation &&
                             content->currentStation->calibrationMode == Data::CalibrationMode::FreePlacement;
  if (switchPlaneDetection && !freePlacement) switchPlaneDetection(false);
}

// ---- poses and records -----------------------------------------------------------

void ObjectManipulation::SaveLastValues() {
  Engine::Node* selected = selectedObject.Get();
  // With nothing selected the old values stay.
  if (!selected) return;
  lastValues.ReadFrom(*selected,
                      selectedObjectType == SceneObjectType::Scene || selectedObjectType == SceneObjectType::Object);
}

// Gives default values when nothing is selected; callers test the selection first.
ObjectManipulationValues ObjectManipulation::GetAbsValues() const {
  ObjectManipulationValues values;
  if (Engine::Node* selected = selectedObject.Get()) values.ReadFrom(*selected, true);
  return values;
}

void ObjectManipulation::SaveChangesToObjectRecord() {
  Engine::Node* selected = selectedObject.Get();
  if (!selected || !isObjectManipulationEnabled) return;
  SaveChangesToRecordOf(*selected);
}

// Writes a node's pose to the record its tag points to: a scene found by id in the database, an
// object found in the current scene, or the current scene's navigation target. The selection plays
// no part, so it works for other nodes too.
void ObjectManipulation::SaveChangesToRecordOf(Engine::Node& node) {
  // A carried node hangs below the camera: its record is written when it is dropped.
  if (&node == CarriedNode()) return;
  ARScene::ARSceneManager* scenes = arSceneManager.Get();
  Location::ContentManager* content = contentManager.Get();
  if (node.Tag() == kSceneTag && scenes && content && content->databaseManager) {
    if (Data::DatabaseManager* db = content->databaseManager())
      for (const auto& scene : db->scenes())
        if (scene && scene->sceneID == node.Name()) {
          scenes->UpdateSceneFromTransform(node, scene, nullptr);
          break;
        }
  } else if (node.Tag() == kObjectTag) {
    if (auto record = RecordOf(node)) {
      const glm::vec3 p = node.LocalPosition();
      record->SetPosition(p.x, p.y, p.z);
      record->SetOrientation(node.LocalRotation());
      // One number is enough for gestures made here, since PinchScale multiplies all three axes by
      // the same ratio.
      record->scale = node.LocalScale().x;
    }
  } else if (node.Tag() == kTargetTag && content && content->currentScene) {
    const glm::vec3 p = node.LocalPosition();
    content->currentScene->navigationTargetX = p.x;
    content->currentScene->navigationTargetY = p.y;
    content->currentScene->navigationTargetZ = p.z;
  }
  // A guest following the guide keeps the records in step but has nothing to save.
  if (CanEdit()) MarkDataChanged();
}

void ObjectManipulation::PlaceWithoutRecording(const std::shared_ptr<Data::SceneObjectRecord>& record,
                                               std::function<void(Engine::Node*)> placed) {
  ARScene::ARSceneManager* scenes = arSceneManager.Get();
  UndoRedoStack* history = History();
  // Without a scene manager or a history nothing is placed, and `placed` is not called.
  if (!scenes || !history) return;
  history->disableRecordingUndo = true;
  // The number lets the timeout tell whether it still belongs to this placement.
  const int pause = ++placementPauses_;
  auto self = Weak<ObjectManipulation>();
  // A placement that never answers must not leave the history deaf.
  (void)GetWorld().GetScheduler().After(
      kPlacementTimeoutSeconds,
      [self, pause] {
        ObjectManipulation* me = self.Get();
        if (!me || me->placementPauses_ != pause) return;
        if (UndoRedoStack* h = me->History()) h->disableRecordingUndo = false;
      },
      Anchor().Flag());
  scenes->PlaceSceneObject(
      record, false,
      [self, pause, placed = std::move(placed)](Engine::Node* node) {
        ObjectManipulation* me = self.Get();
        if (me && me->placementPauses_ == pause)
          if (UndoRedoStack* h = me->History()) h->disableRecordingUndo = false;
        // Makes the timeout of this placement stale: if its number was 1, the count is now 2, and
        // the timeout leaves the history alone. `placed` runs even when this component is gone.
        if (me) ++me->placementPauses_;
        if (placed) placed(node);
      },
      {});
}

// ---- editing host and editor -------------------------------------------------------

void ObjectManipulation::SetUndoRecording(bool on) {
  if (UndoRedoStack* history = History()) history->disableRecordingUndo = !on;
}

void ObjectManipulation::RecordObjectCreate(const std::shared_ptr<Data::SceneObjectRecord>& record) {
  if (!record) return;
  auto step = std::make_shared<ObjectCreateAction>();
  step->actionValues = record;
  Record(step);
}

void ObjectManipulation::CloseContentScreen() {
  if (DeridiriManager* screen = deridiriManager.Get()) screen->Show(false);
}

void ObjectManipulation::MarkDataChanged() {
  // Marks the change without saving; the writing of the file happens elsewhere, as in Drop.
  if (DeridiriManager* screen = deridiriManager.Get()) screen->dataChanged = true;
}

bool ObjectManipulation::IsEditToolbarShown() const {
  const EditToolbar* toolbar = editToolbar.Get();
  return toolbar && toolbar->IsShown();
}

void ObjectManipulation::AddEditingColliders(Engine::Node& node) {
  // Taps find objects by a ray against colliders, so a node without one could not be hit. A
  // collider the object already has is kept.
  if (!node.GetComponent<Engine::Collider>()) node.AddComponent<Engine::BoxCollider>();
}

Engine::Event<>& ObjectManipulation::OnShowToolbar() {
  EditToolbar* toolbar = editToolbar.Get();
  // A reference must refer to something, so without a toolbar callers get a member event. A
  // subscription made on it does not move to a toolbar that is set later.
  return toolbar ? toolbar->onShowToolbar : noToolbar_;
}

Engine::Event<>& ObjectManipulation::OnHideToolbar() {
  EditToolbar* toolbar = editToolbar.Get();
  return toolbar ? toolbar->onHideToolbar : noToolbarHide_;
}

}  // namespace Mirvel::Editor
