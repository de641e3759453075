// UndoAction: one edit step as guided-tour commands carry it to the other
// devices (syncDoCommand runs Redo, syncUndoCommand runs Undo). The editor
// defines the concrete kinds and installs a reader for them with
// UndoActionConverter::SetReader; this layer only moves them.
//
// UndoActionConverter reads and writes an action's JSON object, whose
// `actionType` member names its kind. Without an installed reader a
// received action is kept as a PreservedUndoAction: its JSON travels on
// unchanged and Redo and Undo do nothing. With one, a kind the reader does
// not know gives no action (the command carries none).
//
// Owner: shared by the commands that carry it (a parameter copy shares it).
// Thread rules: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::Data {
class JsonTextWriter;
}

namespace Mirvel::Multiuser {

class UndoAction {
 public:
  virtual ~UndoAction() = default;
  // The `actionType` member.
  virtual std::int32_t ActionType() const = 0;
  // The kind's name, for log lines.
  virtual std::string KindName() const = 0;
  virtual void Redo() = 0;
  virtual void Undo() = 0;
  // Writes the whole object, `actionType` included.
  virtual void WriteJson(Data::JsonTextWriter& writer) const = 0;
};

class PreservedUndoAction final : public UndoAction {
 public:
  explicit PreservedUndoAction(nlohmann::ordered_json object) : object_(std::move(object)) {}
  // `actionType` when it is an integer, else 0.
  std::int32_t ActionType() const override;
  // "UndoAction " and the actionType number.
  std::string KindName() const override;
  void Redo() override {}
  void Undo() override {}
  // The members in their received order; numbers in the shortest form that reads back.
  void WriteJson(Data::JsonTextWriter& writer) const override;
  const nlohmann::ordered_json& Json() const { return object_; }

 private:
  nlohmann::ordered_json object_;
};

class UndoActionConverter {
 public:
  // Builds the action for an object, or returns nullptr for a kind it does not know.
  using Reader = std::function<std::shared_ptr<UndoAction>(const nlohmann::ordered_json& object)>;

  // Installs (empty: removes) the world's reader.
  static void SetReader(Engine::World& world, Reader reader);
  // An action for a JSON object (in the current world); nullptr for anything else.
  static std::shared_ptr<UndoAction> Read(const nlohmann::ordered_json& value);
  // The action's object, or null.
  static void Write(Data::JsonTextWriter& writer, const UndoAction* action);
  // Writes any parsed JSON value with the writer's number and string rules.
  static void WriteValue(Data::JsonTextWriter& writer, const nlohmann::ordered_json& value);
};

}  // namespace Mirvel::Multiuser
