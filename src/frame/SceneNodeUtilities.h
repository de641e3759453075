// SceneNodeUtilities: showing and hiding UI: canvas groups and document-style
// elements, at once or with a short fade, with their interactivity switched
// when the fade ends; buttons made interactable; nodes looked up across the
// loaded scenes; a routine wait for the UI layout to settle.
//
// A single-instance component by declaration, but every operation is static
// and needs no instance. Fades are tweens on the world clock targeted at what
// they fade: if that goes away, the fade and its callback end silently.
//
// Thread rules: main thread only.
#pragma once

#include <functional>
#include <string>

#include "engine/Routine.h"
#include "engine/Tween.h"
#include "engine/World.h"
#include "frame/NodeSequence.h"
#include "frame/Singleton.h"

namespace Mirvel::Engine {
class CanvasGroup;
class VisualElement;
}  // namespace Mirvel::Engine

namespace Mirvel::Helpers {

class SceneNodeUtilities : public Singleton<SceneNodeUtilities> {
 public:
  using NamePredicate = std::function<bool(const std::string&)>;
  static constexpr double kFadeSeconds = 0.25;

  // Fades the group's alpha to 1 (show) or 0 over `time`, always starting
  // from 0 or 1 (a half-visible group jumps there at once). A group already
  // at its end value gets `callback` at once and an empty handle; otherwise
  // `callback` runs when the tween ends.
  static Engine::TweenHandle FadeCanvasAlpha(Engine::CanvasGroup* group, bool show = true, double time = kFadeSeconds,
                                             std::function<void()> callback = {});
  // The same rule on the element's resolved opacity, tweening its own style
  // opacity, on the current world's clock.
  static Engine::TweenHandle FadeVisualElementOpacity(Engine::VisualElement* element, bool show = true,
                                                      double time = kFadeSeconds, std::function<void()> callback = {});

  // Shows or hides the group (faded over 0.25 s or at once); when that is
  // done, sets interactable and blocksRaycasts to `enable`, then calls
  // `callback`. During a fade the group keeps its old interactivity.
  static void SetCanvasGroupVisibleInteractable(Engine::CanvasGroup* group, bool enable = true, bool fade = false,
                                                std::function<void()> callback = {});
  // Shows or hides the element (faded over 0.25 s or at once); when that is
  // done, sets its visible flag, style visibility, opacity (1 or 0) and
  // display (flex or none), then calls `callback`. An element with display
  // none stays out of the layout during a fade-in until the fade ends.
  static void SetVisualElementVisible(Engine::VisualElement* element, bool enable = true, bool fade = false,
                                      std::function<void()> callback = {});

  // Sets the interactable flag of the node's button; nothing without one.
  static void SetButtonInteractable(Engine::Node* node, bool interactable = true);

  // The roots of every loaded scene, scene by scene in the world's order of
  // loaded scenes, each scene's roots in order (the current world by default).
  static NodeSequence GetAllRootNodes();
  static NodeSequence GetAllRootNodes(Engine::World& world);
  // An active node of a loaded scene named `sceneName` whose name satisfies
  // `predicate` or equals `nodeName`; none when no such scene is loaded.
  static Engine::Node* FindInLoadedScene(const std::string& nodeName, const std::string& sceneName,
                                         const NamePredicate& predicate = {});
  // The first T, inactive ones included, under the roots of the loaded scenes
  // in GetAllRootNodes order; none when there is none anywhere.
  template <class T>
  static T* FindObjectOfTypeInOpenScenes();

  // co_await SceneNodeUtilities::WaitForLayoutComplete();  resumes in the
  // first later frame in which the world's UI is not rebuilding layouts.
  // Made inside a routine of the world it waits on (the current world).
  struct WaitForLayoutComplete : Engine::Wait::While {
    WaitForLayoutComplete();
    explicit WaitForLayoutComplete(Engine::World& world);
  };
};

template <class T>
T* SceneNodeUtilities::FindObjectOfTypeInOpenScenes() {
  Engine::World* world = Engine::World::Current();
  if (!world) return nullptr;
  for (Engine::Node* root : GetAllRootNodes(*world))
    if (T* found = root->GetComponentInChildren<T>(true)) return found;
  return nullptr;
}

}  // namespace Mirvel::Helpers
