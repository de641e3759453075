/*
 * Carries out the edit steps of the undo history and turns them to and from JSON. A step holds
 * values or a record but no node pointer: on each run it finds its target again through the
 * UndoRedoController, as the carried node or by tag and name. Pose changes go through one helper
 * that moves the node first and then saves its record, while pickup, drop and removal run under a
 * RecordingPause on the history. Reading fills a step from its defaults, checks ranges, and gives
 * no step at all once a value is refused.
 */
#include "editor/UndoActions.h"

#include <cmath>
#include <variant>
#include <vector>

#include "ar/scene/ARSceneManager.h"
#include "data/Access.h"
#include "data/JsonTextWriter.h"
#include "data/Persona.h"
#include "data/SceneObjectRecord.h"
#include "data/SceneRecord.h"
#include "data/UserManager.h"
#include "editor/CameraAdjustmentController.h"
#include "editor/ObjectManipulation.h"
#include "editor/UndoRedoStack.h"
#include "engine/JsonNumber.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "frame/Logger.h"
#include "location/ContentManager.h"

namespace Mirvel::Editor {

namespace {

using Json = nlohmann::ordered_json;
using Data::JsonTextWriter;

// Lookups match tag and name together, so a scene and an object with the same name are told apart.
// In a move the tag also decides whether the node takes the scale.
constexpr const char* kSceneTag = "varevedodoScenePrefab";
constexpr const char* kObjectTag = "varevedodoObjectPrefab";

// Asked for again on every use and may be null. Manipulation and History hand that null on, and
// the steps test for it before they act.
UndoRedoController* Controller() { return UndoRedoController::Instance(); }
ObjectManipulation* Manipulation() {
  UndoRedoController* c = Controller();
  return c ? c->objectManipulation.Get() : nullptr;
}
UndoRedoStack* History() {
  UndoRedoController* c = Controller();
  return c ? &c->undoRedoStack : nullptr;
}
// Called only past the early returns, so a step that found no target is not announced.
void Applied(const std::string& what) {
  if (UndoRedoController* c = Controller()) c->OnStepApplied.Raise(what);
}
// No current persona counts as no rights.
bool CanEdit() {
  auto persona = Data::UserManager::CurrentPersona();
  return persona && persona->Can(Data::Access::EditTools);
}
// ReadValues does not reject an unknown objectType, so the enumeration can hold a number outside 0
// to 3. A payload with objectType 9 still becomes a step, but its Redo and Undo return at this
// test before they look for a node.
bool KnownType(SceneObjectType type) {
  const auto n = static_cast<std::int32_t>(type);
  return n >= 0 && n <= 3;
}

// ---- reading payloads ----------------------------------------------------------

// What a peer may ask for: no coordinate or angle beyond a thousand
// kilometres or degrees of that order, no camera value beyond a million, no
// object scaled to nothing, inside out or past ten thousand times its size.
constexpr double kMaxMagnitude = 1.0e6;
constexpr double kMaxScale = 1.0e4;

// Ties a JSON member name to the variable that receives it; the pointer's type picks the
// conversion in Fill. A new kind of target needs an alternative here and a branch there, since the
// closing else in Fill reads a bool.
struct Field {
  const char* name;
  std::variant<float*, std::int32_t*, Data::NullableText*, std::string*, bool*> target;
};

// Fills the fields from the object's members. Answers the name of the first
// float member that is no finite number within kMaxMagnitude (the rest are
// still read), none when all are.
const char* Fill(const Json& object, const std::vector<Field>& fields) {
  const char* refused = nullptr;
  // A value that is no object, null included, is not a refusal: all targets keep what they held.
  if (!object.is_object()) return refused;
  for (const Field& f : fields) {
    const auto it = object.find(f.name);
    if (it == object.end()) continue;
    const Json& v = *it;
    std::visit(
        [&v, &f, &refused](auto* p) {
          using P = std::remove_pointer_t<decltype(p)>;
          if constexpr (std::is_same_v<P, float>) {
            // A JSON null writes 0 and is not refused, unlike a number out of range. Text,
            // booleans and the like leave the field as it was.
            if (v.is_number()) {
              // Read wide first: a double beyond float's range would turn into infinity.
              const double d = v.get<double>();
              // The limit itself passes: 1000000 is taken, 1000000.5 is refused and the field
              // keeps its earlier value. When several members fail, the name kept is the first in
              // the order of the field list, not of the JSON text.
              if (std::isfinite(d) && std::fabs(d) <= kMaxMagnitude)
                *p = static_cast<float>(d);
              else if (!refused)
                refused = f.name;
            } else if (v.is_null()) {
              *p = 0.0f;
            }
          } else if constexpr (std::is_same_v<P, std::int32_t>) {
            // Read into a local first, so a number that does not fit leaves the field unchanged.
            // That is skipped, not refused; only float members can refuse a step here.
            std::int32_t n = 0;
            if (v.is_null()) *p = 0;
            else if (Engine::FitJsonNumber(v, n) == Engine::NumberFit::Fits) *p = n;
          } else if constexpr (std::is_same_v<P, Data::NullableText>) {
            // NullableText keeps null apart from empty text. The plain string below has no null,
            // so there a JSON null becomes an empty string.
            if (v.is_string()) *p = v.get<std::string>();
            else if (v.is_null()) *p = Data::NullableText::Null();
          } else if constexpr (std::is_same_v<P, std::string>) {
            if (v.is_string()) *p = v.get<std::string>();
            else if (v.is_null()) p->clear();
          } else {
            if (v.is_boolean()) *p = v.get<bool>();
            else if (v.is_null()) *p = false;
          }
        },
        f.target);
  }
  return refused;
}

// Zero and negative scales fail, 10000 passes, and NaN fails too because every comparison with it
// is false.
bool ScaleFits(float scale) { return scale > 0.0f && scale <= kMaxScale; }

// Reads a pose payload over the defaults in v and answers the name of the offending member, or
// null when the payload is acceptable.
const char* ReadValues(const Json& object, ObjectManipulationValues& v) {
  // Fill has no enumeration target, so the type passes through an integer. Starting from the
  // current value keeps the default when objectType is left out.
  std::int32_t type = static_cast<std::int32_t>(v.objectType);
  const char* refused =
      Fill(object, {{"gameObjectName", &v.gameObjectName}, {"objectType", &type}, {"posX", &v.posX}, {"posY", &v.posY},
                    {"posZ", &v.posZ}, {"rotX", &v.rotX}, {"rotY", &v.rotY}, {"rotZ", &v.rotZ}, {"scale", &v.scale}});
  v.objectType = static_cast<SceneObjectType>(type);
  // Only scenes and objects take the scale (anchors and the target keep theirs).
  const bool scaled = v.objectType == SceneObjectType::Scene || v.objectType == SceneObjectType::Object;
  // Catches what Fill lets through. With "scale":null on an object, Fill writes 0 and refuses
  // nothing, then ScaleFits(0) is false and the step is refused for "scale". The same payload on
  // an anchor passes, as its scale is not applied.
  if (!refused && scaled && !ScaleFits(v.scale)) refused = "scale";
  return refused;
}

// Camera values have no check beyond Fill's limit, so zero and negative numbers are accepted.
const char* ReadProperty(const Json& object, Data::CameraAdjustmentProperty& p) {
  return Fill(object, {{"shaderProperty", &p.shaderProperty}, {"componentType", &p.componentType}, {"value1", &p.value1},
                       {"value2", &p.value2}, {"value3", &p.value3}, {"value4", &p.value4},
                       {"numberOfPropertiesInPreset", &p.numberOfPropertiesInPreset}});
}

// Fills the record in place. Unlike a pose, a record has its scale checked in every case,
// including the default left by a payload without one.
const char* ReadRecord(const Json& object, Data::SceneObjectRecord& r) {
  const char* refused = Fill(object, {{"objectID", &r.objectID},
                                      {"titleTerm", &r.titleTerm},
                                      {"sceneRelX", &r.sceneRelX},
                                      {"sceneRelY", &r.sceneRelY},
                                      {"sceneRelZ", &r.sceneRelZ},
                                      {"orientationX", &r.orientationX},
                                      {"orientationY", &r.orientationY},
                                      {"orientationZ", &r.orientationZ},
                                      {"scale", &r.scale},
                                      {"imagePath", &r.imagePath},
                                      {"needsTriggerWarning", &r.needsTriggerWarning},
                                      {"showBackside", &r.showBackside},
                                      {"cutoutTransparency", &r.cutoutTransparency},
                                      {"allowFullscreenPlayback", &r.allowFullscreenPlayback},
                                      {"isLooping", &r.isLooping},
                                      {"autoPlay", &r.autoPlay},
                                      {"isAlphaPackedVideo", &r.isAlphaPackedVideo},
                                      {"videoPath", &r.videoPath},
                                      {"audioPath", &r.audioPath},
                                      {"prefabPath", &r.prefabPath},
                                      {"arTitle", &r.arTitle},
                                      {"gltfPath", &r.gltfPath}});
  if (!refused && !ScaleFits(r.scale)) refused = "scale";
  return refused;
}

// A step with a value no device could have sent is dropped whole: applying
// the rest would still put the object somewhere nobody put it.
std::shared_ptr<Multiuser::UndoAction> Refused(const char* kind, const char* member) {
  // The caller returns this null as its own result, so the half-filled step is released and only
  // the log line remains.
  Engine::Log::Error(std::string("Undo Action ") + kind + " refused: " + member + " is out of range");
  return nullptr;
}

// Null and empty text are written differently, and Fill reads them back as the two different
// values.
void Text(JsonTextWriter& w, const char* name, const Data::NullableText& text) {
  w.Name(name);
  if (text.IsNull())
    w.Null();
  else
    w.String(text);
}
void Number(JsonTextWriter& w, const char* name, float v) {
  w.Name(name);
  w.Float(v);
}
void Whole(JsonTextWriter& w, const char* name, std::int64_t v) {
  w.Name(name);
  w.Int(v);
}
void Flag(JsonTextWriter& w, const char* name, bool v) {
  w.Name(name);
  w.Bool(v);
}

// Moves and turns `node` to the pose (the scale only with `withScale`) and
// writes it into the node's record, so that what is saved and uploaded is
// what stands in AR, whatever is selected.
void Pose(Engine::Node& node, const ObjectManipulationValues& pose, bool withScale, const char* what) {
  // The node has to stand at the pose before its record is saved, because SaveChangesToRecordOf is
  // given only the node. Saving first would store the place it is leaving.
  pose.ApplyTo(node, withScale);
  if (ObjectManipulation* m = Manipulation()) m->SaveChangesToRecordOf(node);
  Applied(std::string(what) + " " + node.Name() + " at " + pose.ToString());
}

}  // namespace

// The names here must equal those in ReadProperty. A name that differs is skipped as unknown on
// reading, and the field silently keeps its default.
void WriteCameraProperty(JsonTextWriter& w, const Data::CameraAdjustmentProperty& p) {
  w.BeginObject();
  Text(w, "shaderProperty", p.shaderProperty);
  Whole(w, "componentType", p.componentType);
  Number(w, "value1", p.value1);
  Number(w, "value2", p.value2);
  Number(w, "value3", p.value3);
  Number(w, "value4", p.value4);
  Whole(w, "numberOfPropertiesInPreset", p.numberOfPropertiesInPreset);
  w.EndObject();
}

void WriteManipulationValues(JsonTextWriter& w, const ObjectManipulationValues& v) {
  w.BeginObject();
  // A plain string, so an empty name goes out as empty text and not as null.
  w.Name("gameObjectName");
  w.String(v.gameObjectName);
  Whole(w, "objectType", static_cast<std::int32_t>(v.objectType));
  Number(w, "posX", v.posX);
  Number(w, "posY", v.posY);
  Number(w, "posZ", v.posZ);
  Number(w, "rotX", v.rotX);
  Number(w, "rotY", v.rotY);
  Number(w, "rotZ", v.rotZ);
  Number(w, "scale", v.scale);
  w.EndObject();
}

// Counterpart of ReadRecord: a new record field has to be added to both, under the same name, or
// it is lost when the step travels as JSON.
void WriteSceneObjectRecord(JsonTextWriter& w, const Data::SceneObjectRecord& r) {
  w.BeginObject();
  Text(w, "objectID", r.objectID);
  Text(w, "titleTerm", r.titleTerm);
  Number(w, "sceneRelX", r.sceneRelX);
  Number(w, "sceneRelY", r.sceneRelY);
  Number(w, "sceneRelZ", r.sceneRelZ);
  Number(w, "orientationX", r.orientationX);
  Number(w, "orientationY", r.orientationY);
  Number(w, "orientationZ", r.orientationZ);
  Number(w, "scale", r.scale);
  Text(w, "imagePath", r.imagePath);
  Flag(w, "needsTriggerWarning", r.needsTriggerWarning);
  Flag(w, "showBackside", r.showBackside);
  Flag(w, "cutoutTransparency", r.cutoutTransparency);
  Flag(w, "allowFullscreenPlayback", r.allowFullscreenPlayback);
  Flag(w, "isLooping", r.isLooping);
  Flag(w, "autoPlay", r.autoPlay);
  Flag(w, "isAlphaPackedVideo", r.isAlphaPackedVideo);
  Text(w, "videoPath", r.videoPath);
  Text(w, "audioPath", r.audioPath);
  Text(w, "prefabPath", r.prefabPath);
  Text(w, "arTitle", r.arTitle);
  Text(w, "gltfPath", r.gltfPath);
  w.EndObject();
}

// ---- the base ------------------------------------------------------------------------

std::string EditAction::KindName() const {
  // The default branch covers UndoAction and ObjectSelectAction, the two kinds without a class
  // here. These names also appear in the log line when a create or remove payload is refused.
  switch (Kind()) {
    case Editor::ActionType::CameraAdjustment: return "CameraAdjustmentUndoAction";
    case Editor::ActionType::ObjectCreateAction: return "ObjectCreateAction";
    case Editor::ActionType::ObjectRemoveAction: return "ObjectRemoveAction";
    case Editor::ActionType::ObjectTranslateAction: return "ObjectTranslateAction";
    case Editor::ActionType::ObjectPickupAction: return "ObjectPickupAction";
    case Editor::ActionType::ObjectDropAction: return "ObjectDropAction";
    default: return "UndoAction";
  }
}

// Fixes the frame and its order for every kind; subclasses supply only the two payloads.
// previousValues is written even by kinds that have none, as null.
void EditAction::WriteJson(JsonTextWriter& writer) const {
  writer.BeginObject();
  writer.Name("actionType");
  writer.Int(ActionType());
  writer.Name("actionValues");
  WriteActionValues(writer);
  writer.Name("previousValues");
  WritePreviousValues(writer);
  writer.EndObject();
}

void EditAction::WritePreviousValues(JsonTextWriter& writer) const { writer.Null(); }

// ---- camera ----------------------------------------------------------------------------

int CameraAdjustmentUndoAction::GroupedSteps() const { return std::max(0, actionValues.numberOfPropertiesInPreset); }

// Redo and Undo mirror each other, one sending actionValues to the camera and the other
// previousValues. Without a controller or a camera, neither changes nor announces anything.
void CameraAdjustmentUndoAction::Redo() {
  UndoRedoController* c = Controller();
  if (CameraAdjustmentController* camera = c ? c->cameraAdjustmentController.Get() : nullptr) {
    camera->SetProperty(actionValues, true);
    Applied("camera " + std::string(actionValues.shaderProperty) + " " + JsonTextWriter::FormatFloat(actionValues.value1));
  }
}

void CameraAdjustmentUndoAction::Undo() {
  UndoRedoController* c = Controller();
  if (CameraAdjustmentController* camera = c ? c->cameraAdjustmentController.Get() : nullptr) {
    // Which property is set comes from previousValues itself, so both payloads must name the same
    // shaderProperty for Undo to reverse Redo.
    camera->SetProperty(previousValues, true);
    Applied("camera " + std::string(previousValues.shaderProperty) + " " +
            JsonTextWriter::FormatFloat(previousValues.value1));
  }
}

void CameraAdjustmentUndoAction::WriteActionValues(JsonTextWriter& w) const { WriteCameraProperty(w, actionValues); }
void CameraAdjustmentUndoAction::WritePreviousValues(JsonTextWriter& w) const { WriteCameraProperty(w, previousValues); }

// ---- create and remove -------------------------------------------------------------------

ObjectRemoveCreateActionBase::ObjectRemoveCreateActionBase() : actionValues(std::make_shared<Data::SceneObjectRecord>()) {}

// The constructor makes a record, but the pointer is public and may have been reset; null is then
// written in its place.
void ObjectRemoveCreateActionBase::WriteActionValues(JsonTextWriter& w) const {
  if (actionValues)
    WriteSceneObjectRecord(w, *actionValues);
  else
    w.Null();
}

// Serves the Redo of a create and the Undo of a remove. It hands over the step's own record, not a
// copy, so the pose that RemoveAction stored there is the one placed again.
void ObjectRemoveCreateActionBase::CreateAction() {
  ObjectManipulation* m = Manipulation();
  Location::ContentManager* content = m ? m->contentManager.Get() : nullptr;
  // Needs both a scene root to hang the node under and a current scene to list the record; lacking
  // either, the step does nothing.
  if (!m || !actionValues || !m->CurrentSceneRoot() || !content || !content->currentScene) return;
  auto record = actionValues;
  // The callback holds its own share of the record and only a weak handle to the manipulation, so
  // it does not depend on this step or the manipulation still existing when it runs.
  auto weak = m->Weak<ObjectManipulation>();
  m->PlaceWithoutRecording(record, [weak, record](Engine::Node* node) {
    ObjectManipulation* me = weak.Get();
    Location::ContentManager* c = me ? me->contentManager.Get() : nullptr;
    if (c && c->currentScene) {
      bool known = false;
      // Compares the records by identity, not by objectID: this very record is not listed twice,
      // while another record with an equal id does not count as known.
      for (const auto& r : c->currentScene->objects) known = known || r.get() == record.get();
      if (!known) c->currentScene->objects.Add(record);
    }
    // The record joins the scene even when no node was made; selecting and announcing need the
    // node.
    if (me && node) {
      me->Select(node);
      Applied("object " + std::string(record->objectID) + " created");
    }
  });
}

// Finds the object's node by id, stores its present pose in the record, then removes node and
// record from the scene. The order matters, since the pose can only be read while the node exists.
void ObjectRemoveCreateActionBase::RemoveAction() {
  ObjectManipulation* m = Manipulation();
  if (!m || !actionValues) return;
  const std::string id = actionValues->objectID;
  Engine::Node* node = nullptr;
  // Nodes already on their way out are passed over, so a leftover of an earlier removal is not
  // taken for the object. With several matches the last child counts.
  if (Engine::Node* root = m->CurrentSceneRoot())
    for (Engine::Node* child : root->Children())
      if (child->Tag() == kObjectTag && child->Name() == id && !child->IsDestroying()) node = child;
  if (!node)
    if (Engine::Node* carried = m->CarriedNode(); carried && carried->Name() == id && carried->Tag() == kObjectTag)
      node = carried;  // a carried object hangs below the camera
  if (!node) {
    General::Logger::LogToUI(General::Logger::LogType::Logic,
                             "Error while trying undo/redo: Can't remove object " + id + ", was not found");
    return;
  }
  // The old selection is cleared and the type set before Select. Whether the selection took is
  // tested further down, and both outcomes end in a removal.
  m->Deselect(true);
  m->selectedObjectType = SceneObjectType::Object;
  m->Select(node);
  // So that a later create puts it back where it was.
  const glm::vec3 p = node->LocalPosition();
  actionValues->SetPosition(p.x, p.y, p.z);
  actionValues->SetOrientation(node->LocalRotation());
  // The record has a single scale, so x stands for all three axes: a node at 1.5, 1.5, 1.5 stores
  // 1.5.
  actionValues->scale = node->LocalScale().x;
  {
    // The pause lasts for this block only and is over before the step is announced.
    RecordingPause quiet(History());
    if (m->selectedObject.Get() == node) {
      m->RemoveSelectedObject();
    } else {
      // Without edit rights nothing is selected: the node goes all the same.
      m->onBeforeRemoveObject.Raise(*node);
      node->GetWorld().Destroy(node);
      // The scene lets go of the record, but actionValues still shares it, so a later CreateAction
      // has something to place.
      if (Location::ContentManager* c = m->contentManager.Get(); c && c->currentScene)
        c->currentScene->objects.Remove(actionValues.get());
    }
  }
  Applied("object " + id + " removed");
}

// ---- poses --------------------------------------------------------------------------------

void ObjectTranslateAction::WriteActionValues(JsonTextWriter& w) const { WriteManipulationValues(w, actionValues); }
void ObjectTranslateAction::WritePreviousValues(JsonTextWriter& w) const { WriteManipulationValues(w, previousValues); }

// Redo and Undo differ only in the pose passed in. Type and name are taken from actionValues both
// times, so those in previousValues are not consulted.
void ObjectTranslateAction::Apply(const ObjectManipulationValues& pose) {
  ObjectManipulation* m = Manipulation();
  if (!m || !KnownType(actionValues.objectType)) return;
  const std::string tag = TagOf(actionValues.objectType);
  // The carried node comes first; the lookup by tag and name runs only when nothing is carried.
  Engine::Node* node = m->CarriedNode();
  if (!node) node = m->FindNamedNode(tag, actionValues.gameObjectName);
  if (!node) return;
  const std::string nodeTag = node->Tag();
  // The scale follows the tag of the node actually found, not the payload's objectType. Scenes and
  // objects take it; other nodes keep theirs.
  Pose(*node, pose, nodeTag == kObjectTag || nodeTag == kSceneTag, "object");
  // Runs after Pose so that it sees the node already moved.
  m->SaveLastValues();
}

void ObjectPickupAction::WriteActionValues(JsonTextWriter& w) const { WriteManipulationValues(w, actionValues); }

void ObjectPickupAction::Redo() {
  ObjectManipulation* m = Manipulation();
  if (!m || !CanEdit() || !KnownType(actionValues.objectType)) return;
  const char* tag = actionValues.objectType == SceneObjectType::Object ? kObjectTag : kSceneTag;
  Engine::Node* node = m->FindNamedNode(tag, actionValues.gameObjectName);
  if (!node) return;
  // OnPickupButton takes no node, so the selection has to be in place before it is called.
  m->Select(node);
  RecordingPause quiet(History());
  m->OnPickupButton();
  Applied("object " + node->Name() + " picked up");
}

void ObjectPickupAction::Undo() {
  ObjectManipulation* m = Manipulation();
  // Only a pickup still in progress can be undone this way; with nothing in hand the step does
  // nothing.
  if (!m || !m->pickedUpObject || !KnownType(actionValues.objectType)) return;
  // The drop may change what CarriedNode answers, so the node is remembered beforehand. The weak
  // handle gives null if the node does not outlive the drop, where a raw pointer could not be
  // tested.
  Engine::WeakPtr<Engine::Node> carried = m->CarriedNode() ? m->CarriedNode()->Weak() : Engine::WeakPtr<Engine::Node>();
  if (!carried.Get()) return;
  {
    RecordingPause quiet(History());
    m->DropAndDeselect(true);
  }
  // Posed only after the drop, because a carried node hangs below the camera and the pose is meant
  // for its place in the scene.
  if (Engine::Node* node = carried.Get()) Pose(*node, actionValues, true, "object");
}

void ObjectDropAction::WriteActionValues(JsonTextWriter& w) const { WriteManipulationValues(w, actionValues); }

void ObjectDropAction::Redo() {
  ObjectManipulation* m = Manipulation();
  if (!m || !KnownType(actionValues.objectType)) return;
  Engine::Node* carried = m->CarriedNode();
  // With nothing in hand the drop is played as a plain move to the drop pose. The move is a local
  // that goes into no history, and its Redo uses only actionValues.
  if (!carried) {
    ObjectTranslateAction move;
    move.actionValues = actionValues;
    move.previousValues = m->GetLastValues();
    move.Redo();
    return;
  }
  Engine::WeakPtr<Engine::Node> weak = carried->Weak();
  {
    // The block ends the pause before the pose is applied and announced.
    RecordingPause quiet(History());
    m->DropAndDeselect(true);
  }
  if (Engine::Node* node = weak.Get()) Pose(*node, actionValues, true, "object");
}

// Takes the dropped node in hand again, as the Redo of a pickup does. No pose is set, since a drop
// carries only the place where it ended and no earlier one.
void ObjectDropAction::Undo() {
  ObjectManipulation* m = Manipulation();
  if (!m || !KnownType(actionValues.objectType)) return;
  const char* tag = actionValues.objectType == SceneObjectType::Object ? kObjectTag : kSceneTag;
  Engine::Node* node = m->FindNamedNode(tag, actionValues.gameObjectName);
  if (!node) return;
  m->Select(node);
  RecordingPause quiet(History());
  m->OnPickupButton();
}

// ---- reading ------------------------------------------------------------------------------

std::shared_ptr<Multiuser::UndoAction> ReadUndoActionJson(const Json& object) {
  // Anything but an object gives null without a log line; the errors below are for objects whose
  // type cannot be used.
  if (!object.is_object()) return nullptr;
  const auto typeIt = object.find("actionType");
  std::int32_t number = 0;
  // The test against end must come first, as the iterator may not be dereferenced there.
  if (typeIt == object.end() || Engine::FitJsonNumber(*typeIt, number) != Engine::NumberFit::Fits) {
    Engine::Log::Error("Unknown Undo Action type: UndoAction");
    return nullptr;
  }
  const auto values = object.find("actionValues");
  const auto previous = object.find("previousValues");
  const bool hasValues = values != object.end();
  const bool hasPrevious = previous != object.end();
  // A default-built Json is null, not an empty object, so Fill passes over it and the defaults
  // remain.
  static const Json kNone;
  const char* refused = nullptr;
  // ActionType has a fixed underlying type, so any 32-bit number may be cast to it. One without a
  // case, such as 8, falls through to the log line at the end.
  switch (static_cast<ActionType>(number)) {
    case Editor::ActionType::CameraAdjustment: {
      auto a = std::make_shared<CameraAdjustmentUndoAction>();
      if (hasValues) refused = ReadProperty(*values, a->actionValues);
      // Read only when the first payload passed, so the log names the first failure. A bad
      // previous value drops the whole step, although Redo alone would not need it.
      if (hasPrevious && !refused) refused = ReadProperty(*previous, a->previousValues);
      if (refused) return Refused("CameraAdjustmentUndoAction", refused);
      return a;
    }
    case Editor::ActionType::ObjectCreateAction:
    case Editor::ActionType::ObjectRemoveAction: {
      std::shared_ptr<ObjectRemoveCreateActionBase> a;
      if (number == static_cast<std::int32_t>(ActionType::ObjectCreateAction))
        a = std::make_shared<ObjectCreateAction>();
      else
        a = std::make_shared<ObjectRemoveAction>();
      // The constructor has already made the record, so the dereference holds for both kinds.
      if (hasValues) refused = ReadRecord(*values, *a->actionValues);
      if (refused) return Refused(a->KindName().c_str(), refused);
      return a;
    }
    case Editor::ActionType::ObjectTranslateAction: {
      auto a = std::make_shared<ObjectTranslateAction>();
      // Missing values are read too: the scale they leave must still fit.
      refused = ReadValues(hasValues ? *values : kNone, a->actionValues);
      // Each pose is checked under its own objectType, so a scale may be refused in one payload
      // and ignored in the other.
      if (!refused) refused = ReadValues(hasPrevious ? *previous : kNone, a->previousValues);
      if (refused) return Refused("ObjectTranslateAction", refused);
      return a;
    }
    case Editor::ActionType::ObjectPickupAction: {
      auto a = std::make_shared<ObjectPickupAction>();
      // Pickup and drop do not look at previousValues, whatever the object holds there.
      refused = ReadValues(hasValues ? *values : kNone, a->actionValues);
      if (refused) return Refused("ObjectPickupAction", refused);
      return a;
    }
    case Editor::ActionType::ObjectDropAction: {
      auto a = std::make_shared<ObjectDropAction>();
      refused = ReadValues(hasValues ? *values : kNone, a->actionValues);
      if (refused) return Refused("ObjectDropAction", refused);
      return a;
    }
    case Editor::ActionType::UndoAction: Engine::Log::Error("Unknown Undo Action type: UndoAction"); return nullptr;
    case Editor::ActionType::ObjectSelectAction: Engine::Log::Error("Unknown Undo Action type: ObjectSelectAction"); return nullptr;
  }
  // Every case above returns, so only numbers outside the enumeration arrive here.
  Engine::Log::Error("Unknown Undo Action type: " + std::to_string(number));
  return nullptr;
}

void InstallUndoActionReader(Engine::World& world) {
  // The reader captures nothing, so it keeps no reference to the world it is installed in.
  Multiuser::UndoActionConverter::SetReader(world, [](const Json& object) { return ReadUndoActionJson(object); });
}

}  // namespace Mirvel::Editor
