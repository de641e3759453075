// SceneLoadingHelpers: the general scene loader: loads a named scene behind a
// view blocker, always additively with activation held until 0.9, makes it
// the active scene and, for a replacing load, unloads every other scene; it
// also holds the scene-name constants.
//
// Each load keeps its own blocker and list of objects to deactivate, so a
// second load started while one runs does not take over the first one's.
// A single-instance component. Thread rules: main thread only.
#pragma once

#include <string>
#include <vector>

#include "engine/Node.h"
#include "engine/Routine.h"
#include "frame/Singleton.h"

namespace Mirvel::App {

class SceneLoadingHelpers : public Helpers::Singleton<SceneLoadingHelpers> {
 public:
  static constexpr const char* sceneNameMain = "Mirvel_Main";
  static constexpr const char* sceneNameHome = "Mirvel_Home";
  static constexpr const char* sceneNameTests = "TestsScene";
  static constexpr const char* sceneNameSplashscreen = "Splashscreen";

  // The parameters of the load started last (for inspection only).
  Engine::WeakPtr<Engine::Node> viewBlocker;
  std::vector<Engine::WeakPtr<Engine::Node>> deactivateOnLoad;
  std::string sceneToBeLoaded;

  // Nothing when a scene of that name is loaded already.
  void LoadSceneAsync(const std::string& sceneName, Engine::Node* blocker,
                      const std::vector<Engine::WeakPtr<Engine::Node>>& deactivate, bool additive);

 private:
  Engine::Routine LoadRoutine(std::string sceneName, Engine::WeakPtr<Engine::Node> blocker,
                              std::vector<Engine::WeakPtr<Engine::Node>> deactivate, bool additive);
};

}  // namespace Mirvel::App
