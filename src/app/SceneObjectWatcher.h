// A per-frame watcher of scene objects (for the transcript). They all live
// under the scene manager's content origin: scanning that subtree instead of
// the whole world keeps a frame of the app from paying for every node of its
// UI, and the scan is kept until the world's tree changes, so a frame with
// hundreds of scene objects and nothing made, moved or (de)activated pays
// nothing for it. Each watcher asks for one kind of component.
#pragma once

#include <cstdint>
#include <typeindex>
#include <optional>
#include <typeinfo>
#include <vector>

#include "ar/scene/ARSceneManager.h"
#include "engine/Component.h"
#include "engine/Node.h"
#include "engine/WeakPtr.h"
#include "engine/World.h"

namespace Mirvel::App {

class SceneObjectWatcher : public Engine::Component {
 public:
  Engine::WeakPtr<ARScene::ARSceneManager> scenes;

 protected:
  template <class T>
  std::vector<T*> SceneObjects(bool includeInactive) {
    const ARScene::ARSceneManager* manager = scenes.Get();
    Engine::Node* origin = manager ? manager->objectsOrigin.Get() : nullptr;
    if (!origin) return {};
    const std::uint64_t stamp = GetWorld().HierarchyStamp();
    const std::type_index type(typeid(T));
    if (!scan_ || scan_->stamp != stamp || scan_->origin != origin->Id() || scan_->type != type ||
        scan_->includeInactive != includeInactive) {
      Scan scan{stamp, origin->Id(), type, includeInactive, {}};
      for (T* t : origin->GetComponentsInChildren<T>(includeInactive)) scan.found.push_back(t);
      scan_ = std::move(scan);
    }
    std::vector<T*> out;
    out.reserve(scan_->found.size());
    for (Engine::Component* c : scan_->found) out.push_back(static_cast<T*>(c));
    return out;
  }

 private:
  struct Scan {
    std::uint64_t stamp;
    Engine::NodeId origin;
    std::type_index type;
    bool includeInactive;
    std::vector<Engine::Component*> found;
  };
  std::optional<Scan> scan_;
};

}  // namespace Mirvel::App
