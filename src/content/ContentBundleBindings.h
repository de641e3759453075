// ContentBundleBindings: the event bindings a content bundle gives the
// components of one node, kept in a form that survives instantiating the
// template (subscriptions do not), and made on each instance when its node
// wakes: the named event of the node's component of `source` type calls the
// operation of the `target` type's component on the node at `path` (from the
// template's root, `rootDepth` levels up). A binding whose node or component
// is missing on the instance is logged and skipped. Bound calls nest at most
// kMaxNesting deep and kMaxCallsInBurst within one outermost call (bindings
// in a cycle): the call past either is logged and dropped.
// Owner: its node (added by KitBundleComponents). Thread rules: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/KitBundleTypes.h"
#include "engine/Component.h"
#include "platform/media/ContentBundle.h"

namespace Mirvel::Content {

class ContentBundleBindings : public Engine::Component {
 public:
  struct Entry {
    std::string source;  // the raising component's type, on this node
    Platform::Media::BundleBinding binding;
  };

  static constexpr int kMaxNesting = 32;
  static constexpr int kMaxCallsInBurst = 4096;

  ContentBundleBindings() = default;
  ContentBundleBindings(const ContentBundleBindings& other)
      : Engine::Component(other), rootDepth(other.rootDepth), types(other.types), entries(other.entries) {}

  int rootDepth = 0;
  // The kit's types the entries name (those of the layers above included).
  std::shared_ptr<const internal::KitTypeTable> types;
  std::vector<Entry> entries;

  std::size_t MadeCount() const { return made_; }

 protected:
  void Awake() override;

 private:
  std::size_t made_ = 0;
};

}  // namespace Mirvel::Content
