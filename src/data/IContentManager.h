// IContentManager: what the database manager needs of tour progress (the
// location and tour-progress subsystem implements it): making a station and
// a scene current by plain assignment, as a fresh database does, without the
// change events that choosing a station raises.
//
// Owner: the tour-progress component; holders keep a weak handle.
// Thread rules: main thread only.
#pragma once

#include <memory>

namespace Mirvel::Data {

class SceneRecord;
class StationRecord;

class IContentManager {
 public:
  virtual ~IContentManager() = default;
  // Stores the station as the current one (null: none). Raises nothing.
  virtual void AssignCurrentStation(std::shared_ptr<StationRecord> station) = 0;
  // Stores the scene as the current one (null: none). Raises nothing.
  virtual void AssignCurrentScene(std::shared_ptr<SceneRecord> scene) = 0;
};

}  // namespace Mirvel::Data
