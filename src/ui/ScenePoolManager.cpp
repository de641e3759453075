/*
 * Maps scene ids to weak references, so an entry does not keep its content object alive; the map
 * itself is created by the first add.
 */
#include "ui/ScenePoolManager.h"

#include "data/SceneRecord.h"
#include "engine/Log.h"
#include "engine/World.h"

namespace Mirvel::UI {

bool ScenePoolManager::AddSceneContent(const Data::SceneRecord& scene, Engine::Node* content) {
  if (!pool_) pool_.emplace();
  // A null content still takes the id, and looking it up then gives null.
  Engine::WeakPtr<Engine::Node> weak = content ? content->Weak() : Engine::WeakPtr<Engine::Node>();
  if (!pool_->emplace(scene.sceneID, weak).second) {
    Engine::Log::Error("ScenePoolManager: an entry for scene '" + scene.sceneID + "' already exists");
    return false;
  }
  return true;
}

Engine::Node* ScenePoolManager::GetSceneContent(const std::string& sceneID) const {
  if (!pool_) return nullptr;
  auto it = pool_->find(sceneID);
  return it == pool_->end() ? nullptr : it->second.Get();
}

void ScenePoolManager::Clear() {
  Engine::Node& node = GetNode();
  // Counting down keeps the remaining indices valid if a child leaves the list at once; with no
  // children the body is not entered.
  for (std::size_t i = node.ChildCount(); i-- > 0;) GetWorld().Destroy(node.Child(i));
}

}  // namespace Mirvel::UI
