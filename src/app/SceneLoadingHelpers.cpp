#include "app/SceneLoadingHelpers.h"

#include "app/Transcript.h"
#include "engine/CanvasGroup.h"
#include "engine/World.h"
#include "frame/SceneNodeUtilities.h"

namespace Mirvel::App {

using Engine::Wait::Seconds;

void SceneLoadingHelpers::LoadSceneAsync(const std::string& sceneName, Engine::Node* blocker,
                                         const std::vector<Engine::WeakPtr<Engine::Node>>& deactivate, bool additive) {
  viewBlocker = blocker ? blocker->Weak() : Engine::WeakPtr<Engine::Node>();
  deactivateOnLoad = deactivate;
  sceneToBeLoaded = sceneName;
  Engine::Scene* loaded = GetWorld().GetSceneByName(sceneName);
  if (loaded && loaded->IsLoaded()) return;
  // The routine gets copies: a later call must not change this load's blocker or list.
  StartRoutine(LoadRoutine(sceneName, viewBlocker, deactivateOnLoad, additive));
}

Engine::Routine SceneLoadingHelpers::LoadRoutine(std::string sceneName, Engine::WeakPtr<Engine::Node> blocker,
                                                 std::vector<Engine::WeakPtr<Engine::Node>> deactivate,
                                                 bool additive) {
  Engine::World& world = GetWorld();
  if (Engine::Node* b = blocker.Get()) b->SetActive(true);
  auto op = world.LoadSceneAsync(sceneName, Engine::LoadSceneMode::Additive);
  if (!op) co_return;  // no such scene; the engine has logged why
  op->SetAllowSceneActivation(false);
  Transcript::Of(world).Write("scene: loading \"" + sceneName + "\"");
  // The held progress can land a rounding step below 0.9, so allow for it.
  constexpr float kHeld = 0.9f - 1e-4f;
  while (op->Progress() < kHeld && !op->IsDone()) co_await Seconds(0.1);
  op->SetAllowSceneActivation(true);
  if (!additive) {
    std::vector<Engine::Scene*> scenes = world.LoadedScenes();
    // The scene of objects kept across loads is no scene of the app's and is never unloaded.
    for (auto it = scenes.rbegin(); it != scenes.rend(); ++it)
      if (*it != &world.PersistentScene() && (*it)->Name() != sceneName) world.UnloadSceneAsync((*it)->Name());
  }
  auto loaded = Engine::Wait::Until([op, &world, sceneName] {
    Engine::Scene* s = world.GetSceneByName(sceneName);
    return op->IsDone() && (op->Failed() || (s && s->IsLoaded()));
  });
  co_await std::move(loaded);
  if (op->Failed()) co_return;
  world.SetActiveScene(world.GetSceneByName(sceneName));
  if (!additive) co_return;
  if (Engine::Node* b = blocker.Get()) {
    if (auto* group = b->GetComponent<Engine::CanvasGroup>()) {
      auto tween = Helpers::SceneNodeUtilities::FadeCanvasAlpha(group, false, 0.25, [blocker] {
        if (Engine::Node* n = blocker.Get()) n->SetActive(false);
      });
      (void)tween;
    } else {
      b->SetActive(false);
    }
  }
  for (const auto& n : deactivate)
    if (Engine::Node* node = n.Get()) node->SetActive(false);
}

}  // namespace Mirvel::App
