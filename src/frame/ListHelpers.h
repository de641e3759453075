// ListHelpers: the item after or before a given one in a list, wrapping
// around at the ends (the station navigator steps through stations with it).
//
// Works on any list that can be walked both ways (vector, array, span, ...),
// comparing items with ==. An item that is not in the list, or an empty list,
// gives the item back unchanged. Stateless; thread rules: those of the list.
#pragma once

#include <algorithm>
#include <iterator>
#include <ranges>

namespace Mirvel::Helpers {

class ListHelpers {
 public:
  // The item after the first one equal to `current`; the first item after the last.
  template <std::ranges::bidirectional_range List>
  static std::ranges::range_value_t<List> GetNextItem(const List& list,
                                                      const std::ranges::range_value_t<List>& current) {
    auto it = std::ranges::find(list, current);
    if (it == std::ranges::end(list)) return current;
    auto next = std::ranges::next(it);
    return next == std::ranges::end(list) ? *std::ranges::begin(list) : *next;
  }

  // The item before the last one equal to `current` (searched from the end);
  // the last item before the first.
  template <std::ranges::bidirectional_range List>
  static std::ranges::range_value_t<List> GetPrevItem(const List& list,
                                                      const std::ranges::range_value_t<List>& current) {
    const auto first = std::ranges::begin(list);
    auto it = std::ranges::next(first, std::ranges::end(list));
    while (it != first) {
      --it;
      if (*it == current) {
        if (it == first) return *std::ranges::prev(std::ranges::next(first, std::ranges::end(list)));
        return *std::ranges::prev(it);
      }
    }
    return current;
  }
};

}  // namespace Mirvel::Helpers
