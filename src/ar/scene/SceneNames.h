// SceneNames: the names, tags and layer by which AR scene nodes are made and
// found again: a scene root is named by its scene's sceneID, a scene object
// by its record's objectID.
// Thread rules: constants; SceneLayer on the main thread.
#pragma once

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::ARScene::SceneNames {

inline constexpr const char* kScenePrefabTag = "varevedodoScenePrefab";
inline constexpr const char* kObjectPrefabTag = "varevedodoObjectPrefab";
inline constexpr const char* kNavigationTargetName = "NavigationTargetObject";
inline constexpr const char* kNavigationTargetTag = "navigationTargetObject";
inline constexpr const char* kSceneOriginName = "SceneOrigin";
// Scene roots, the two markers and the nodes of templates and models.
inline constexpr const char* kSceneLayer = "VareVedodos";

// The layer's index in `world`; -1 when the world has no layer of that name.
int SceneLayer(const Engine::World& world);

}  // namespace Mirvel::ARScene::SceneNames
