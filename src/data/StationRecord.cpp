/*
 * Finds a station's place in a list, tests for an earth-referenced anchor and maintains the tag
 * list. AddTag asks HasTag first, so tags added through it occur once, and RemoveTag erases the
 * first match.
 */
#include "data/StationRecord.h"

#include <algorithm>

#include "engine/Log.h"

namespace Mirvel::Data {

int StationRecord::GetOrder(const std::vector<std::shared_ptr<StationRecord>>& stations) const {
  // Null entries are skipped but still count towards the index: in [null, match] the result is 1.
  for (std::size_t i = 0; i < stations.size(); ++i)
    if (stations[i] && stations[i]->stationID == stationID) return static_cast<int>(i);
  return -1;
}

bool StationRecord::HasECA() const {
  // Without a main anchor, neither a valid anchorPose nor a LocalEarth additional anchor counts.
  if (!mainCloudAnchor) return false;
  if (mainCloudAnchor->cloudAnchorType == CloudAnchorType::LocalEarth || anchorPose.isValid) return true;
  return std::any_of(additionalCloudAnchors.begin(), additionalCloudAnchors.end(), [](const auto& anchor) {
    return anchor && anchor->cloudAnchorType == CloudAnchorType::LocalEarth;
  });
}

void StationRecord::AddTag(Tag tag) {
  if (HasTag(tag)) {
    Engine::Log::Info("The tag was already assigned to station " + stationID);
    return;
  }
  tags.push_back(tag);
}

bool StationRecord::HasTag(Tag tag) const { return std::find(tags.begin(), tags.end(), tag) != tags.end(); }

void StationRecord::RemoveTag(Tag tag) {
  const auto it = std::find(tags.begin(), tags.end(), tag);
  if (it == tags.end()) {
    Engine::Log::Info("Station " + stationID + " was never tagged as " + TagName(tag));
    return;
  }
  tags.erase(it);
}

}  // namespace Mirvel::Data
