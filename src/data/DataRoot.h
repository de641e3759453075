// DataRoot: the whole tour database: every scene, the tours, every station,
// free per-project fields, and the timestamp and login of the last save.
//
// Owner: the database manager holds the adopted root (std::shared_ptr); its
// `scenes` and `stations` lists own the scene and station records, which
// stations and tours reference once LinkByIds has run. Thread rules: main
// thread; DeepCopy gives an independent graph that another thread may read.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/OrderedTextMap.h"
#include "data/SceneRecord.h"
#include "data/StationRecord.h"
#include "data/TourRecord.h"

namespace Mirvel::Data {

class DataRoot {
 public:
  std::int32_t version = 0;     // carried; nothing reads it
  float angleOffset = 0.0f;     // carried; nothing reads it
  std::vector<std::shared_ptr<SceneRecord>> scenes;
  std::vector<std::shared_ptr<TourRecord>> tours;
  std::vector<std::shared_ptr<StationRecord>> stations;
  OrderedTextMap projectSpecificFields;  // read by key, such as "podcastURL"
  std::optional<std::string> timestamp;  // "2024-03-05T14-07-09Z"
  std::optional<std::string> login;      // e-mail of the user at the last save

  // Replaces each station's scenes by the root's scenes with the same
  // `sceneID` text (the first such scene), and each tour's stations by the
  // root's stations with the same `stationID` text, keeping their order.
  // A null id matches only a null id, not the empty one. Entries whose id
  // the root lacks are dropped; duplicates stay duplicated.
  // Running it again changes nothing.
  void LinkByIds();

  // A copy of the whole graph that shares no record with this one. Records
  // referenced twice here (a station in a tour and in the station list) are
  // one record in the copy too. Announces no scene-object changes.
  std::shared_ptr<DataRoot> DeepCopy() const;
};

}  // namespace Mirvel::Data
