// OrderedTextMap: a map from text to text that keeps its keys in the order
// they were first stored, the order in which the database text writes them
// and in which "the first stored path" of localized assets is found.
// Replacing a value keeps the key's place. A value may be null, as the
// database text may say (NullableText).
//
// Owner: the record that holds it (by value). Thread rules: none of its own;
// it follows the record that holds it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/NullableText.h"

namespace Mirvel::Data {

class OrderedTextMap {
 public:
  using Entry = std::pair<std::string, NullableText>;

  OrderedTextMap() = default;
  OrderedTextMap(std::initializer_list<Entry> entries);

  // Stores or replaces the value of `key`.
  void Set(std::string_view key, NullableText value);
  // The value stored under exactly `key`; nullptr when the key is absent.
  const NullableText* Find(std::string_view key) const;
  bool Contains(std::string_view key) const { return Find(key) != nullptr; }
  // True when the key was there.
  bool Remove(std::string_view key);
  void Clear() { entries_.clear(); }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const Entry& front() const { return entries_.front(); }
  std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
  std::vector<Entry>::const_iterator end() const { return entries_.end(); }

  bool operator==(const OrderedTextMap&) const = default;

 private:
  // A handful of entries per map: a linear search beats hashing here.
  std::vector<Entry> entries_;
};

}  // namespace Mirvel::Data
