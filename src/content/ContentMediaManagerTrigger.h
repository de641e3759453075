// ContentMediaManagerTrigger: a scene-object component for content authors.
// While its scene is active it pauses the audio sources and video players
// listed on it whenever another media player starts (a pause with another
// instance id), and TriggerGlobalPause, bound to the content's controls,
// raises the media pause itself.
//
// Entries whose object is gone are dropped from their list at the next
// pause. A clone of the template gets its own instance id and its lists
// moved to the cloned objects.
// Owner: its node in a content template. Thread rules: main thread only.
#pragma once

#include <vector>

#include "ar/scene/AbstractSceneObjectBehaviour.h"
#include "content/MediaManager.h"
#include "engine/AudioSource.h"
#include "engine/Event.h"
#include "engine/VideoPlayer.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Content {

class ContentMediaManagerTrigger : public ARScene::AbstractSceneObjectBehaviour {
 public:
  ContentMediaManagerTrigger() = default;
  // Copies the lists, not the subscription.
  ContentMediaManagerTrigger(const ContentMediaManagerTrigger& other);

  // Filled by the content author.
  std::vector<Engine::WeakPtr<Engine::AudioSource>> audioSources;
  std::vector<Engine::WeakPtr<Engine::VideoPlayer>> videoPlayers;

  int InstanceId() const { return instanceId_.Value(); }

  // Nothing to load: progress 1, then Success, at once.
  void DownloadContent(OnComplete onComplete, OnProgress onProgress) override;
  void OnAddedToScene() override {}
  void OnSceneActivated() override;
  void OnSceneDeactivated() override;

  // Raises the media pause with this component's id.
  void TriggerGlobalPause();

 protected:
  void OnDisable() override;
  void OnDestroy() override;
  void OnCloned(const Engine::CloneMap& map) override;

 private:
  void OnPause(int id);

  MediaInstanceId instanceId_;
  Engine::EventToken pauseToken_;
};

}  // namespace Mirvel::Content
