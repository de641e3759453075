// KitBundleComponents: the interactive kit as content bundles carry it. A
// bundle names a component by its type ("ContentTriggeredByDistance"), sets
// its authored fields by name and binds its bindable events to operations
// of other components of the same template; this kit makes them, checking
// every name, kind and number, and refuses a component whose type, field or
// binding it does not know (the bundle loader logs why and leaves it out).
//
// Fields take a value of their own kind: floats (finite), whole numbers in
// range, texts, vectors as arrays of 2 to 4 numbers, and nodes or components
// as {"node": "<path>"}. A field naming a component on another node needs
// that component declared earlier in the document (nodes are built first,
// components in document order). Bindings are kept by a ContentBundleBindings
// component on the node and made on each instance when it wakes.
//
// Registered per world by the app (CoreServices) with
// Platform::Media::SetBundleComponentKit. Thread rules: main thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/media/ContentBundle.h"

namespace Mirvel::Content {

class KitBundleComponents : public Platform::Media::IBundleComponentKit {
 public:
  bool AddComponent(Engine::Node& node, Engine::Node& templateRoot,
                    const Platform::Media::BundleComponent& component, std::string& error) override;

  // Every type a bundle may name, sorted.
  static std::vector<std::string> TypeNames();
};

}  // namespace Mirvel::Content
