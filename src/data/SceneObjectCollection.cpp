/*
 * Edits a scene's ordered object list and announces each completed edit through Changed. Index and
 * null checks come before the list is touched, and the announcement comes last, so listeners see
 * the finished list. Add and Remove go through Insert and RemoveAt and therefore announce once.
 */
#include "data/SceneObjectCollection.h"

#include "data/SceneObjectEvents.h"

namespace Mirvel::Data {

int SceneObjectCollection::IndexOf(const SceneObjectRecord* item) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == item) return static_cast<int>(i);
  return -1;
}

bool SceneObjectCollection::Add(Item item) { return Insert(items_.size(), std::move(item)); }

bool SceneObjectCollection::Insert(std::size_t index, Item item) {
  if (!item || index > items_.size()) return false;
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
  Changed();
  return true;
}

bool SceneObjectCollection::RemoveAt(std::size_t index) {
  if (index >= items_.size()) return false;
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
  Changed();
  return true;
}

bool SceneObjectCollection::Remove(const SceneObjectRecord* item) {
  const int index = IndexOf(item);
  // A record listed twice loses only its first entry.
  return index >= 0 && RemoveAt(static_cast<std::size_t>(index));
}

bool SceneObjectCollection::Set(std::size_t index, Item item) {
  if (!item || index >= items_.size()) return false;
  items_[index] = std::move(item);
  Changed();
  return true;
}

bool SceneObjectCollection::Move(std::size_t oldIndex, std::size_t newIndex) {
  if (oldIndex >= items_.size() || newIndex >= items_.size()) return false;
  Item moved = std::move(items_[oldIndex]);
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(oldIndex));
  // newIndex is the position in the finished list: moving 0 to 2 in [A, B, C] leaves [B, C] after
  // the erase, then inserts at 2 for [B, C, A].
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(newIndex), std::move(moved));
  Changed();
  return true;
}

void SceneObjectCollection::Clear() {
  items_.clear();
  Changed();
}

void SceneObjectCollection::Changed() { SceneObjectEvents::Announce(*owner_, *this); }

}  // namespace Mirvel::Data
