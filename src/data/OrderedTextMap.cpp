/*
 * Keeps keys unique through linear searches: Set replaces in place or appends, and Remove
 * preserves the order of the rest.
 */
#include "data/OrderedTextMap.h"

#include <algorithm>

namespace Mirvel::Data {

OrderedTextMap::OrderedTextMap(std::initializer_list<Entry> entries) {
  // A repeated key keeps its first place and takes its last value: a=1, b=2, a=3 gives a=3, b=2.
  for (const Entry& e : entries) Set(e.first, e.second);
}

void OrderedTextMap::Set(std::string_view key, NullableText value) {
  for (Entry& e : entries_)
    if (e.first == key) {
      e.second = std::move(value);
      return;
    }
  entries_.emplace_back(std::string(key), std::move(value));
}

const NullableText* OrderedTextMap::Find(std::string_view key) const {
  for (const Entry& e : entries_)
    if (e.first == key) return &e.second;
  // A found pointer leads into the vector, so adding or removing entries can invalidate it.
  return nullptr;
}

bool OrderedTextMap::Remove(std::string_view key) {
  const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == key; });
  if (it == entries_.end()) return false;
  entries_.erase(it);
  return true;
}

}  // namespace Mirvel::Data
