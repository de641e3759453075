// StationOrdering: the distance table of the shown stations and the rules
// that order it: nearest first, regrouped by tags (anchored on-site stations
// first when the user is near one, freely placed ones first when far from
// all), pinned stations in front.
//
// Free functions on plain values, so the marker set and the benchmark share
// them. Thread rules: any thread (the records are only read).
#pragma once

#include <memory>
#include <vector>

#include "data/GeoLocation.h"

namespace Mirvel::Data {
class StationRecord;
}

namespace Mirvel::Location::StationOrdering {

struct DistanceEntry {
  float distance;  // metres, kept as float like every distance on the map
  std::shared_ptr<Data::StationRecord> station;
};
using DistanceTable = std::vector<DistanceEntry>;
using StationPtr = std::shared_ptr<Data::StationRecord>;
using Stations = std::vector<StationPtr>;

// Every active station of `candidates` with its distance from `from`, nearest
// first; equal distances keep the candidates' order.
DistanceTable BuildDistanceTable(const Stations& candidates, const Data::GeoLocation& from);

// Distance of the nearest entry tagged OnSite; 0 when there is none.
float ClosestAnchoredStationDistance(const DistanceTable& table);

// Regroups the table (each group keeping its distance order). With
// `closestAnchoredDistance` above `thresholdMeters`: freely placed stations
// with exactly one tag, then the other freely placed ones, then the rest;
// otherwise stations tagged only OnSite, then the others tagged OnSite, then
// the rest. Returns whether the user counts as far from every on-site
// station. An empty table is left as it is (and false returned).
bool SortByTagsAndDistance(DistanceTable& table, float closestAnchoredDistance, float thresholdMeters);

struct Ordered {
  Stations stations;
  bool isUserFarAwayToClosestTaggedStation = false;
};

// The ordering of `candidates` (the shown stations, in marker order) for a
// user at `from`: tags regroup only when a candidate carries one; the first
// `number` are kept, then the pinned candidates (active or not), in database
// order, are moved in front. `database` gives that order (first station with
// the same stationID). `number` <= 0 gives an empty result.
Ordered OrderStations(const Stations& candidates, const Stations& database, const Data::GeoLocation& from, int number,
                      float thresholdMeters);
// The same, for candidates held elsewhere (each pointer is read during the
// call only), so that a caller need not copy thousands of shared pointers.
Ordered OrderStations(const std::vector<const StationPtr*>& candidates, const Stations& database,
                      const Data::GeoLocation& from, int number, float thresholdMeters);

}  // namespace Mirvel::Location::StationOrdering
