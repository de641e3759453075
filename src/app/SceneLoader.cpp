#include "app/SceneLoader.h"

#include "app/SceneLoadingHelpers.h"
#include "engine/CanvasGroup.h"
#include "engine/World.h"
#include "frame/AppStatus.h"
#include "frame/SceneNodeUtilities.h"

namespace Mirvel::App {

void SceneLoader::OnEnable() {
  if (fireOnEnable) LoadSceneAsync();
}

bool SceneLoader::SceneLoaded() const {
  Engine::Scene* s = GetWorld().GetSceneByName(sceneName);
  return s && s->IsLoaded();
}

void SceneLoader::LoadSceneAsync() {
  if (SceneLoaded()) return;
  Engine::Node* blocker = viewBlocker.Get();
  if (!blocker) return Continue();
  blocker->SetActive(true);
  auto* group = blocker->GetComponent<Engine::CanvasGroup>();
  if (!group) return Continue();
  Engine::WeakPtr<SceneLoader> self = Weak<SceneLoader>();
  auto tween = Helpers::SceneNodeUtilities::FadeCanvasAlpha(group, true, 0.25, [self] {
    if (SceneLoader* s = self.Get()) s->Continue();
  });
  (void)tween;
}

void SceneLoader::Continue() {
  // Nothing before the app frame exists: there is nobody to load for yet.
  if (!General::AppStatus::isInstantiated() || !SceneLoadingHelpers::isInstantiated()) return;
  SceneLoadingHelpers::Instance()->LoadSceneAsync(sceneName, viewBlocker.Get(), deactivateOnLoad, loadAdditive);
}

void SceneLoader::LoadScene() {
  if (SceneLoaded()) return;
  if (Engine::Node* blocker = viewBlocker.Get()) blocker->SetActive(false);
  // A copy: the load destroys this component, and the name with it, when it lives in a replaced scene.
  const std::string name = sceneName;
  GetWorld().LoadScene(name, Engine::LoadSceneMode::Single);
}

}  // namespace Mirvel::App
