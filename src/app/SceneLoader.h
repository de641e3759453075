// SceneLoader: a scene component that loads a scene from a scene event:
// through SceneLoadingHelpers behind a faded-in view blocker
// (LoadSceneAsync), or at once replacing every loaded scene (LoadScene).
// Owner: its node. Thread rules: main thread only.
#pragma once

#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Node.h"

namespace Mirvel::App {

class SceneLoader : public Engine::Component {
 public:
  std::string sceneName;
  Engine::WeakPtr<Engine::Node> viewBlocker;
  std::vector<Engine::WeakPtr<Engine::Node>> deactivateOnLoad;
  bool fireOnEnable = false;
  bool loadAdditive = false;

  void LoadSceneAsync();
  void LoadScene();

 protected:
  void OnEnable() override;

 private:
  void Continue();
  bool SceneLoaded() const;
};

}  // namespace Mirvel::App
