// The edit steps of the undo history, each a Multiuser::UndoAction so that
// guided-tour commands carry it (syncDoCommand runs Redo, syncUndoCommand
// Undo), and their JSON object:
//   {"actionType":5,"actionValues":{...},"previousValues":{...}}
// `actionType` is the kind's number (ActionType); `previousValues` is an
// object for the camera and translate kinds and null for the others. The
// payload members are the public fields in declaration order; floats carry a
// decimal point ("1.0"), enumerations are numbers.
//
// Reading (ReadUndoActionJson, installed per world by InstallUndoActionReader):
// a missing or non-integer `actionType`, 0, 2 or an unknown number give no
// action and the console error "Unknown Undo Action type: {0}". Members
// are matched by exact name; unknown members, and values of another kind
// (objects, arrays), are skipped; a member left out keeps its default.
//
// The steps find what they act on through the world's UndoRedoController
// (object manipulation, the scenes, the camera adjustment); a step whose
// node or collaborator is missing does nothing.
// Thread rules: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "data/CameraAdjustment.h"
#include "editor/ObjectManipulationValues.h"
#include "multiuser/UndoAction.h"

namespace Mirvel::Data {
class SceneObjectRecord;
}
namespace Mirvel::Engine {
class World;
}

namespace Mirvel::Editor {

enum class ActionType : std::int32_t {
  UndoAction = 0,
  CameraAdjustment = 1,
  ObjectSelectAction = 2,
  ObjectCreateAction = 3,
  ObjectRemoveAction = 4,
  ObjectTranslateAction = 5,
  ObjectPickupAction = 6,
  ObjectDropAction = 7,
};

// The base of the editor's steps: the kind's number and name, and the JSON
// writer that puts `actionType` first.
class EditAction : public Multiuser::UndoAction {
 public:
  virtual Editor::ActionType Kind() const = 0;
  std::int32_t ActionType() const override { return static_cast<std::int32_t>(Kind()); }
  std::string KindName() const override;
  void WriteJson(Data::JsonTextWriter& writer) const override;
  // Further steps of the same group below this one that the history steps
  // with it (a preset's properties); 0 for every other step.
  virtual int GroupedSteps() const { return 0; }

 protected:
  virtual void WriteActionValues(Data::JsonTextWriter& writer) const = 0;
  // Null for the kinds without previous values.
  virtual void WritePreviousValues(Data::JsonTextWriter& writer) const;
};

class CameraAdjustmentUndoAction final : public EditAction {
 public:
  Data::CameraAdjustmentProperty actionValues;
  Data::CameraAdjustmentProperty previousValues;

  Editor::ActionType Kind() const override { return Editor::ActionType::CameraAdjustment; }
  int GroupedSteps() const override;
  void Redo() override;
  void Undo() override;

 protected:
  void WriteActionValues(Data::JsonTextWriter& writer) const override;
  void WritePreviousValues(Data::JsonTextWriter& writer) const override;
};

class ObjectRemoveCreateActionBase : public EditAction {
 public:
  std::shared_ptr<Data::SceneObjectRecord> actionValues;
  ObjectRemoveCreateActionBase();

 protected:
  void CreateAction();
  void RemoveAction();
  void WriteActionValues(Data::JsonTextWriter& writer) const override;
};

class ObjectCreateAction final : public ObjectRemoveCreateActionBase {
 public:
  Editor::ActionType Kind() const override { return Editor::ActionType::ObjectCreateAction; }
  void Redo() override { CreateAction(); }
  void Undo() override { RemoveAction(); }
};

class ObjectRemoveAction final : public ObjectRemoveCreateActionBase {
 public:
  Editor::ActionType Kind() const override { return Editor::ActionType::ObjectRemoveAction; }
  void Redo() override { RemoveAction(); }
  void Undo() override { CreateAction(); }
};

class ObjectTranslateAction final : public EditAction {
 public:
  ObjectManipulationValues actionValues;
  ObjectManipulationValues previousValues;

  Editor::ActionType Kind() const override { return Editor::ActionType::ObjectTranslateAction; }
  void Redo() override { Apply(actionValues); }
  void Undo() override { Apply(previousValues); }

 protected:
  void WriteActionValues(Data::JsonTextWriter& writer) const override;
  void WritePreviousValues(Data::JsonTextWriter& writer) const override;

 private:
  void Apply(const ObjectManipulationValues& pose);
};

class ObjectPickupAction final : public EditAction {
 public:
  ObjectManipulationValues actionValues;

  Editor::ActionType Kind() const override { return Editor::ActionType::ObjectPickupAction; }
  void Redo() override;
  void Undo() override;

 protected:
  void WriteActionValues(Data::JsonTextWriter& writer) const override;
};

class ObjectDropAction final : public EditAction {
 public:
  ObjectManipulationValues actionValues;

  Editor::ActionType Kind() const override { return Editor::ActionType::ObjectDropAction; }
  void Redo() override;
  void Undo() override;

 protected:
  void WriteActionValues(Data::JsonTextWriter& writer) const override;
};

// The JSON object of an action (the converter's reader for the editor's kinds).
std::shared_ptr<Multiuser::UndoAction> ReadUndoActionJson(const nlohmann::ordered_json& object);
void InstallUndoActionReader(Engine::World& world);

// The payload writers, shared with the camera presets' text.
void WriteCameraProperty(Data::JsonTextWriter& writer, const Data::CameraAdjustmentProperty& property);
void WriteManipulationValues(Data::JsonTextWriter& writer, const ObjectManipulationValues& values);
void WriteSceneObjectRecord(Data::JsonTextWriter& writer, const Data::SceneObjectRecord& record);

}  // namespace Mirvel::Editor
