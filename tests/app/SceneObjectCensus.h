// The census of the scene-object services: the media services of scene
// videos, and the scene manager's video templates carrying a video object.
#pragma once

#include <string>

#include "ar/scene/ARPOIManager.h"
#include "ar/scene/ARSceneManager.h"
#include "ar/scene/VideoObjectCollaborators.h"
#include "ar/scene/VideoPrefabBehaviour.h"
#include "content/VideoObjectServices.h"
#include "engine/Node.h"
#include "engine/World.h"

namespace Mirvel::App::Census {

template <class Gaps>
void TakeSceneObjectCensus(Gaps& g, Engine::World& world) {
  if (auto* services = g.template One<Content::VideoObjectServices>("VideoObjectServices"))
    g.Need(ARScene::IVideoObjectServices::Registered(world) == services, "VideoObjectServices",
           "not registered for scene videos");
  if (auto* gaze = g.template One<ARScene::ARPOIManager>("ARPOIManager"))
    g.Need(ARScene::ARPOIManager::Instance() == gaze, "ARPOIManager", "not the single instance");
  if (auto* scenes = world.FindComponent<ARScene::ARSceneManager>(true)) {
    g.Need(scenes->builtInPrefabs.count("builtin/Portal") == 1, "ARSceneManager", "no built-in portal template");
    for (const Engine::Template* templ : {&scenes->videoPrefab, &scenes->videoLoopPrefab}) {
      Engine::Node* holder = world.CreateNode("CensusHolder");
      holder->SetActive(false);
      Engine::Node* made = world.Instantiate(*templ, holder);
      g.Need(made->GetComponent<ARScene::VideoPrefabBehaviour>() != nullptr, "ARSceneManager",
             templ->name + " carries no video object");
      world.DestroyImmediate(holder);
    }
  }
}

}  // namespace Mirvel::App::Census
