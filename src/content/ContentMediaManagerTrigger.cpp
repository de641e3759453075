/*
 * Listens to the app-wide media pause between scene activation and deactivation, and pauses its
 * listed players and sources when another instance raised it. The same component can raise that
 * pause itself, and its instance id is what separates the two roles. Disabling or destroying it
 * also ends the subscription.
 */
#include "content/ContentMediaManagerTrigger.h"

#include <algorithm>

#include "engine/CloneMap.h"

namespace Mirvel::Content {

ContentMediaManagerTrigger::ContentMediaManagerTrigger(const ContentMediaManagerTrigger& other)
    : ARScene::AbstractSceneObjectBehaviour(other), audioSources(other.audioSources), videoPlayers(other.videoPlayers) {}

void ContentMediaManagerTrigger::DownloadContent(OnComplete onComplete, OnProgress onProgress) {
  if (onProgress) onProgress(1.0f);
  if (onComplete) onComplete(Results::Success);
}

void ContentMediaManagerTrigger::OnSceneActivated() {
  MediaManager* media = MediaManager::Instance();
  if (!media) return;
  // Dropping the old token first keeps a repeated activation from pausing everything twice per
  // event.
  pauseToken_.Remove();
  auto self = Weak<ContentMediaManagerTrigger>();
  pauseToken_ = media->OnPauseTriggered.Subscribe([self](int id) {
    if (auto* s = self.Get()) s->OnPause(id);
  });
}

// Removing a token is harmless once the media manager has gone.
void ContentMediaManagerTrigger::OnSceneDeactivated() { pauseToken_.Remove(); }

void ContentMediaManagerTrigger::OnDisable() { pauseToken_.Remove(); }

void ContentMediaManagerTrigger::OnDestroy() {
  pauseToken_.Remove();
  ARScene::AbstractSceneObjectBehaviour::OnDestroy();
}

void ContentMediaManagerTrigger::OnCloned(const Engine::CloneMap& map) {
  for (auto& source : audioSources) source = map.Map(source);
  for (auto& player : videoPlayers) player = map.Map(player);
}

void ContentMediaManagerTrigger::TriggerGlobalPause() {
  if (MediaManager* media = MediaManager::Instance()) media->TriggerGlobalPause(InstanceId());
}

void ContentMediaManagerTrigger::OnPause(int id) {
  // The sender's own media keeps playing: if trigger 7 raises the pause, 7 returns here while
  // trigger 9 goes on to pause its lists.
  if (id == InstanceId()) return;
  std::erase_if(videoPlayers, [](const Engine::WeakPtr<Engine::VideoPlayer>& p) { return !p; });
  // The loop walks a copy, so a list changed during Pause cannot invalidate the iteration.
  for (auto& player : std::vector(videoPlayers))
    if (auto* p = player.Get()) p->Pause();
  std::erase_if(audioSources, [](const Engine::WeakPtr<Engine::AudioSource>& s) { return !s; });
  for (auto& source : std::vector(audioSources))
    if (auto* s = source.Get()) s->Pause();
}

}  // namespace Mirvel::Content
