#include "content/ContentBundleBindings.h"

#include <utility>

#include "content/KitBundleTypes.h"
#include "engine/Log.h"
#include "engine/Node.h"

namespace Mirvel::Content {

namespace {

// Bound calls running inside one another on the main thread. A bundle may
// bind in a cycle (an event to an operation that raises it again, directly
// or through other bindings); past this depth the call is dropped, so
// bundle content never recurses the stack away.
int nesting = 0;
// Calls made since the outermost bound call began: a binding fanned out to
// itself twice or more would stay within the depth and still never end.
int callsInBurst = 0;
bool warnedInBurst = false;

}  // namespace

void ContentBundleBindings::Awake() {
  Engine::Node* root = &GetNode();
  for (int i = 0; i < rootDepth && root; ++i) root = root->Parent();
  if (!root || !types) return;
  auto skip = [this](const Entry& e, const std::string& why) {
    Engine::Log::Warning("Content bindings on \"" + GetNode().Name() + "\": " + e.source + "." + e.binding.event +
                         " to " + e.binding.component + "." + e.binding.operation + " skipped: " + why);
  };
  for (const Entry& e : entries) {
    auto source = types->find(e.source);
    auto target = types->find(e.binding.component);
    if (source == types->end() || target == types->end()) continue;
    auto event = source->second.events.find(e.binding.event);
    auto op = target->second.operations.find(e.binding.operation);
    if (event == source->second.events.end() || op == target->second.operations.end()) continue;
    Engine::Component* raiser = source->second.find(GetNode());
    Engine::Node* targetNode = internal::NodeAt(*root, e.binding.node);
    Engine::Component* callee = targetNode ? target->second.find(*targetNode) : nullptr;
    if (!raiser || !callee) {
      skip(e, "its component is not on the instance");
      continue;
    }
    Engine::WeakPtr<Engine::Node> argNode;
    if (e.binding.argument && op->second.takes == internal::ArgKind::Node)
      if (Engine::Node* n = internal::NodeAt(*root, e.binding.argument->text)) argNode = n->Weak();
    auto weakCallee = callee->Weak<Engine::Component>();
    const internal::Operation* operation = &op->second;
    const std::optional<Platform::Media::BundleValue> fixed = e.binding.argument;
    const std::string name = GetNode().Name() + "\": " + e.source + "." + e.binding.event + " to " +
                             e.binding.component + "." + e.binding.operation;
    Own(event->second.subscribe(*raiser, [weakCallee, operation, fixed, argNode, name](const internal::Value* given) {
      Engine::Component* c = weakCallee.Get();
      if (!c) return;
      if (nesting == 0) {
        callsInBurst = 0;
        warnedInBurst = false;
      }
      if (nesting >= kMaxNesting || callsInBurst >= kMaxCallsInBurst) {
        // One line for the first call cut, not one for each.
        if (!std::exchange(warnedInBurst, true))
          Engine::Log::Warning("Content bindings on \"" + name + " not run: bindings call each other in a cycle");
        return;
      }
      ++callsInBurst;
      ++nesting;
      struct Leave {
        ~Leave() { --nesting; }
      } leave;
      const internal::Value* argument = fixed ? &*fixed : given;
      if (operation->takes == internal::ArgKind::Node && !argNode.Get()) return;
      if (operation->takes != internal::ArgKind::None && operation->takes != internal::ArgKind::Node &&
          (!argument || !internal::ArgumentFits(operation->takes, *argument)))
        return;
      operation->call(*c, argument, argNode.Get());
    }));
    ++made_;
  }
}

}  // namespace Mirvel::Content
