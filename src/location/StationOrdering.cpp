#include "location/StationOrdering.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "data/StationRecord.h"
#include "location/CurrentLocationManager.h"

namespace Mirvel::Location::StationOrdering {

namespace {

bool HasOnlyTag(const Data::StationRecord& s, Data::Tag tag) { return s.tags.size() == 1 && s.tags.front() == tag; }

// The group a station falls in when the table is regrouped by tags.
int TagGroup(const Data::StationRecord& s, bool far) {
  if (far) {
    if (s.calibrationMode != Data::CalibrationMode::FreePlacement) return 2;
    return s.tags.size() == 1 ? 0 : 1;
  }
  if (HasOnlyTag(s, Data::Tag::OnSite)) return 0;
  return s.HasTag(Data::Tag::OnSite) ? 1 : 2;
}

DistanceTable UnsortedDistanceTable(const Stations& candidates, const Data::GeoLocation& from) {
  DistanceTable table;
  table.reserve(candidates.size());
  for (const auto& station : candidates) {
    if (!station || !station->active) continue;
    const double d = CurrentLocationManager::GeoDistance(from.latitude, from.longitude, station->latitude, station->longitude);
    table.push_back({static_cast<float>(d), station});
  }
  return table;
}

}  // namespace

DistanceTable BuildDistanceTable(const Stations& candidates, const Data::GeoLocation& from) {
  DistanceTable table = UnsortedDistanceTable(candidates, from);
  std::stable_sort(table.begin(), table.end(),
                   [](const DistanceEntry& a, const DistanceEntry& b) { return a.distance < b.distance; });
  return table;
}

float ClosestAnchoredStationDistance(const DistanceTable& table) {
  bool found = false;
  float best = 0.0f;
  for (const auto& entry : table) {
    if (!entry.station->HasTag(Data::Tag::OnSite)) continue;
    if (!found || entry.distance < best) best = entry.distance;
    found = true;
  }
  return best;
}

bool SortByTagsAndDistance(DistanceTable& table, float closestAnchoredDistance, float thresholdMeters) {
  if (table.empty()) return false;
  const bool far = closestAnchoredDistance > thresholdMeters;
  auto group = [far](const Data::StationRecord& s) { return TagGroup(s, far); };
  // Three buckets filled in table order keep each group's distance order.
  std::array<DistanceTable, 3> groups;
  for (auto& entry : table) groups[group(*entry.station)].push_back(std::move(entry));
  table.clear();
  for (auto& g : groups) std::move(g.begin(), g.end(), std::back_inserter(table));
  return far;
}

namespace {

// The database order of the pinned stations' ids (first station with the
// id), in one pass over the database that stops once all are found. A small
// filter on each id's length and last two characters lets most entries by
// without hashing their id.
class PinnedOrder {
 public:
  PinnedOrder(const Stations& pinned, const Stations& database) {
    for (const auto& s : pinned) {
      order_.emplace(s->stationID, -1);
      Mark(s->stationID.Text());
    }
    std::size_t unresolved = order_.size();
    for (int i = 0; i < static_cast<int>(database.size()) && unresolved > 0; ++i) {
      if (!database[i]) continue;
      const std::string& id = database[i]->stationID.Text();
      if (!Marked(id)) continue;
      auto it = order_.find(id);
      if (it != order_.end() && it->second < 0) {
        it->second = i;
        --unresolved;
      }
    }
  }
  int Of(const Data::StationRecord& s) const { return order_.at(s.stationID); }

 private:
  static std::size_t Bit(std::string_view id) {
    const std::size_t n = id.size();
    const unsigned last = n > 0 ? static_cast<unsigned char>(id[n - 1]) : 0u;
    const unsigned before = n > 1 ? static_cast<unsigned char>(id[n - 2]) : 0u;
    return (n * 7919u + last * 131u + before) & (kBits - 1);
  }
  void Mark(std::string_view id) { filter_[Bit(id) / 64] |= std::uint64_t{1} << (Bit(id) % 64); }
  bool Marked(std::string_view id) const { return filter_[Bit(id) / 64] >> (Bit(id) % 64) & 1u; }

