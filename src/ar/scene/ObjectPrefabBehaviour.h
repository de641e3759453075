// ObjectPrefabBehaviour: the scene-object component of content templates and
// glTF models. It has nothing to load: DownloadContent collects the video
// players of its tree and answers Success at once. Once the scene build has
// completed (the scene manager's OnARScenesInitialized, heard once) it turns
// up the audio of those players: templates keep it down while they load so
// nothing blares during a build.
//
// Guarantees: the handler runs at most once; a component created before any
// scene manager exists does not create one. Owner: the template's node.
// Thread rules: main thread only.
#pragma once

#include <vector>

#include "ar/scene/AbstractSceneObjectBehaviour.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class VideoPlayer;
}

namespace Mirvel::ARScene {

class ObjectPrefabBehaviour : public AbstractSceneObjectBehaviour {
 public:
  ObjectPrefabBehaviour() = default;
  // Players are collected again on the copy; the subscription is its own.
  ObjectPrefabBehaviour(const ObjectPrefabBehaviour& other) : AbstractSceneObjectBehaviour(other) {}

  // Every video player of the node's tree, inactive ones included; filled by
  // DownloadContent (or FindVideoPlayers).
  std::vector<Engine::WeakPtr<Engine::VideoPlayer>> videoPlayers;

  void FindVideoPlayers();
  // Whether the handler still waits for OnARScenesInitialized.
  bool IsWaitingForScenes() const { return initializedToken_.IsSet(); }

  void DownloadContent(OnComplete onComplete, OnProgress onProgress) override;
  void OnAddedToScene() override {}
  void OnSceneActivated() override {}
  void OnSceneDeactivated() override {}

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  void OnARScenesInitialized();

  Engine::EventToken initializedToken_;
};

}  // namespace Mirvel::ARScene
