// KitBundleComponents: the interactive kit as content bundles carry it. A
// bundle names a component by its type ("ContentTriggeredByDistance"), sets
// its authored fields by name and binds its bindable events to operations
// of other components of the same template; this kit makes them, checking
// every name, kind and number, and refuses a component whose type, field or
// binding it does not know (the bundle loader logs why and leaves it out).
//
// Fields take a value of their own kind: floats (finite), whole numbers in
// range, texts, names of a fixed set (an easing curve, a loop mode), vectors
// as arrays of 2 to 4 numbers, a quiz's answers as a list of records of a
// fixed shape, and nodes or components as {"node": "<path>"}. A field naming a component on another node needs
// that component declared earlier in the document (nodes are built first,
// components in document order). Bindings are kept by a ContentBundleBindings
// component on the node and made on each instance when it wakes.
//
// Registered per world by the app (CoreServices) with
// Platform::Media::SetBundleComponentKit; layers above the kit add their own
// types to the world's kit (AddType), so the kit needs no knowledge of them
// and bindings reach across. Thread rules: main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "content/KitBundleTypes.h"
#include "platform/media/ContentBundle.h"

namespace Mirvel::Content {

class KitBundleComponents : public Platform::Media::IBundleComponentKit {
 public:
  KitBundleComponents();

  bool AddComponent(Engine::Node& node, Engine::Node& templateRoot,
                    const Platform::Media::BundleComponent& component, std::string& error) override;

  // Adds a type a bundle may name (see KitBundleTypeBuilder.h); false, and
  // nothing added, for a name already known or a type that cannot be made.
  bool AddType(const std::string& name, internal::KitType type);
  // The kit registered for `world`; none when it has none (or another kind).
  static KitBundleComponents* Of(Engine::World& world);

  // Every type a bundle may name, sorted.
  std::vector<std::string> TypeNames() const;

 private:
  std::shared_ptr<internal::KitTypeTable> types_;
};

}  // namespace Mirvel::Content
