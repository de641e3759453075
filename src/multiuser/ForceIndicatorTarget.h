// ForceIndicatorTarget: a scene-object component without behaviour of its
// own; the scavenger hunt marks the object it hides with it. Its content is
// ready at once. HideIndicator: a scene component without effect (its
// distance setting is not read).
// Thread rules: main thread only.
#pragma once

#include "ar/scene/AbstractSceneObjectBehaviour.h"

namespace Mirvel::Multiuser {

class ForceIndicatorTarget : public ARScene::AbstractSceneObjectBehaviour {
 public:
  bool startWithScene = true;

  void DownloadContent(OnComplete onComplete, OnProgress onProgress) override;
  void OnAddedToScene() override {}
  void OnSceneActivated() override {}
  void OnSceneDeactivated() override {}
  void ForceTarget() {}
  void ResetTarget() {}
};

class HideIndicator : public Engine::Component {
 public:
  float distance = 0;
};

}  // namespace Mirvel::Multiuser
