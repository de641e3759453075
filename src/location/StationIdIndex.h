// StationIdIndex: for each entry of a station list, the index of the first
// entry with the same stationID, kept from one walk over the list to the
// next. The map's rebuild and the progress pass each walk thousands of
// stations; while the list holds the same records with the same ids, a walk
// only compares each entry with what the index kept (contiguous memory and
// the record's first line) instead of hashing every id into a fresh table.
//
// The index keeps a copy of each id and the record's address, which is only
// compared, never followed. An entry whose record or id changed, even in
// place, is seen at the next walk, which then rebuilds the index.
// Thread rules: a plain value; no shared state.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "location/FirstIndexTable.h"

namespace Mirvel::Data {
class StationRecord;
}

namespace Mirvel::Location {

class StationIdIndex {
 public:
  using Stations = std::vector<std::shared_ptr<Data::StationRecord>>;

  // A walk that folds its own work on each record into the check: BeginWalk,
  // then Walk for every entry in order, then EndWalk. Reading the index in
  // between gives what the last walk left.
  void BeginWalk(std::size_t count) { holds_ = entries_.size() == count; }
  void Walk(std::size_t k, const Data::StationRecord* station);
  // Rebuilds from `list` when an entry differed; true when it did.
  bool EndWalk(const Stations& list);
  // The whole walk, for a caller with nothing to fold in.
  void Refresh(const Stations& list);

  std::size_t Size() const { return entries_.size(); }
  // The first index with entry k's id; -1 for a null entry.
  int FirstOf(std::size_t k) const { return entries_[k].first; }
  // Whether entry k holds this id (a null entry holds none).
  bool Holds(std::size_t k, std::string_view id) const {
    return entries_[k].first >= 0 && entries_[k].id == id;
  }
  // The first index with this id; -1 when none.
  int Find(std::string_view id) const;
  // Whether no record stands in two entries.
  bool RecordsUnique() const { return unique_; }

 private:
  struct Entry {
    const Data::StationRecord* record;  // compared only
    std::string id;
    int first;
  };
  std::vector<Entry> entries_;
  bool holds_ = false;
  bool unique_ = true;
  // First index by id, made on the first Find after a rebuild.
  mutable std::optional<FirstIndexTable> byId_;
};

}  // namespace Mirvel::Location
