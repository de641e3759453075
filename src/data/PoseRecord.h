// PoseRecord: an offset between two cloud anchors (position in metres and a
// turn about the vertical in degrees), held by a CloudAnchorRecord.
//
// Owner: shared by reference (std::shared_ptr) like every tour record; a null
// pointer is a missing pose. Thread rules: main thread, like the records.
#pragma once

#include <memory>

namespace Mirvel::Data {

class PoseRecord {
 public:
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float angleOffsetY = 0.0f;

  std::shared_ptr<PoseRecord> Clone() const { return std::make_shared<PoseRecord>(*this); }
  bool operator==(const PoseRecord&) const = default;
};

}  // namespace Mirvel::Data
