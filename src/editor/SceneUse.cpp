/*
 * Answers two questions about use by scanning the whole database on each call: whether a station
 * lists a scene, and which scenes hold an asset.
 */
#include "editor/SceneUse.h"

#include "data/DatabaseManager.h"
#include "data/SceneObjectRecord.h"
#include "data/SceneRecord.h"
#include "data/StationRecord.h"

namespace Mirvel::Editor {

bool IsSceneListedByOtherStation(Data::DatabaseManager& db, const Data::SceneRecord& scene,
                                 const Data::StationRecord* except) {
  for (const auto& station : db.stations()) {
    // The excepted station is matched by pointer, so it must be the database's own record; with
    // null, every station is searched. Scenes are matched by id, so another record with the same
    // id counts.
    if (!station || station.get() == except) continue;
    for (const auto& listed : station->scenes)
      if (listed && listed->sceneID == scene.sceneID) return true;
  }
  return false;
}

std::vector<std::string> ScenesUsingAsset(Data::DatabaseManager& db, const std::string& address) {
  std::vector<std::string> ids;
  // An empty address would equal every path an object leaves empty.
  if (address.empty()) return ids;
  for (const auto& scene : db.scenes()) {
    if (!scene) continue;
    for (const auto& object : scene->objects) {
      if (!object) continue;
      const bool uses = object->imagePath.Text() == address || object->videoPath.Text() == address ||
                        object->audioPath.Text() == address || object->prefabPath.Text() == address ||
                        object->gltfPath.Text() == address;
      if (uses) {
        ids.push_back(scene->sceneID.Text());
        // One match is enough: a scene with three objects using the asset adds its id once.
        break;
      }
    }
  }
  return ids;
}

}  // namespace Mirvel::Editor
