// FirstIndexTable: an open-addressing table from a key (given as its hash
// and an equality test on list indices) to the first list index that has
// it. A rebuild of the map's markers indexes thousands of stations at once,
// without a node allocated per entry.
// Thread rules: a plain value; no shared state.
#pragma once

#include <cstddef>
#include <vector>

namespace Mirvel::Location {

class FirstIndexTable {
 public:
  explicit FirstIndexTable(std::size_t count) {
    std::size_t capacity = 16;
    while (capacity < count * 2) capacity <<= 1;
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
  }
  // The index recorded for `hash` that `same` accepts; otherwise `index` is
  // recorded and returned.
  template <class Same>
  int FindOrAdd(std::size_t hash, int index, Same same) {
    for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
      Slot& slot = slots_[i];
      if (slot.index < 0) {
        slot = {hash, index};
        return index;
      }
      if (slot.hash == hash && same(slot.index)) return slot.index;
    }
  }
  // The index recorded for `hash` that `same` accepts; -1 when none.
  template <class Same>
  int Find(std::size_t hash, Same same) const {
    for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.index < 0) return -1;
      if (slot.hash == hash && same(slot.index)) return slot.index;
    }
  }

 private:
  struct Slot {
    std::size_t hash = 0;
    int index = -1;
  };
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
};

}  // namespace Mirvel::Location
