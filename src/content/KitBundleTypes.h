// What the bundle kit knows of each component type it makes: how to add and
// find it on a node, its fields by name, its bindable events and its
// bindable operations. Internal to KitBundleComponents and
// ContentBundleBindings. Thread rules: main thread only.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "engine/Component.h"
#include "engine/Event.h"
#include "platform/media/ContentBundle.h"

namespace Mirvel::Content::internal {

using Value = Platform::Media::BundleValue;

// What an event hands on, and what an operation takes.
enum class ArgKind { None, Number, Text, Bool, Node };

struct EventHook {
  ArgKind carries = ArgKind::None;
  // The handler gets the event's argument as a value (none for nodes and
  // rectangles, which are not handed on).
  std::function<Engine::EventToken(Engine::Component&, std::function<void(const Value*)>)> subscribe;
};

struct Operation {
  ArgKind takes = ArgKind::None;
  // `node` is the resolved argument of a node-taking operation.
  std::function<void(Engine::Component&, const Value* argument, Engine::Node* node)> call;
};

// "" when the value was taken; else why not.
using FieldSetter = std::function<std::string(Engine::Component&, const Value&, Engine::Node& templateRoot)>;

struct KitType {
  std::function<Engine::Component*(Engine::Node&)> add;
  std::function<Engine::Component*(Engine::Node&)> find;
  std::map<std::string, FieldSetter> fields;
  std::map<std::string, EventHook> events;
  std::map<std::string, Operation> operations;
};

using KitTypeTable = std::map<std::string, KitType>;

// The kit's own types (every kit starts from these): those of the kit and
// of the engine parts it works on, the media types (MediaBundleTypes.cpp)
// and the types of the app frame and the AR scene (SceneBundleTypes.cpp).
const KitTypeTable& KitTypes();
void AddMediaTypes(KitTypeTable& table);
void AddSceneTypes(KitTypeTable& table);
// The node at `path` under `root` ("" is the root); none when there is none.
Engine::Node* NodeAt(Engine::Node& root, const std::string& path);
bool ArgumentFits(ArgKind takes, const Value& value);

}  // namespace Mirvel::Content::internal
