/*
 * Turns the listed renderers into a flat list of material slots, paints the start colour on them
 * and later runs one colour tween per slot. Preparation has to come first, because starting,
 * resetting and setting a float all walk the list it fills. Disabling empties that list, and the
 * next enable builds it again. Tweens and timers carry the component's anchor flag and reach
 * engine objects through weak pointers.
 */
#include "content/ContentMaterialColorFader.h"

#include <algorithm>

#include "engine/CloneMap.h"
#include "engine/Material.h"
#include "engine/Node.h"
#include "engine/Renderer.h"
#include "engine/Tween.h"
#include "engine/World.h"

namespace Mirvel::Content {

// The slot list, prepared flag and timer handles are left out, so a clone collects slots from its
// own renderers when first enabled.
ContentMaterialColorFader::ContentMaterialColorFader(const ContentMaterialColorFader& other)
    : Engine::Component(other),
      propertyName(other.propertyName),
      startColor(other.startColor),
      targetColor(other.targetColor),
      objectRenderer(other.objectRenderer),
      duration(other.duration),
      startOnEnable(other.startOnEnable),
      startDelayed(other.startDelayed),
      disableNodeAfterFading(other.disableNodeAfterFading),
      rootNode(other.rootNode) {}

void ContentMaterialColorFader::OnCloned(const Engine::CloneMap& map) {
  for (auto& r : objectRenderer) r = map.Map(r);
  rootNode = map.Map(rootNode);
}

// Looks the material up afresh on each use; a vanished renderer or an index past its materials
// gives null, which callers skip.
Engine::Material* ContentMaterialColorFader::MaterialOf(const Slot& slot) {
  Engine::Renderer* r = slot.renderer.Get();
  if (!r) return nullptr;
  const std::vector<Engine::Material*> own = r->OwnMaterials();
  return slot.index < own.size() ? own[slot.index] : nullptr;
}

void ContentMaterialColorFader::OnEnable() {
  PreparePrefab();
  if (startOnEnable) StartPrefab();
}

void ContentMaterialColorFader::PreparePrefab() {
  // A repeated call must not repaint the start colour over a fade that is under way.
  if (prepared_) return;
  materials_.clear();
  // Renderers with two materials and one material give the slots (A,0), (A,1), (B,0).
  for (const auto& weak : objectRenderer)
    if (Engine::Renderer* r = weak.Get())
      for (std::size_t i = 0; i < r->SharedMaterials().size(); ++i) materials_.push_back({weak, i});
  for (const Slot& slot : materials_)
    if (Engine::Material* m = MaterialOf(slot)) m->SetColor(propertyName, startColor);
  prepared_ = true;
}

void ContentMaterialColorFader::StartPrefab() {
  auto& tweens = GetWorld().Tweens();
  const double seconds = std::max(0.0f, duration);
  // Each fade begins at the material's present colour, not at startColor, so a restart halfway
  // does not jump. The setter holds its own copy of the slot and does not depend on the list.
  for (const Slot& slot : materials_) {
    Engine::Material* m = MaterialOf(slot);
    if (!m) continue;
    tweens
        .Color(m->GetColor(propertyName), targetColor, seconds,
               [slot, name = propertyName](glm::vec4 c) {
                 if (Engine::Material* mat = MaterialOf(slot)) mat->SetColor(name, c);
               })
        .SetTarget(Anchor().Flag());
  }
  if (disableNodeAfterFading && rootNode.Get()) {
    auto& scheduler = GetWorld().GetScheduler();
    // Starting again replaces the pending switch-off, so the node goes off a full duration after
    // the latest start.
    scheduler.Abort(switchOff_);
    auto root = rootNode;
    switchOff_ = scheduler.After(seconds, [root] {
      if (Engine::Node* n = root.Get()) n->SetActive(false);
    }, Anchor().Flag());
  }
}

void ContentMaterialColorFader::StartFading() {
  // Zero or a negative delay, such as the default -1, starts at once; 2 waits two seconds, and a
  // new call restarts that wait.
  if (startDelayed <= 0.0f) {
    StartPrefab();
    return;
  }
  auto& scheduler = GetWorld().GetScheduler();
  scheduler.Abort(delayed_);
  auto self = Weak<ContentMaterialColorFader>();
  delayed_ = scheduler.After(startDelayed, [self] {
    if (auto* me = self.Get()) me->StartPrefab();
  }, Anchor().Flag());
}

void ContentMaterialColorFader::StopPrefab() {
  materials_.clear();
  prepared_ = false;
}

void ContentMaterialColorFader::ResetPrefab() {
  for (const Slot& slot : materials_)
    if (Engine::Material* m = MaterialOf(slot)) m->SetColor(propertyName, startColor);
  if (disableNodeAfterFading)
    if (Engine::Node* n = rootNode.Get()) n->SetActive(true);
}

void ContentMaterialColorFader::SetPropertyFloat(float value) {
  for (const Slot& slot : materials_)
    if (Engine::Material* m = MaterialOf(slot)) m->SetFloat(propertyName, value);
}

void ContentMaterialColorFader::OnDestroy() { GetWorld().Tweens().KillTarget(Anchor().Flag()); }

}  // namespace Mirvel::Content
