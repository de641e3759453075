// SceneUse: who still uses a scene or an asset, asked before the editor
// deletes one: a scene listed by another station stays in the database when
// a station or one of its scene cards goes, and deleting a CMS asset warns
// with the scenes whose objects still show it.
// Thread rules: main thread only (reads the database's records).
#pragma once

#include <string>
#include <vector>

namespace Mirvel::Data {
class DatabaseManager;
class SceneRecord;
class StationRecord;
}  // namespace Mirvel::Data

namespace Mirvel::Editor {

// Some station other than `except` lists the scene (matched by id).
bool IsSceneListedByOtherStation(Data::DatabaseManager& db, const Data::SceneRecord& scene,
                                 const Data::StationRecord* except);

// The ids of the scenes with an object whose image, video, audio, template
// or glTF path is `address`, in database order, each once.
std::vector<std::string> ScenesUsingAsset(Data::DatabaseManager& db, const std::string& address);

}  // namespace Mirvel::Editor
