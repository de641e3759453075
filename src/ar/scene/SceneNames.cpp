/*
 * Looks up the scene layer's index afresh in the given world.
 */
#include "ar/scene/SceneNames.h"

#include "engine/World.h"

namespace Mirvel::ARScene::SceneNames {

int SceneLayer(const Engine::World& world) { return world.NameToLayer(kSceneLayer); }

}  // namespace Mirvel::ARScene::SceneNames
