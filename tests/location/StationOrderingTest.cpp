#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/GeoLocation.h"
#include "data/RecordIds.h"
#include "data/StationRecord.h"
#include "location/StationOrdering.h"

namespace Mirvel::Location::StationOrdering {
namespace {

// Stations on a few shared spots (so distances tie), some tagged, some
// freely placed, a few inactive.
Stations MakeStations(int count) {
  Stations stations;
  for (int i = 0; i < count; ++i) {
    auto s = std::make_shared<Data::StationRecord>();
    s->stationID = Data::FormatRecordId(i + 1);
    s->active = i % 11 != 3;
    s->latitude = 48.0 + (i * 7 % 5) * 0.001;
    s->longitude = 11.0 + (i * 3 % 4) * 0.001;
    if (i % 3 == 0) s->tags.push_back(Data::Tag::OnSite);
    if (i % 4 == 1) s->tags.push_back(Data::Tag::HomeMode);
    if (i % 2 == 0) s->calibrationMode = Data::CalibrationMode::FreePlacement;
    stations.push_back(s);
  }
  return stations;
}

// Keeping only the first few gives exactly the first few of the full
// ordering (distance, then tag groups, ties in candidate order), near an
// on-site station and far from all, with and without tags.
TEST(StationOrdering, TheKeptFewAreTheHeadOfTheFullOrdering) {
  Stations all = MakeStations(40);
  Stations untagged = MakeStations(40);
  for (auto& s : untagged) s->tags.clear();
  for (Stations* stations : {&all, &untagged})
    for (const float threshold : {0.0f, 1e7f})
      for (const int number : {1, 2, 5, 17, 39, 40, 100}) {
        SCOPED_TRACE("threshold " + std::to_string(threshold) + ", number " + std::to_string(number));
        const Data::GeoLocation from{48.0015, 11.0005};
        DistanceTable table = BuildDistanceTable(*stations, from);
        bool far = false;
        if (stations == &all) far = SortByTagsAndDistance(table, ClosestAnchoredStationDistance(table), threshold);
        Stations expected;
        for (std::size_t i = 0; i < table.size() && i < static_cast<std::size_t>(number); ++i)
          expected.push_back(table[i].station);
        const Ordered got = OrderStations(*stations, *stations, from, number, threshold);
        EXPECT_EQ(got.stations, expected);
        EXPECT_EQ(got.isUserFarAwayToClosestTaggedStation, far);
      }
}

}  // namespace
}  // namespace Mirvel::Location::StationOrdering
