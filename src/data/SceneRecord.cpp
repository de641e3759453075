#include "data/SceneRecord.h"

#include "data/EulerAngles.h"
#include "data/RecordDates.h"
#include "data/RecordIds.h"

namespace Mirvel::Data {

SceneRecord::SceneRecord() : objects(*this) {}

SceneRecord::SceneRecord(const SceneRecord& other) = default;

std::shared_ptr<SceneRecord> SceneRecord::Clone() const {
  std::shared_ptr<SceneRecord> copy(new SceneRecord(*this));
  // The copied collection still points at the source scene; without this step, edits to the copy
  // would be announced as changes of the source.
  copy->objects.owner_ = copy.get();
  return copy;
}

// Different scenes may share a hash: "1" and "001" are unequal as ids, yet both give 1.
std::int32_t SceneRecord::GetHashCode() const { return ParseRecordNumber(sceneID).value_or(0); }

void SceneRecord::SetPosition(float x, float y, float z) {
  originRelX = x;
  originRelY = y;
  originRelZ = z;
}

void SceneRecord::SetOrientation(const glm::quat& rotation) {
  const glm::vec3 e = EulerAngles::FromRotation(rotation);
  orientationX = e.x;
  orientationY = e.y;
  orientationZ = e.z;
}

NullableText SceneRecord::FormatDatetime(std::string_view cultureName) const {
  // Returning early is what keeps a null date null.
  if (datetime.IsNull()) return datetime;
  return RecordDates::FormatForDisplay(datetime, cultureName);
}

}  // namespace Mirvel::Data
