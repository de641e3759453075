/*
 * Shows and hides interface objects by tweening their opacity, and searches the loaded scenes of
 * the current world. The two functions that set visibility pack the final state changes and the
 * caller's callback into one closure, then run it directly or hand it to the matching fade as its
 * completion. A fade starts a tween, or runs the completion on the spot when there is nothing to
 * animate. Fade closures hold weak handles, so an object destroyed midway is not touched.
 */
#include "frame/SceneNodeUtilities.h"

#include <utility>

#include "engine/Button.h"
#include "engine/CanvasGroup.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/UISystem.h"
#include "engine/VisualElement.h"

namespace Mirvel::Helpers {

using Engine::Node;

namespace {

void Call(const std::function<void()>& fn) {
  if (fn) fn();
}

// Depth first, a node tested before its children. Stopping at an inactive node loses no match,
// since its descendants are inactive in the hierarchy too. Predicate and name are alternatives: a
// node that fails the predicate still matches by equal name.
Node* FindActiveByName(Node& n, const std::string& name, const SceneNodeUtilities::NamePredicate& pred) {
  if (!n.ActiveInHierarchy()) return nullptr;
  if ((pred && pred(n.Name())) || n.Name() == name) return &n;
  for (Node* child : n.Children())
    if (Node* found = FindActiveByName(*child, name, pred)) return found;
  return nullptr;
}

}  // namespace

Engine::TweenHandle SceneNodeUtilities::FadeCanvasAlpha(Engine::CanvasGroup* group, bool show, double time,
                                                        std::function<void()> callback) {
  // A null group counts as finished too, so its callback still runs. When showing, alpha 1 ends
  // here, while 0.4 goes on: it drops to 0 and climbs to 1 over the full time.
  if (!group || (show && group->Alpha() >= 1.0f) || (!show && group->Alpha() <= 0.0f)) {
    Call(callback);
    return {};
  }
  const float from = show ? 0.0f : 1.0f;
  group->SetAlpha(from);
  auto weak = group->Weak<Engine::CanvasGroup>();
  return group->GetWorld()
      .Tweens()
      .Float(from, 1.0f - from, time,
             [weak](float a) {
               if (Engine::CanvasGroup* g = weak.Get()) g->SetAlpha(a);
             })
      .SetTarget(group->Anchor().Flag())
      .OnComplete(std::move(callback))
      .Handle();
}

Engine::TweenHandle SceneNodeUtilities::FadeVisualElementOpacity(Engine::VisualElement* element, bool show,
                                                                 double time, std::function<void()> callback) {
  // Null reads as 0 only to avoid the dereference; the test below catches it first.
  const float resolved = element ? element->ResolvedOpacity() : 0.0f;
  if (!element || (show && resolved >= 1.0f) || (!show && resolved <= 0.0f)) {
    Call(callback);
    return {};
  }
  const float from = show ? 0.0f : 1.0f;
  element->style.opacity = from;
  // The start value is already written by now, so the branch without a world must write the end
  // value, or a shown element would stay at 0.
  Engine::World* world = Engine::World::Current();
  if (!world) {
    // No clock to fade on: land on the end value at once.
    element->style.opacity = 1.0f - from;
    Call(callback);
    return {};
  }
  auto weak = element->Weak();
  return world->Tweens()
      .Float(from, 1.0f - from, time,
             [weak](float a) {
               if (Engine::VisualElement* e = weak.Get()) e->style.opacity = a;
             })
      .SetTarget(element->Anchor().Flag())
      .OnComplete(std::move(callback))
      .Handle();
}

void SceneNodeUtilities::SetCanvasGroupVisibleInteractable(Engine::CanvasGroup* group, bool enable, bool fade,
                                                           std::function<void()> callback) {
  if (!group) {
    Call(callback);
    return;
  }
  auto finish = [weak = group->Weak<Engine::CanvasGroup>(), enable, callback = std::move(callback)] {
    if (Engine::CanvasGroup* g = weak.Get()) {
      g->SetInteractable(enable);
      g->SetBlocksRaycasts(enable);
    }
    Call(callback);
  };
  if (fade) {
    // If the group already has its end alpha, the fade runs finish before returning, so
    // interactivity is updated even then.
    [[maybe_unused]] auto tween = FadeCanvasAlpha(group, enable, kFadeSeconds, std::move(finish));
    return;
  }
  group->SetAlpha(enable ? 1.0f : 0.0f);
  finish();
}

void SceneNodeUtilities::SetVisualElementVisible(Engine::VisualElement* element, bool enable, bool fade,
                                                 std::function<void()> callback) {
  if (!element) {
    Call(callback);
    return;
  }
  // Display and visibility change here, not before the fade, so an element fading out is not
  // hidden until its opacity has run down.
  auto finish = [weak = element->Weak(), enable, callback = std::move(callback)] {
    if (Engine::VisualElement* e = weak.Get()) {
      e->SetVisible(enable);
      e->style.visibility = enable ? Engine::Visibility::Visible : Engine::Visibility::Hidden;
      e->style.opacity = enable ? 1.0f : 0.0f;
      e->style.display = enable ? Engine::DisplayStyle::Flex : Engine::DisplayStyle::None;
    }
    Call(callback);
  };
  if (fade) {
    [[maybe_unused]] auto tween = FadeVisualElementOpacity(element, enable, kFadeSeconds, std::move(finish));
    return;
  }
  finish();
}

void SceneNodeUtilities::SetButtonInteractable(Node* node, bool interactable) {
  if (!node) return;
  if (auto* button = node->GetComponent<Engine::Button>()) button->SetInteractable(interactable);
}

NodeSequence SceneNodeUtilities::GetAllRootNodes() {
  Engine::World* world = Engine::World::Current();
  return world ? GetAllRootNodes(*world) : NodeSequence();
}

NodeSequence SceneNodeUtilities::GetAllRootNodes(Engine::World& world) {
  // The closure keeps a plain pointer, so the world must outlive the sequence. Roots are held
  // weakly because one may be destroyed after the snapshot.
  return NodeSequence([w = &world] {
    NodeSequence::Snapshot out;
    for (Engine::Scene* scene : w->LoadedScenes())
      for (Node* root : scene->RootNodes()) out.push_back(root->Weak());
    return out;
  });
}

Node* SceneNodeUtilities::FindInLoadedScene(const std::string& nodeName, const std::string& sceneName,
                                            const NamePredicate& predicate) {
  Engine::World* world = Engine::World::Current();
  if (!world) return nullptr;
  // Only nodes of the named scene can be returned, so only its roots are walked.
  for (Engine::Scene* scene : world->LoadedScenes()) {
    // Loaded scenes may share a name, so a matching scene without a hit does not end the search.
    if (scene->Name() != sceneName) continue;
    for (Node* root : scene->RootNodes())
      if (Node* found = FindActiveByName(*root, nodeName, predicate)) return found;
  }
  return nullptr;
}

namespace {
// Without a world there is no layout to wait for.
std::function<bool()> LayoutBusy(Engine::World* world) {
  if (!world) return [] { return false; };
  // Looked up once and then polled by the closure, so the UI system must outlive the wait.
  Engine::UISystem* ui = &world->Service<Engine::UISystem>();
  return [ui] { return ui->IsRebuildingLayouts(); };
}
}  // namespace

SceneNodeUtilities::WaitForLayoutComplete::WaitForLayoutComplete()
    : Engine::Wait::While(LayoutBusy(Engine::World::Current())) {}

SceneNodeUtilities::WaitForLayoutComplete::WaitForLayoutComplete(Engine::World& world)
    : Engine::Wait::While(LayoutBusy(&world)) {}

}  // namespace Mirvel::Helpers
