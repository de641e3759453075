/*
 * Keeps a copy of each listed station's pointer and id and finds from it the first index that
 * carries an id. A walk compares the list with the copy, and EndWalk rebuilds the copy if
 * something differed. Lookups read the copy, so a changed list or id shows up only after the next
 * walk.
 */
#include "location/StationIdIndex.h"

#include <cstdint>
#include <functional>

#include "data/StationRecord.h"

namespace Mirvel::Location {

namespace {

std::size_t IdHash(std::string_view id) { return std::hash<std::string_view>{}(id); }

std::size_t PointerHash(const void* p) {
  return static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(p) >> 4) * 0x9E3779B97F4A7C15ull;
}

}  // namespace

void StationIdIndex::Walk(std::size_t k, const Data::StationRecord* station) {
  if (!holds_) return;
  const Entry& entry = entries_[k];
  // The id is compared too, since a record can be given another id in place.
  if (entry.record != station || (station && entry.id != station->stationID.Text())) holds_ = false;
}

bool StationIdIndex::EndWalk(const Stations& list) {
  if (holds_) return false;
  const int count = static_cast<int>(list.size());
  entries_.resize(list.size());
  FirstIndexTable ids(list.size());
  FirstIndexTable records(list.size());
  unique_ = true;
  for (int k = 0; k < count; ++k) {
    const Data::StationRecord* station = list[k].get();
    Entry& entry = entries_[k];
    entry.record = station;
    if (!station) {
      entry.id.clear();
      entry.first = -1;
      continue;
    }
    entry.id = station->stationID.Text();
    // Ids A, B, A give first 0, 1, 0. A null station has -1 and so stays out of the id table.
    // unique_ below is about repeated records, not repeated ids.
    entry.first = ids.FindOrAdd(IdHash(entry.id), k, [this, &entry](int j) { return entries_[j].id == entry.id; });
    if (records.FindOrAdd(PointerHash(station), k, [this, station](int j) { return entries_[j].record == station; }) != k)
      unique_ = false;
  }
  byId_.reset();
  holds_ = true;
  return true;
}

void StationIdIndex::Refresh(const Stations& list) {
  constexpr std::size_t kAhead = 8;  // the records lie all over memory
  BeginWalk(list.size());
  for (std::size_t k = 0; k < list.size() && holds_; ++k) {
    if (k + kAhead < list.size())
      if (const Data::StationRecord* next = list[k + kAhead].get()) __builtin_prefetch(&next->stationID);
    Walk(k, list[k].get());
  }
  EndWalk(list);
}

int StationIdIndex::Find(std::string_view id) const {
  // The table is built by the first lookup after a rebuild, so this const method can write:
  // threads must not make that first call together.
  if (!byId_) {
    byId_.emplace(entries_.size());
    for (int k = 0; k < static_cast<int>(entries_.size()); ++k)
      if (entries_[k].first == k)
        byId_->FindOrAdd(IdHash(entries_[k].id), k, [this, k](int j) { return entries_[j].id == entries_[k].id; });
  }
  return byId_->Find(IdHash(id), [this, id](int j) { return entries_[j].id == id; });
}

}  // namespace Mirvel::Location
