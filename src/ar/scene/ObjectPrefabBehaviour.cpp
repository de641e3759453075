/*
 * Collects the video players under its node and sets their audio to full volume when the scene
 * manager reports its scenes initialized. Awake subscribes and DownloadContent fills the list. The
 * handler works on whatever the list holds at that moment, so collection has to come before the
 * event.
 */
#include "ar/scene/ObjectPrefabBehaviour.h"

#include "ar/scene/ARSceneManager.h"
#include "engine/AudioSource.h"
#include "engine/Node.h"
#include "engine/VideoPlayer.h"

namespace Mirvel::ARScene {

void ObjectPrefabBehaviour::FindVideoPlayers() {
  videoPlayers.clear();
  for (Engine::VideoPlayer* player : GetNode().GetComponentsInChildren<Engine::VideoPlayer>(true))
    videoPlayers.push_back(player->Weak<Engine::VideoPlayer>());
}

void ObjectPrefabBehaviour::DownloadContent(OnComplete onComplete, OnProgress onProgress) {
  FindVideoPlayers();
  if (onProgress) onProgress(1.0f);
  if (onComplete) onComplete(Results::Success);
}

void ObjectPrefabBehaviour::Awake() {
  // Only an existing manager: asking Instance() here would make one.
  if (!ARSceneManager::isInstantiated()) return;
  ARSceneManager* manager = ARSceneManager::Instance();
  if (!manager) return;
  // The callback holds a weak handle, so an event that arrives after the component is gone does
  // nothing.
  auto self = Weak<ObjectPrefabBehaviour>();
  initializedToken_ = manager->OnARScenesInitializedEvent.Subscribe([self] {
    if (ObjectPrefabBehaviour* me = self.Get()) me->OnARScenesInitialized();
  });
  Own(initializedToken_);
}

void ObjectPrefabBehaviour::OnARScenesInitialized() {
  for (const auto& weak : videoPlayers) {
    Engine::VideoPlayer* player = weak.Get();
    if (!player) continue;
    if (Engine::AudioSource* source = player->GetTargetAudioSource(0)) source->SetVolume(1.0f);
  }
  // Dropping the token makes the handler run once and turns IsWaitingForScenes false.
  initializedToken_.Remove();
}

void ObjectPrefabBehaviour::OnDestroy() {
  initializedToken_.Remove();
  AbstractSceneObjectBehaviour::OnDestroy();
}

}  // namespace Mirvel::ARScene
