// NodeSequence: a lazy sequence of scene nodes, as the hierarchy searches
// return it. Nothing is read when the sequence is made; each enumeration
// (each begin()) takes a fresh snapshot of the nodes it will yield, so nodes
// added or moved while one enumeration runs are not seen by it. A node
// destroyed since the snapshot is skipped rather than yielded.
//
//   for (Node* marker : SceneNodeExtensions::FindChildren(root, true)) ...
//
// A sequence holds weak handles (the root-node one, its world): use it within
// that world. Yielded pointers last for the current step. Main thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

#include "engine/Node.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Helpers {

class NodeSequence {
 public:
  using Snapshot = std::vector<Engine::WeakPtr<Engine::Node>>;
  using SnapshotFn = std::function<Snapshot()>;

  class Iterator {
   public:
    using value_type = Engine::Node*;
    using difference_type = std::ptrdiff_t;
    using iterator_concept = std::input_iterator_tag;

    Iterator() = default;
    // The current node; nullptr if it was destroyed since this step began.
    Engine::Node* operator*() const;
    Iterator& operator++();
    void operator++(int) { ++*this; }
    friend bool operator==(const Iterator& it, std::default_sentinel_t) { return it.AtEnd(); }

   private:
    friend class NodeSequence;
    explicit Iterator(std::shared_ptr<const Snapshot> items);
    void SkipDead();
    bool AtEnd() const { return !items_ || index_ >= items_->size(); }
    std::shared_ptr<const Snapshot> items_;
    std::size_t index_ = 0;
  };

  // An empty sequence.
  NodeSequence() = default;
  explicit NodeSequence(SnapshotFn snapshot) : snapshot_(std::move(snapshot)) {}

  // Takes a new snapshot.
  Iterator begin() const;
  std::default_sentinel_t end() const { return {}; }
  // Enumerates once and collects the nodes.
  std::vector<Engine::Node*> ToVector() const;

 private:
  SnapshotFn snapshot_;
};

}  // namespace Mirvel::Helpers
