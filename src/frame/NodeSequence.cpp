/*
 * Turns a stored snapshot function into an iteration over weak handles. begin calls the function
 * once, and the iterator then walks that list by index, moving past dead entries on construction
 * and after each increment.
 */
#include "frame/NodeSequence.h"

#include <ranges>

namespace Mirvel::Helpers {

static_assert(std::ranges::input_range<NodeSequence>);

NodeSequence::Iterator::Iterator(std::shared_ptr<const Snapshot> items) : items_(std::move(items)) { SkipDead(); }

// The handle is resolved again on each dereference, so a node destroyed during the loop body reads
// as null.
Engine::Node* NodeSequence::Iterator::operator*() const { return AtEnd() ? nullptr : (*items_)[index_].Get(); }

NodeSequence::Iterator& NodeSequence::Iterator::operator++() {
  if (!AtEnd()) ++index_;
  SkipDead();
  return *this;
}

void NodeSequence::Iterator::SkipDead() {
  while (!AtEnd() && !(*items_)[index_].Get()) ++index_;
}

NodeSequence::Iterator NodeSequence::begin() const {
  if (!snapshot_) return Iterator();
  // Copies of an iterator share this one snapshot but advance their own index.
  return Iterator(std::make_shared<const Snapshot>(snapshot_()));
}

std::vector<Engine::Node*> NodeSequence::ToVector() const {
  std::vector<Engine::Node*> out;
  for (Engine::Node* n : *this) out.push_back(n);
  return out;
}

}  // namespace Mirvel::Helpers
