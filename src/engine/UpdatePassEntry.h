// Entries of the world's Update and LateUpdate pass lists. An entry whose
// component cannot run now (not enabled and active, or not started yet)
// carries a mark in its lowest bit, so a pass steps over the many idle
// components of hidden screens without reading them. Components are
// aligned, so that bit is free. Each list also keeps one bit per entry for
// "runnable", so a pass finds the next component to call a word at a time
// instead of reading every idle entry and hole in between, and one bit per
// word of those for "has a runnable entry", so the many empty words of
// hidden screens are stepped over 64 at a time.
// Thread rules: main thread only.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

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

// Components in the order they were added, with holes (null) where one left
// until the next compaction (a pass in progress keeps its indices). Entries
// are written only through Put and PushBack, which keep the bits in step.
struct ComponentList {
  std::vector<Component*> items;
  std::vector<std::uint64_t> runnable;  // bit i: items[i] is set and not idle
  std::vector<std::uint64_t> words;     // bit w: runnable[w] is not zero
  std::size_t holes = 0;

  void Put(std::size_t i, Component* entry) {
    items[i] = entry;
    const std::size_t w = i >> 6;
    const std::uint64_t bit = std::uint64_t{1} << (i & 63);
    if (entry && !IsIdleEntry(entry))
      runnable[w] |= bit;
    else
      runnable[w] &= ~bit;
    const std::uint64_t wordBit = std::uint64_t{1} << (w & 63);
    if (runnable[w])
      words[w >> 6] |= wordBit;
    else
      words[w >> 6] &= ~wordBit;
  }
  void PushBack(Component* entry) {
    if ((items.size() & 63) == 0) {
      if ((runnable.size() & 63) == 0) words.push_back(0);
      runnable.push_back(0);
    }
    items.push_back(nullptr);
    Put(items.size() - 1, entry);
  }
  // The first word at or after `from` with a runnable entry, or `end`.
  std::size_t NextWord(std::size_t from, std::size_t end) const {
    if (from >= end) return end;
    std::size_t at = from >> 6;
    std::uint64_t bits = words[at] & (~std::uint64_t{0} << (from & 63));
    const std::size_t count = (end + 63) >> 6;
    while (bits == 0) {
      if (++at >= count) return end;
      bits = words[at];
    }
    const std::size_t w = (at << 6) + static_cast<std::size_t>(std::countr_zero(bits));
    return w < end ? w : end;
  }
  // The first runnable index in [from, end), or `end`.
  std::size_t NextRunnable(std::size_t from, std::size_t end) const {
    if (from >= end) return end;
    std::size_t word = from >> 6;
    std::uint64_t bits = runnable[word] & (~std::uint64_t{0} << (from & 63));
    const std::size_t words = (end + 63) >> 6;
    while (bits == 0) {
      if (++word >= words) return end;
      bits = runnable[word];
    }
    const std::size_t i = (word << 6) + static_cast<std::size_t>(std::countr_zero(bits));
    return i < end ? i : end;
  }
  // Drops the holes, telling each component its new index through `moved`.
  template <class Moved>
  void Compact(Moved moved) {
    std::size_t w = 0;
    for (std::size_t r = 0; r < items.size(); ++r) {
      Component* entry = items[r];
      if (!entry) continue;
      moved(entry, w);
      Put(w++, entry);
    }
    items.resize(w);
    runnable.resize((w + 63) >> 6);
    if (w & 63) runnable.back() &= (std::uint64_t{1} << (w & 63)) - 1;
    words.assign((runnable.size() + 63) >> 6, 0);
    for (std::size_t k = 0; k < runnable.size(); ++k)
      if (runnable[k]) words[k >> 6] |= std::uint64_t{1} << (k & 63);
    holes = 0;
  }
};

// Marks `c`'s entries in the pass lists (indices 1 and 2 of `lists`, at
// `slots`) as runnable or idle.
template <class Lists>
void MarkPassEntries(Lists& lists, const std::size_t (&slots)[3], Component* c, bool runnable) {
  for (int pass = 1; pass <= 2; ++pass) {
    auto& list = lists[pass];
    const std::size_t slot = slots[pass];
    if (slot < list.items.size() && list.items[slot] && EntryComponent(list.items[slot]) == c)
      list.Put(slot, runnable ? c : IdleEntry(c));
  }
}

}  // namespace internal
}  // namespace Mirvel::Engine
