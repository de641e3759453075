// Entries of the world's Update and LateUpdate pass lists. An entry whose
// component cannot run now (not enabled and active, or not started yet)
// carries a mark in its lowest bit, so a pass steps over the many idle
// components of hidden screens without reading them. Components are
// aligned, so that bit is free.
// Thread rules: main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Mirvel::Engine {

class Component;

namespace internal {

inline Component* IdleEntry(Component* c) {
  return reinterpret_cast<Component*>(reinterpret_cast<std::uintptr_t>(c) | std::uintptr_t{1});
}
inline bool IsIdleEntry(const Component* entry) { return (reinterpret_cast<std::uintptr_t>(entry) & 1u) != 0; }
inline Component* EntryComponent(Component* entry) {
  return reinterpret_cast<Component*>(reinterpret_cast<std::uintptr_t>(entry) & ~std::uintptr_t{1});
}

// Marks `c`'s entries in the pass lists (indices 1 and 2 of `lists`, at
// `slots`) as runnable or idle.
template <class Lists>
void MarkPassEntries(Lists& lists, const std::size_t (&slots)[3], Component* c, bool runnable) {
  for (int pass = 1; pass <= 2; ++pass) {
    auto& items = lists[pass].items;
    const std::size_t slot = slots[pass];
    if (slot < items.size() && items[slot] && EntryComponent(items[slot]) == c)
      items[slot] = runnable ? c : IdleEntry(c);
  }
}

}  // namespace internal
}  // namespace Mirvel::Engine
