// StationRecord: a place on the map with one or more scenes, how AR finds
// its content origin there (calibration mode, cloud anchors, world map,
// geospatial pose), its period of activity, intro media and no-AR content.
//
// Owner: the database root's station list owns the records; tours hold the
// same records (std::shared_ptr). Stations compare and hash by
// `stationIDInt`, not by the `stationID` text. `Clone` is shallow: it shares
// the scene, object and cloud-anchor records and copies the lists that hold
// them. Thread rules: main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/AnchorPose.h"
#include "data/CloudAnchorRecord.h"
#include "data/LocalizedAssets.h"
#include "data/NullableText.h"
#include "data/SceneObjectRecord.h"
#include "data/SceneRecord.h"
#include "data/TourEnums.h"

namespace Mirvel::Data {

class StationRecord {
 public:
  NullableText stationID;  // such as "001"
  std::int32_t stationIDInt = 0;
  bool active = true;
  bool isHomeStation = false;
  bool isARStation = true;
  NullableText titleTerm;
  CalibrationMode calibrationMode = CalibrationMode::ImageMarker;
  NullableText worldmapFilename;
  float worldmapExtent = 0.0f;  // carried; nothing reads it
  float angleZtoNorth = 0.0f;
  bool useMultiUser = false;
  double latitude = 0.0;
  double longitude = 0.0;
  AnchorPose anchorPose;
  NullableText fromDateTime;  // "yyyy/MM/dd"; empty: no limit
  NullableText toDateTime;
  NullableText dateTime;
  bool useCloudAnchors = false;
  std::shared_ptr<CloudAnchorRecord> mainCloudAnchor;  // may be null
  std::vector<std::shared_ptr<CloudAnchorRecord>> additionalCloudAnchors;
  std::vector<std::shared_ptr<SceneRecord>> scenes;  // in order; the root's records once linked
  bool isPinned = false;
  std::int32_t numberOfStationsToUnlock = 0;
  LocalizedAssets introAudio;
  bool playFirstVideoInFullscreenAutomatically = false;  // carried; nothing reads it
  LocalizedAssets introVideoLocalized;
  NullableText noARTextTerm;
  std::vector<std::shared_ptr<SceneObjectRecord>> noARObjects;
  std::shared_ptr<SceneObjectRecord> thumbnailObject = std::make_shared<SceneObjectRecord>();  // never null
  std::vector<Tag> tags;

  std::shared_ptr<StationRecord> Clone() const { return std::make_shared<StationRecord>(*this); }

  // Same `stationIDInt`; false for null.
  bool Equals(const StationRecord* other) const { return other && other->stationIDInt == stationIDInt; }
  bool operator==(const StationRecord& other) const { return other.stationIDInt == stationIDInt; }
  std::int32_t GetHashCode() const { return stationIDInt; }
  const std::string& ToString() const { return stationID; }

  // Index of the first station in `stations` whose `stationID` text equals
  // this one's; -1 when none does. The database manager passes its list.
  int GetOrder(const std::vector<std::shared_ptr<StationRecord>>& stations) const;

  // Whether the station has an earth-referenced anchor: a main cloud anchor,
  // and that anchor or any additional one is LocalEarth or the anchor pose is
  // valid.
  bool HasECA() const;

  // Adds the tag unless present; then logs "The tag was already assigned to
  // station " + stationID to the console instead.
  void AddTag(Tag tag);
  bool HasTag(Tag tag) const;
  // Removes the tag; when absent, logs "Station " + stationID + " was never
  // tagged as " + the tag's name.
  void RemoveTag(Tag tag);
};

}  // namespace Mirvel::Data
