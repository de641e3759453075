// ScenePoolManager: content objects kept per scene id. A second entry for an
// id is refused (logged as an error, the first entry stays).
// Owner: its node; the content objects are its children (Clear destroys them).
// Thread rules: main thread only.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "engine/Component.h"
#include "engine/Node.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Data {
class SceneRecord;
}

namespace Mirvel::UI {

class ScenePoolManager : public Engine::Component {
 public:
  // False when the id already has an entry.
  bool AddSceneContent(const Data::SceneRecord& scene, Engine::Node* content);
  // Null while nothing was added, for an unknown id and for a destroyed object.
  Engine::Node* GetSceneContent(const std::string& sceneID) const;
  // Destroys every child object, last child first.
  void Clear();

 private:
  std::optional<std::map<std::string, Engine::WeakPtr<Engine::Node>>> pool_;
};

}  // namespace Mirvel::UI
