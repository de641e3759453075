/*
 * Moves edit steps between JSON and objects. Read hands the JSON to the reader stored in the
 * current world, or keeps it whole when there is none, so SetReader has to come before the reads
 * it should serve. Write lets the action write itself; a preserved one walks its stored JSON
 * recursively.
 */
#include "multiuser/UndoAction.h"

#include <limits>

#include "data/JsonTextWriter.h"
#include "engine/JsonNumber.h"
#include "engine/World.h"

namespace Mirvel::Multiuser {

namespace {
struct UndoActionReaderService {
  UndoActionConverter::Reader reader;
};
}  // namespace

std::int32_t PreservedUndoAction::ActionType() const {
  const auto it = object_.find("actionType");
  std::int32_t n = 0;
  // A missing actionType, or one that does not fit, reads as 0, the same as a real 0.
  if (it == object_.end() || Engine::FitJsonNumber(*it, n) != Engine::NumberFit::Fits) return 0;
  return n;
}

std::string PreservedUndoAction::KindName() const { return "UndoAction " + std::to_string(ActionType()); }

void PreservedUndoAction::WriteJson(Data::JsonTextWriter& writer) const {
  UndoActionConverter::WriteValue(writer, object_);
}

void UndoActionConverter::SetReader(Engine::World& world, Reader reader) {
  world.Service<UndoActionReaderService>().reader = std::move(reader);
}

std::shared_ptr<UndoAction> UndoActionConverter::Read(const nlohmann::ordered_json& value) {
  if (!value.is_object()) return nullptr;
  // A reader's nullptr is returned as it is, without falling back to a preserved action; that
  // fallback also serves when no world is current.
  if (Engine::World* world = Engine::World::Current())
    if (const Reader& reader = world->Service<UndoActionReaderService>().reader) return reader(value);
  return std::make_shared<PreservedUndoAction>(value);
}

void UndoActionConverter::Write(Data::JsonTextWriter& writer, const UndoAction* action) {
  if (action)
    action->WriteJson(writer);
  else
    writer.Null();
}

void UndoActionConverter::WriteValue(Data::JsonTextWriter& writer, const nlohmann::ordered_json& value) {
  using Type = nlohmann::ordered_json::value_t;
  switch (value.type()) {
    case Type::object:
      writer.BeginObject();
      for (const auto& [name, member] : value.items()) {
        writer.Name(name);
        WriteValue(writer, member);
      }
      writer.EndObject();
      break;
    case Type::array:
      writer.BeginArray();
      for (const auto& element : value) WriteValue(writer, element);
      writer.EndArray();
      break;
    case Type::string:
      writer.String(value.get_ref<const std::string&>());
      break;
    case Type::boolean:
      writer.Bool(value.get<bool>());
      break;
    // The parser uses this type for integers with a minus sign: -7 comes here, 7 goes to the
    // unsigned case.
    case Type::number_integer:
      writer.Int(value.get<std::int64_t>());
      break;
    case Type::number_unsigned:
      // Digit for digit: a preserved action travels on unchanged.
      writer.UInt(value.get<std::uint64_t>());
      break;
    case Type::number_float:
      writer.Double(value.get<double>());
      break;
    // Null lands here, and so would binary or discarded values.
    default:
      writer.Null();
      break;
  }
}

}  // namespace Mirvel::Multiuser
