/*
 * Looks up nodes as the AR camera, by name or by tag, and sends each result through Found, which
 * raises the event for a hit and hands the node back. On enable the chosen searches run in the
 * order camera, name, tag.
 */
#include "content/ContentGetTransform.h"

#include <functional>

#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/World.h"

namespace Mirvel::Content {

// Takes the search settings only; listeners on OnTransformFound stay with the source.
ContentGetTransform::ContentGetTransform(const ContentGetTransform& other)
    : Engine::Component(other),
      searchOnEnable(other.searchOnEnable),
      searchARCamera(other.searchARCamera),
      searchByName(other.searchByName),
      transformName(other.transformName),
      searchByTag(other.searchByTag),
      transformTag(other.transformTag) {}

void ContentGetTransform::OnEnable() {
  if (!searchOnEnable) return;
  auto self = Weak<ContentGetTransform>();
  if (searchARCamera) GetCameraTransform();
  // A handler may have destroyed this component.
  if (ContentGetTransform* me = self.Get(); me && me->searchByName) me->GetTransformByName(me->transformName);
  if (ContentGetTransform* me = self.Get(); me && me->searchByTag) me->GetTransformByTag(me->transformTag);
}

Engine::Node* ContentGetTransform::Found(Engine::Node* node) {
  if (node) OnTransformFound.Raise(node);
  return node;
}

Engine::Node* ContentGetTransform::GetCameraTransform() { return Found(Kit::ARCameraNode()); }

Engine::Node* ContentGetTransform::GetTransformByName(const std::string& name) {
  return name.empty() ? nullptr : Found(GetWorld().FindNode(name));
}

Engine::Node* ContentGetTransform::GetTransformByTag(const std::string& tag) {
  // Untagged nodes carry no tag; asking for none would find any of them.
  if (tag.empty()) return nullptr;
  // Goes depth first and tests a parent before its children, so the first match in scene, root and
  // child order wins.
  std::function<Engine::Node*(Engine::Node&)> walk = [&](Engine::Node& n) -> Engine::Node* {
    // Ends the whole branch, as nothing below an inactive node can be active in the hierarchy.
    if (!n.ActiveInHierarchy()) return nullptr;
    if (n.CompareTag(tag)) return &n;
    for (Engine::Node* child : n.Children())
      if (Engine::Node* f = walk(*child)) return f;
    return nullptr;
  };
  for (Engine::Scene* scene : GetWorld().LoadedScenes())
    for (Engine::Node* root : scene->RootNodes())
      if (Engine::Node* f = walk(*root)) return Found(f);
  return nullptr;
}

}  // namespace Mirvel::Content
