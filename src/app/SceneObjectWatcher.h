// A per-frame watcher of scene objects (for the transcript). They all live
// under the scene manager's content origin: scanning that subtree instead of
// the whole world keeps a frame of the app from paying for every node of its UI.
#pragma once

#include <vector>

#include "ar/scene/ARSceneManager.h"
#include "engine/Component.h"
#include "engine/Node.h"
#include "engine/WeakPtr.h"

namespace Mirvel::App {

class SceneObjectWatcher : public Engine::Component {
 public:
  Engine::WeakPtr<ARScene::ARSceneManager> scenes;

 protected:
  template <class T>
  std::vector<T*> SceneObjects(bool includeInactive) const {
    const ARScene::ARSceneManager* manager = scenes.Get();
    Engine::Node* origin = manager ? manager->objectsOrigin.Get() : nullptr;
    if (!origin) return {};
    return origin->GetComponentsInChildren<T>(includeInactive);
  }
};

}  // namespace Mirvel::App
