// TourRecord: an ordered set of stations offered as one tour.
//
// Owner: the database root's tour list. Its `stations` are the root's
// station records (std::shared_ptr) once the database is linked. `Clone`
// shares the station records and copies the list. Thread rules: main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "data/NullableText.h"
#include "data/StationRecord.h"

namespace Mirvel::Data {

class TourRecord {
 public:
  NullableText tourID;
  bool active = false;
  std::vector<std::shared_ptr<StationRecord>> stations;  // in tour order

  std::shared_ptr<TourRecord> Clone() const { return std::make_shared<TourRecord>(*this); }
};

}  // namespace Mirvel::Data
