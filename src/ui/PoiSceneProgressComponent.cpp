/*
 * Builds one dot per scene under origin and recolours them by comparing each scene's place in the
 * station's list with that of the current scene. Build runs at start, and again from
 * UpdateProgressState whenever the list's size differs from currentSceneCount. Both read the list
 * afresh from the environment; the map from scene ID to dot image carries what Build made over to
 * the recolouring.
 */
#include "ui/PoiSceneProgressComponent.h"

#include <algorithm>

#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "ui/IPoiSceneRowsEnvironment.h"

namespace Mirvel::UI {

void PoiSceneProgressComponent::Start() { Build(); }

void PoiSceneProgressComponent::Clear() {
  if (auto* parent = origin.Get())
    for (Engine::Node* dot : parent->GetNode().Children()) GetWorld().Destroy(dot);
  sceneSymbolDictionary = {};
}

void PoiSceneProgressComponent::Build() {
  Clear();
  auto* env = IPoiSceneRowsEnvironment::Registered(GetWorld());
  // Subscribing comes before the early returns below, so a row that ends up hidden still hears
  // scene changes and can come back.
  if (Engine::Event<>* changed = env ? env->CurrentSceneChanged() : nullptr) {
    sceneChangeToken_.Remove();
    changed->RemoveTagged(kSceneChangeTag);
    auto self = Weak<PoiSceneProgressComponent>();
    sceneChangeToken_ = changed->Subscribe(kSceneChangeTag, [self] {
      if (auto* s = self.Get()) s->UpdateProgressState();
    });
  }
  if (!env || !env->HasContentManager()) return;
  auto scenes = env->CurrentStationScenes();
  if (!scenes) return;
  // Stored before the row may hide, because UpdateProgressState compares against it: a row hidden
  // at 1 scene rebuilds and shows itself once the list has 4.
  currentSceneCount = static_cast<int>(scenes->size());
  if (currentSceneCount < 2) {
    GetNode().SetActive(false);
    return;
  }
  GetNode().SetActive(true);
  auto* parent = origin.Get();
  if (!sceneSymbolPrefab.build || !parent) return;
  for (const auto& scene : *scenes) {
    Engine::Node* dot = GetWorld().Instantiate(sceneSymbolPrefab, &parent->GetNode());
    dot->SetActive(true);
    if (auto* image = dot->GetComponentInChildren<ProceduralImage>(true))
      sceneSymbolDictionary[scene.sceneID] = image->Weak<ProceduralImage>();
  }
  UpdateProgressState();
}

void PoiSceneProgressComponent::UpdateProgressState() {
  auto* env = IPoiSceneRowsEnvironment::Registered(GetWorld());
  if (!env || !env->HasContentManager()) return;
  auto scenes = env->CurrentStationScenes();
  if (!scenes) return;
  if (static_cast<int>(scenes->size()) != currentSceneCount) {
    Build();
    return;
  }
  auto current = env->CurrentScene();
  int position = -1;  // a scene outside the list leaves every dot not visited
  if (current) {
    auto it = std::find_if(scenes->begin(), scenes->end(),
                           [&](const IPoiSceneRowsEnvironment::SceneInfo& s) { return s.sceneID == current->sceneID; });
    if (it != scenes->end()) position = static_cast<int>(it - scenes->begin());
  }
  const int dots = static_cast<int>(sceneSymbolDictionary.size());
  for (int i = 0; i < dots && i < static_cast<int>(scenes->size()); ++i) {
    auto found = sceneSymbolDictionary.find((*scenes)[static_cast<std::size_t>(i)].sceneID);
    if (found == sceneSymbolDictionary.end()) continue;
    // With the current scene third of five, position is 2, so dots 0 to 2 get visitedColor and
    // dots 3 and 4 notVisitedColor.
    if (auto* dot = found->second.Get()) dot->SetColor(i <= position ? visitedColor : notVisitedColor);
  }
}

void PoiSceneProgressComponent::OnDestroy() {
  sceneChangeToken_.Remove();
  PoiComponentBase::OnDestroy();
}

}  // namespace Mirvel::UI
