// CloudAnchorRecord: one hosted cloud anchor of a station, with its offsets
// to the station's main anchor.
//
// Owner: shared by reference (std::shared_ptr) from its station; `Clone` is a
// shallow copy that shares the pose records. Thread rules: main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "data/NullableText.h"
#include "data/PoseRecord.h"
#include "data/TourEnums.h"

namespace Mirvel::Data {

class CloudAnchorRecord {
 public:
  NullableText cloudAnchorID;
  // A database timestamp ("2024-03-05T14-07-09Z"); none when not hosted yet.
  std::optional<std::string> cloudAnchorExpiryDate;
  CloudAnchorType cloudAnchorType = CloudAnchorType::Local;
  std::shared_ptr<PoseRecord> offsetFromMain;  // may be null
  std::shared_ptr<PoseRecord> offsetToMain;    // may be null

  std::shared_ptr<CloudAnchorRecord> Clone() const { return std::make_shared<CloudAnchorRecord>(*this); }
};

}  // namespace Mirvel::Data