  static constexpr std::size_t kBits = 4096;
  std::array<std::uint64_t, kBits / 64> filter_{};
  std::unordered_map<std::string, int> order_;
};

// `candidate(i)` gives the i-th candidate's shared pointer (of `count`);
// the candidates are read in place and only the kept ones are copied.
template <class Candidate>
Ordered OrderCandidates(std::size_t count, Candidate candidate, const Stations& database,
                        const Data::GeoLocation& from, int number, float thresholdMeters) {
  Ordered result;
  if (number <= 0 || count == 0) return result;

  // Only the first `number` are kept: they are picked by a partial sort on
  // (tag group, distance, candidate order), the order a full stable sort
  // and regrouping would give them. One walk over the candidates reads each
  // record once and keeps plain values; the records are taken again only
  // for the entries kept.
  struct Rank {
    int group;
    float distance;
    std::size_t index;  // among the candidates
  };
  std::vector<Rank> ranks;
  std::vector<std::array<std::int8_t, 2>> groups;  // near, far
  ranks.reserve(count);
  groups.reserve(count);
  Stations pinned;  // active or not, in candidate order
  bool anyTagged = false;
  bool anyAnchored = false;
  float closestAnchored = 0.0f;
  const CurrentLocationManager::GeoDistanceFrom user(from.latitude, from.longitude);
  constexpr std::size_t kAhead = 6;  // records lie all over memory: fetched ahead
  for (std::size_t i = 0; i < count; ++i) {
    if (i + kAhead < count)
      if (const Data::StationRecord* next = candidate(i + kAhead).get()) {
        __builtin_prefetch(&next->active);
        __builtin_prefetch(&next->latitude);
        __builtin_prefetch(&next->isPinned);
        __builtin_prefetch(&next->tags);
      }
    const Data::StationRecord* station = candidate(i).get();
    if (!station) continue;
    if (!station->tags.empty()) anyTagged = true;
    if (station->isPinned) pinned.push_back(candidate(i));
    if (!station->active) continue;
    const float d = static_cast<float>(user.To(station->latitude, station->longitude));
    if (station->HasTag(Data::Tag::OnSite) && (!anyAnchored || d < closestAnchored)) {
      closestAnchored = d;
      anyAnchored = true;
    }
    ranks.push_back({0, d, i});
    groups.push_back({static_cast<std::int8_t>(TagGroup(*station, false)),
                      static_cast<std::int8_t>(TagGroup(*station, true))});
  }
  const bool far = anyTagged && !ranks.empty() && closestAnchored > thresholdMeters;
  result.isUserFarAwayToClosestTaggedStation = far;
  if (anyTagged)
    for (std::size_t k = 0; k < ranks.size(); ++k) ranks[k].group = groups[k][far ? 1 : 0];
  const std::size_t keep = std::min(ranks.size(), static_cast<std::size_t>(number));
  std::partial_sort(ranks.begin(), ranks.begin() + static_cast<std::ptrdiff_t>(keep), ranks.end(),
                    [](const Rank& a, const Rank& b) {
                      if (a.group != b.group) return a.group < b.group;
                      if (a.distance < b.distance) return true;
                      if (b.distance < a.distance) return false;
                      return a.index < b.index;
                    });
  Stations kept;
  kept.reserve(keep);
  for (std::size_t i = 0; i < keep; ++i) kept.push_back(candidate(ranks[i].index));

  if (pinned.empty()) {
    result.stations = std::move(kept);
    return result;
  }

  const PinnedOrder order(pinned, database);
  std::stable_sort(pinned.begin(), pinned.end(),
                   [&order](const auto& a, const auto& b) { return order.Of(*a) < order.Of(*b); });

  std::unordered_set<const Data::StationRecord*> pinnedSet;
  for (const auto& s : pinned) pinnedSet.insert(s.get());
  result.stations = std::move(pinned);
  for (auto& s : kept)
    if (!pinnedSet.count(s.get())) result.stations.push_back(std::move(s));
  return result;
}

}  // namespace

Ordered OrderStations(const Stations& candidates, const Stations& database, const Data::GeoLocation& from, int number,
                      float thresholdMeters) {
  return OrderCandidates(
      candidates.size(), [&candidates](std::size_t i) -> const StationPtr& { return candidates[i]; }, database, from,
      number, thresholdMeters);
}

Ordered OrderStations(const std::vector<const StationPtr*>& candidates, const Stations& database,
                      const Data::GeoLocation& from, int number, float thresholdMeters) {
  return OrderCandidates(
      candidates.size(), [&candidates](std::size_t i) -> const StationPtr& { return *candidates[i]; }, database, from,
      number, thresholdMeters);
}

}  // namespace Mirvel::Location::StationOrdering
