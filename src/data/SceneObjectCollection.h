// SceneObjectCollection: the ordered objects of one scene. It is observable:
// every change (Add, Insert, RemoveAt, Remove, Set, Move, Clear) is announced
// through SceneObjectEvents with the owning scene, after the change is made.
// Null records are refused, so every element can be used without a check.
//
// Owner: exactly one SceneRecord, which creates it; it cannot be copied or
// moved away from that scene. Thread rules: main thread (see
// SceneObjectEvents for filling one elsewhere).
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "data/SceneObjectRecord.h"

namespace Mirvel::Data {

class SceneRecord;

class SceneObjectCollection {
 public:
  using Item = std::shared_ptr<SceneObjectRecord>;

  SceneObjectCollection& operator=(const SceneObjectCollection&) = delete;

  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  const Item& operator[](std::size_t index) const { return items_[index]; }
  std::vector<Item>::const_iterator begin() const { return items_.begin(); }
  std::vector<Item>::const_iterator end() const { return items_.end(); }
  const std::vector<Item>& Items() const { return items_; }
  // Index of the first element that is `item` itself, or -1.
  int IndexOf(const SceneObjectRecord* item) const;

  // Each returns false and changes nothing (and announces nothing) for a null
  // item or an index out of range. Insert accepts index == size().
  bool Add(Item item);
  bool Insert(std::size_t index, Item item);
  bool RemoveAt(std::size_t index);
  bool Remove(const SceneObjectRecord* item);
  bool Set(std::size_t index, Item item);
  bool Move(std::size_t oldIndex, std::size_t newIndex);
  // Announced even when the collection was empty already.
  void Clear();

 private:
  friend class SceneRecord;
  explicit SceneObjectCollection(SceneRecord& owner) : owner_(&owner) {}
  // Only a scene's Clone copies (same records, nothing announced); it then
  // hands the copy to the new scene.
  SceneObjectCollection(const SceneObjectCollection&) = default;
  void Changed();

  SceneRecord* owner_;
  std::vector<Item> items_;
};

}  // namespace Mirvel::Data
