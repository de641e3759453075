// ContentAppStateSwitch: turns edit mode and its scene's activation into
// bindable events for content: onEnterEditMode (true) when the edit toolbar
// shows, onExitEditMode (false) when enabled outside edit mode and when
// disabled, onSceneActivated (true) and onSceneDeactivated (false).
// Owner: its node in a content template. Thread rules: main thread only.
#pragma once

#include "ar/scene/AbstractSceneObjectBehaviour.h"
#include "content/InteractivePrefab.h"

namespace Mirvel::Content {

class ContentAppStateSwitch : public ARScene::AbstractSceneObjectBehaviour {
 public:
  ContentAppStateSwitch() = default;
  ContentAppStateSwitch(const ContentAppStateSwitch& other) : ARScene::AbstractSceneObjectBehaviour(other) {}

  InteractivePrefabBoolEvent onEnterEditMode;
  InteractivePrefabBoolEvent onExitEditMode;
  InteractivePrefabBoolEvent onSceneActivated;
  InteractivePrefabBoolEvent onSceneDeactivated;

  void UpdateEditState();

  void DownloadContent(OnComplete onComplete, OnProgress onProgress) override;
  void OnAddedToScene() override {}
  void OnSceneActivated() override { onSceneActivated.Raise(true); }
  void OnSceneDeactivated() override { onSceneDeactivated.Raise(false); }

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  Engine::EventToken editToken_;
  Engine::EventToken hideToken_;  // the edit toolbar hiding
};

}  // namespace Mirvel::Content
