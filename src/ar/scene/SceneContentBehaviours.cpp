/*
 * Implements the behaviours that scene templates carry, each working on its own and asking
 * SceneAccess for camera, edit mode and AR state. RotateSceneToUser levels its arrow in Update and
 * turns the scene root in LateUpdate, both only while Turning holds. The material updater and the
 * bounds trigger poll in routines started on enable; these hold only a weak handle to their
 * component and resolve it again after each wait, because it may be destroyed meanwhile.
 * SceneObjectRelationship acts only when called.
 */
#include "ar/scene/SceneContentBehaviours.h"

#include <cmath>

#include <glm/gtx/quaternion.hpp>

#include "ar/scene/ARSceneManager.h"
#include "ar/scene/SceneAccess.h"
#include "data/Access.h"
#include "data/Persona.h"
#include "data/UserManager.h"
#include "engine/Camera.h"
#include "engine/CloneMap.h"
#include "engine/Collider.h"
#include "engine/Material.h"
#include "engine/MathUtil.h"
#include "engine/MeshRenderer.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "frame/ITermTranslator.h"
#include "ui/IPopupWindow.h"
#include "ui/PromptButton.h"

namespace Mirvel::ARScene {

namespace {

ARSceneManager* Scenes() { return ARSceneManager::isInstantiated() ? ARSceneManager::Instance() : nullptr; }

float HeadingOf(const glm::quat& rotation) { return Engine::Math::QuatToEuler(rotation).y; }

// Heading 0 points along +z and heading 90 along +x.
glm::vec3 ForwardOfHeading(float degrees) {
  return glm::angleAxis(glm::radians(degrees), glm::vec3(0, 1, 0)) * glm::vec3(0, 0, 1);
}

// Title and message are terms and get translated here, while the button text is shown as passed,
// so callers translate it themselves. Without a scene manager or popup window nothing is shown.
void Popup(const char* title, const char* message, const std::string& button) {
  ARSceneManager* scenes = Scenes();
  General::IPopupWindow* popup = scenes ? scenes->popup.Get() : nullptr;
  if (!popup) return;
  popup->Show(General::ITermTranslator::Translate(title), General::ITermTranslator::Translate(message),
              {General::PromptButton(button)}, General::Icon::None);
}

}  // namespace

// ---- RotateSceneToUser ----

void RotateSceneToUser::DownloadContent(OnComplete onComplete, OnProgress onProgress) {
  // The arrow has nothing to load, so both callbacks run inside the call, progress before
  // completion.
  if (onProgress) onProgress(1.0f);
  if (onComplete) onComplete(Results::Success);
}

void RotateSceneToUser::ShowForEditing(bool shown) {
  // The renderers are gathered once, at the first call; renderers added below the node later are
  // not switched.
  if (!renderersTaken_) {
    for (Engine::MeshRenderer* r : GetNode().GetComponentsInChildren<Engine::MeshRenderer>(true))
      _meshRenderers.push_back(r->Weak<Engine::MeshRenderer>());
    renderersTaken_ = true;
  }
  for (const auto& weak : _meshRenderers)
    if (Engine::MeshRenderer* r = weak.Get()) r->SetEnabled(shown);
}

void RotateSceneToUser::Start() {
  // Remembering the mode here lets Update react only to later changes of it.
  lastEditMode_ = SceneAccess::IsEditMode();
  ShowForEditing(lastEditMode_);
}

void RotateSceneToUser::OnEnable() {
  GetNode().SetTag("Untagged");
  // Without an AR camera the root is not taken here, and LateUpdate does nothing while the handle
  // is empty.
  if (SceneAccess::ARCamera())
    if (Engine::Node* root = SceneAccess::CurrentSceneRoot()) _currentSceneTransform = root->Weak();
}

void RotateSceneToUser::OnDisable() {
  // Undoes the turns that LateUpdate has added up on the root before the handle is dropped.
  if (Engine::Node* root = _currentSceneTransform.Get()) root->SetRotation(glm::quat(1, 0, 0, 0));
  _currentSceneTransform = {};
}

void RotateSceneToUser::OnSceneActivated() {
  if (!SceneAccess::IsEditMode()) ShowForEditing(false);
}

// Both update steps depend on this, so the scene stops following the camera as soon as the station
// counts as calibrated.
bool RotateSceneToUser::Turning() const {
  return SceneAccess::CurrentStationUsesFreePlacement() && !SceneAccess::IsCalibrated();
}

void RotateSceneToUser::Update() {
  // Edit mode shows the arrow and lets the editor select it; its end hides it again.
  if (const bool edit = SceneAccess::IsEditMode(); edit != lastEditMode_) {
    lastEditMode_ = edit;
    ShowForEditing(edit);
    GetNode().SetTag(edit ? SceneNames::kObjectPrefabTag : "Untagged");
  }
  if (!Turning()) return;
  // Level: the heading stays, pitch and roll go.
  const float heading = Engine::Math::WrapDegrees(HeadingOf(GetNode().Rotation()));
  GetNode().SetRotation(glm::angleAxis(glm::radians(heading), glm::vec3(0, 1, 0)));
}

// With arrow 0 and camera 90 both directions are +x and the result is identity. With arrow 0 and
// camera 0 the turn leads from +x to +z, a quarter turn that brings the arrow to -90, and -90 + 90
// matches the camera.
glm::quat RotateSceneToUser::TurnFor(float arrowHeading, float cameraHeading) {
  const glm::vec3 from = ForwardOfHeading(arrowHeading + 90.0f);
  const glm::vec3 to = ForwardOfHeading(cameraHeading);
  // Rounding can push the dot product slightly past 1, where acos would return NaN and the
  // identity test below would fail.
  const float cosine = glm::clamp(glm::dot(from, to), -1.0f, 1.0f);
  if (glm::degrees(std::acos(cosine)) <= 0.1f) return glm::quat(1, 0, 0, 0);
  return glm::rotation(from, to);
}

void RotateSceneToUser::LateUpdate() {
  Engine::Camera* camera = SceneAccess::ARCamera();
  Engine::Node* root = _currentSceneTransform.Get();
  if (!camera || !root || SceneAccess::IsEditMode() || !Turning()) return;
  // The arrow's heading is read afresh each time: the arrow turns with the root, so the remaining
  // turn shrinks to identity once it is aligned.
  const glm::quat turn = TurnFor(HeadingOf(GetNode().Rotation()), HeadingOf(camera->GetNode().Rotation()));
  root->SetRotation(root->Rotation() * turn);
}

void RotateSceneToUser::OnAddedToScene() {
  Engine::Node* root = SceneAccess::CurrentSceneRoot();
  _currentSceneTransform = root ? root->Weak() : Engine::WeakPtr<Engine::Node>();
  bool another = false;
  if (root)
    for (RotateSceneToUser* arrow : root->GetComponentsInChildren<RotateSceneToUser>(true))
      if (arrow != this) another = true;
  // The search above also finds this arrow, hence the comparison with this. The persona is asked
  // only when a second arrow exists; without the right to edit, the new arrow stays and the
  // ordinary popup follows.
  if (another && Data::UserManager::CurrentPersona()->Can(Data::Access::EditTools)) {
    Popup(kWarningTitle, kWarningMessage, "OK");
    // One arrow per scene: the new, held one goes.
    GetWorld().Destroy(&GetNode());
    return;
  }
  Popup(kTitle, kMessage, General::ITermTranslator::Translate("Button.OK"));
}

// ---- ContentMaterialPropertiesUpdater ----

void ContentMaterialPropertiesUpdater::OnEnable() {
  if (!renderer.empty()) {
    // The list holds raw pointers, so it is rebuilt from the live renderers at each enable.
    _materials.clear();
    for (const auto& weak : renderer)
      if (Engine::Renderer* r = weak.Get())
        for (Engine::Material* m : r->OwnMaterials()) _materials.push_back(m);
  }
  // A set flag means Check is still running; a second routine would feed the same properties
  // twice.
  if (_isRunning) return;
  bool fed = false;
  for (const MaterialProperty& p : materialProperties)
    fed = fed || p.type == PropertyType::Position || p.type == PropertyType::Rotation;
  // Only Position and Rotation follow the source node, so a list without either needs no routine.
  if (fed) routine_ = StartRoutine(Check(updateInterval));
}

void ContentMaterialPropertiesUpdater::OnDisable() {
  StopRoutine(routine_);
  // A stopped routine does not reach its own last line, so the flag is cleared here; otherwise the
  // next enable would start nothing.
  _isRunning = false;
}

void ContentMaterialPropertiesUpdater::Feed(PropertyType type, const glm::vec3& value) {
  for (MaterialProperty& p : materialProperties) {
    if (p.type != type) continue;
    p.vector = glm::vec4(value, 0.0f);
    for (Engine::Material* m : _materials)
      if (m && m->HasProperty(p.propertyName)) m->SetVector(p.propertyName, p.vector);
    return;  // only the first of its kind is fed
  }
}

// The interval is fixed when the routine starts, so a changed updateInterval counts from the next
// start on.
Engine::Routine ContentMaterialPropertiesUpdater::Check(double interval) {
  _isRunning = true;
  auto self = Weak<ContentMaterialPropertiesUpdater>();
  while (true) {
    ContentMaterialPropertiesUpdater* me = self.Get();
    Engine::Node* source = me ? me->sourceObject.Get() : nullptr;
    if (!me || !me->_isRunning || !source) break;
    const glm::vec3 position = source->Position();
    // The squared distance is compared, so 1e-10 stands for a move of 0.00001 units; smaller
    // changes are not written to the materials.
    if (glm::dot(position - me->_lastPosition, position - me->_lastPosition) >= 1e-10f) {
      me->_lastPosition = position;
      me->Feed(PropertyType::Position, position);
    }
    const glm::vec3 forward = source->Forward();
    if (glm::dot(forward - me->_lastForwardVector, forward - me->_lastForwardVector) >= 1e-10f) {
      me->_lastForwardVector = forward;
      me->Feed(PropertyType::Rotation, forward);
    }
    co_await Engine::Wait::Seconds(interval);
  }
  co_await Engine::Wait::NextFrame();
  // When the loop ends by itself, for example because the source node is gone, this lets a later
  // enable start again.
  if (ContentMaterialPropertiesUpdater* me = self.Get()) me->_isRunning = false;
}

// ---- ContentTriggerOnBounds ----

void ContentTriggerOnBounds::OnCloned(const Engine::CloneMap& map) { _collider = map.Map(_collider); }

void ContentTriggerOnBounds::OnEnable() {
  if (_collider) routine_ = GetWorld().GetScheduler().StartRoutine(Check(), Anchor().Flag());
}

void ContentTriggerOnBounds::OnDisable() {
  if (triggerExitOnDisable) onTriggerExit.Raise();
  GetWorld().GetScheduler().Abort(routine_);
}

Engine::Routine ContentTriggerOnBounds::Check() {
  auto self = Weak<ContentTriggerOnBounds>();
  // The routine ends for good when one of these fails, for example when AR goes off; the next
  // OnEnable starts a new one.
  auto going = [self] {
    ContentTriggerOnBounds* me = self.Get();
    return me && SceneAccess::IsAREnabled() && me->GetNode().ActiveInHierarchy() && me->_collider.Get();
  };
  while (going()) {
    co_await Engine::Wait::Seconds(kTestSeconds);
    ContentTriggerOnBounds* me = self.Get();
    if (!me || !me->_collider) co_return;
    Engine::Camera* camera = SceneAccess::ARCamera();
    // Without a camera the test is skipped and _isInside keeps its value, so a short loss of the
    // camera raises no exit.
    if (!camera) continue;
    const bool inside = me->_collider.Get()->WorldBounds().Contains(camera->GetNode().Position());
    if (inside && !me->_isInside) {
      // The flag changes before the event, so handlers calling IsInside() get the new state.
      // Events mark changes between two tests: a camera that enters and leaves within the same
      // half second raises neither.
      me->_isInside = true;
      me->onTriggerEnter.Raise();
    } else if (!inside && me->_isInside) {
      me->_isInside = false;
      me->onTriggerExit.Raise();
    }
  }
}

// ---- SceneObjectRelationship ----

void SceneObjectRelationship::SetLinkedObjectsActive(bool active) {
  if (SceneAccess::IsEditMode()) return;
  // The components are collected once for all ids. Several nodes sharing an identifier are
  // switched together, ids without a match are ignored, and the links of the switched nodes are
  // not followed further.
  const std::vector<SceneObjectRelationship*> all = GetWorld().FindComponents<SceneObjectRelationship>(true);
  for (const std::string& id : linkedSceneObjects)
    for (SceneObjectRelationship* other : all)
      if (!other->identifier.empty() && other->identifier == id) other->GetNode().SetActive(active);
}

}  // namespace Mirvel::ARScene
