/*
 * Searches, deletes and fades the nodes below a given node. Searches walk the tree depth first;
 * lists of nodes are held as weak handles, because a node can be destroyed between being gathered
 * and being used. Deletion offers each child to the world's asset catalog before destroying it.
 * Fading gathers the materials and canvas groups of active descendants, looks up the alpha each
 * had when first seen, and runs a tween that scales those alphas. The alphas are remembered per
 * world, so that a fade-in after a fade-out returns to the original values rather than to zero.
 */
#include "frame/SceneNodeExtensions.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/CanvasGroup.h"
#include "engine/Material.h"
#include "engine/Node.h"
#include "engine/Renderer.h"
#include "engine/World.h"
#include "frame/IRemoteAssetInstances.h"

namespace Mirvel::Helpers {

using Engine::Node;
using Engine::WeakPtr;

namespace {

const std::string kColor = "_Color";
const std::string kBaseColor = "_BaseColor";
const std::string kFaceColor = "_FaceColor";
const std::string kOutlineColor = "_OutlineColor";

// Alpha first found on each object. Keyed by the object's weak flag, which the
// entry keeps alive: while an entry exists no other object can be given that
// flag's address, so a dead object's entry is never taken for a new object's.
// Entries of dead objects are dropped when the table grows, which nobody can
// observe since a dead object is never looked up again.
class AlphaTable {
 public:
  // Returns the alpha of the first call for this object and ignores current afterwards. A material
  // first seen at 0.8 and faded to 0 passes 0 the next time and still gets 0.8.
  float Remember(const std::shared_ptr<Engine::WeakFlag>& identity, float current) {
    auto it = entries_.find(identity.get());
    if (it != entries_.end()) return it->second.alpha;
    if (entries_.size() >= pruneAt_) {
      std::erase_if(entries_, [](const auto& kv) { return !kv.second.identity->alive.load(); });
      // Doubling the survivors keeps pruning rare: with 40 of 64 entries alive the next one comes
      // at 80 entries, with 10 alive at 64 again.
      pruneAt_ = std::max<std::size_t>(kMinPrune, 2 * entries_.size());
    }
    entries_.emplace(identity.get(), Entry{identity, current});
    return current;
  }

 private:
  static constexpr std::size_t kMinPrune = 64;
  struct Entry {
    std::shared_ptr<Engine::WeakFlag> identity;
    float alpha;
  };
  std::unordered_map<const Engine::WeakFlag*, Entry> entries_;
  std::size_t pruneAt_ = kMinPrune;
};

// One set per world: two worlds are two devices.
struct OriginalAlphas {
  AlphaTable originalAlpha;
  AlphaTable originalTextAlpha;
  AlphaTable originalCanvasAlpha;
};

// Looks at the whole hierarchy, so a node that is itself switched on but sits under an inactive
// parent does not count as visible.
bool Visible(const Node& n, bool includeInactive) { return includeInactive || n.ActiveInHierarchy(); }

// Lists a parent before its children and leaves out n itself. An inactive child that is skipped
// takes its whole subtree with it.
void CollectSubtree(const Node& n, bool includeInactive, NodeSequence::Snapshot& out) {
  for (Node* child : n.Children()) {
    if (!Visible(*child, includeInactive)) continue;
    out.push_back(child->Weak());
    CollectSubtree(*child, includeInactive, out);
  }
}

// A node that is gone, or inactive while inactive ones are excluded, gives an empty list.
NodeSequence::Snapshot TakeChildren(const WeakPtr<Node>& weak, bool recursive, bool includeInactive,
                                    const std::optional<std::string>& tag) {
  NodeSequence::Snapshot out;
  Node* node = weak.Get();
  if (!node || !Visible(*node, includeInactive)) return out;
  if (recursive) {
    CollectSubtree(*node, includeInactive, out);
  } else {
    for (Node* child : node->Children())
      if (Visible(*child, includeInactive)) out.push_back(child->Weak());
  }
  // Filtering comes after the walk, so a tagged node is found even below an untagged one. The
  // handles were taken just above and nothing has been destroyed since, hence the direct use.
  if (tag) std::erase_if(out, [&](const WeakPtr<Node>& n) { return !n->CompareTag(*tag); });
  return out;
}

// Tests the node itself before its children, so the result can be the node the search began at.
// The predicate widens the match: a name equal to the wanted one counts even when the predicate
// refuses it.
Node* FindByName(Node& n, const std::string& name, const SceneNodeExtensions::NamePredicate& pred, int layer,
                 bool includeInactive) {
  if (!Visible(n, includeInactive)) return nullptr;
  const bool nameMatches = (pred && pred(n.Name())) || n.Name() == name;
  // -1 accepts any layer; other negative numbers match none.
  const bool layerMatches = layer == -1 || (layer >= 0 && layer == n.Layer());
  if (nameMatches && layerMatches) return &n;
  for (Node* child : n.Children())
    if (Node* found = FindByName(*child, name, pred, layer, includeInactive)) return found;
  return nullptr;
}

// Unlike the name search, this starts with the children and also finds inactive nodes. A child's
// subtree is searched before its next sibling.
Node* FindByTag(const Node& parent, const std::string& tag, const std::optional<std::string>& name, bool recursive) {
  for (Node* child : parent.Children()) {
    if (child->CompareTag(tag) && (!name || child->Name() == *name)) return child;
    if (recursive)
      if (Node* found = FindByTag(*child, tag, name, recursive)) return found;
  }
  return nullptr;
}

// An empty tag selects every direct child. The list is complete before any removal starts, so
// removals cannot disturb the walk over Children.
std::vector<WeakPtr<Node>> CollectForDeletion(Node* node, const std::string& tag) {
  std::vector<WeakPtr<Node>> out;
  if (!node) return out;
  for (Node* child : node->Children())
    if (tag.empty() || child->CompareTag(tag)) out.push_back(child->Weak());
  return out;
}

void RemoveChild(Node& child, bool immediate) {
  Engine::World& world = child.GetWorld();
  if (auto catalog = IRemoteAssetInstances::Registered(world))
    if (catalog->ReleaseInstance(child)) return;
  if (immediate)
    world.DestroyImmediate(&child);
  else
    world.Destroy(&child);
}

// The parameters are taken by value because the coroutine outlives the call that made it. Children
// are gathered when it first runs, and those added later stay.
Engine::Routine DeleteChildrenSteps(WeakPtr<Node> node, std::string tag, bool immediate) {
  const std::vector<WeakPtr<Node>> children = CollectForDeletion(node.Get(), tag);
  for (const WeakPtr<Node>& weak : children) {
    Node* child = weak.Get();
    // A child that has already gone is passed over without using up a frame.
    if (!child) continue;
    RemoveChild(*child, immediate);
    co_await Engine::Wait::NextFrame();
  }
}

glm::vec4 WithAlpha(glm::vec4 c, float a) {
  c.a = a;
  return c;
}

// alpha is the remembered original, not the value at the start of this fade.
struct FadedMaterial {
  WeakPtr<Engine::Material> material;
  float alpha;
};
struct FadedGroup {
  WeakPtr<Engine::CanvasGroup> group;
  float alpha;
};

}  // namespace

Node* SceneNodeExtensions::FindChildByName(Node* node, const std::string& childName,
                                           const NamePredicate& comparePredicate, int layer, bool includeInactive) {
  return node ? FindByName(*node, childName, comparePredicate, layer, includeInactive) : nullptr;
}

NodeSequence SceneNodeExtensions::FindChildren(Node* node, bool recursive, bool includeInactive) {
  WeakPtr<Node> weak = node ? node->Weak() : WeakPtr<Node>();
  // The query holds a weak handle, not the pointer: if the node is destroyed before it runs, the
  // result is empty.
  return NodeSequence([weak, recursive, includeInactive] {
    return TakeChildren(weak, recursive, includeInactive, std::nullopt);
  });
}

NodeSequence SceneNodeExtensions::FindChildrenByTag(Node* node, const std::string& tag, bool recursive,
                                                    bool includeInactive) {
  WeakPtr<Node> weak = node ? node->Weak() : WeakPtr<Node>();
  return NodeSequence([weak, tag, recursive, includeInactive] {
    return TakeChildren(weak, recursive, includeInactive, tag);
  });
}

Node* SceneNodeExtensions::FindChildByTag(Node* node, const std::string& tag, const std::optional<std::string>& name,
                                          bool recursive) {
  return node ? FindByTag(*node, tag, name, recursive) : nullptr;
}

void SceneNodeExtensions::DeleteChildren(Node* node, const std::string& tag, bool immediate) {
  // Each handle is resolved just before its use, as removing one child may destroy a later one.
  for (const WeakPtr<Node>& weak : CollectForDeletion(node, tag))
    if (Node* child = weak.Get()) RemoveChild(*child, immediate);
}

Engine::Routine SceneNodeExtensions::DeleteChildrenAsync(Node* node, std::string tag, bool immediate) {
  // The coroutine holds a weak handle: it may first run long after this call.
  return DeleteChildrenSteps(node ? node->Weak() : WeakPtr<Node>(), std::move(tag), immediate);
}

Engine::TweenHandle SceneNodeExtensions::FadeAlpha(Node* node, bool fadeOut, double time, bool deactivateAsFallback,
                                                   std::function<void()> onComplete) {
  if (!node) return {};
  Engine::World& world = node->GetWorld();
  OriginalAlphas& memory = world.Service<OriginalAlphas>();

  // A node that an earlier fade-out switched off is switched on before its
  // descendants are gathered; else they would be skipped as inactive and the
  // fade-in would show them at the zero alpha that fade-out left.
  if (!fadeOut && deactivateAsFallback && !node->ActiveSelf()) {
    WeakPtr<Node> weak = node->Weak();
    node->SetActive(true);
    if (!weak) return {};  // its own activation destroyed it
  }

  std::vector<FadedMaterial> colours;
  std::vector<FadedMaterial> texts;
  std::vector<FadedGroup> groups;
  // Takes active descendants only; the node's own renderer and canvas group are not faded.
  for (Node* n : FindChildren(node, true, false)) {
    if (auto* renderer = n->GetComponent<Engine::Renderer>()) {
      if (Engine::Material* m = renderer->OwnMaterial()) {
        // Where a material has both colours, the alpha of _Color is remembered and later applied
        // to both. _FaceColor is considered only when neither exists.
        if (m->HasColor(kColor) || m->HasColor(kBaseColor)) {
          const float current = m->GetColor(m->HasColor(kColor) ? kColor : kBaseColor).a;
          colours.push_back({m->Weak(), memory.originalAlpha.Remember(m->Anchor().Flag(), current)});
        } else if (m->HasColor(kFaceColor)) {
          const float current = m->GetColor(kFaceColor).a;
          texts.push_back({m->Weak(), memory.originalTextAlpha.Remember(m->Anchor().Flag(), current)});
        }
      }
    }
    // Tested apart from the renderer, so a node with both is faded through both.
    if (auto* group = n->GetComponent<Engine::CanvasGroup>())
      groups.push_back(
          {group->Weak<Engine::CanvasGroup>(), memory.originalCanvasAlpha.Remember(group->Anchor().Flag(), group->Alpha())});
  }

  if (colours.empty() && texts.empty() && groups.empty()) {
    if (deactivateAsFallback) node->SetActive(!fadeOut);
    // Nothing to fade is a finished fade: the caller still hears of it once.
    if (onComplete) {
      // Put off to the next frame, so the callback never runs inside this call, before the caller
      // has the returned handle.
      [[maybe_unused]] auto call = world.GetScheduler().NextFrame(std::move(onComplete), node->Anchor().Flag());
    }
    return {};
  }

  // Each step computes from the original alpha: 0.8 at x = 0.5 gives 0.4, whatever an interrupted
  // fade left behind. Red, green and blue are read afresh, so colour changes made during the fade
  // survive. Objects destroyed meanwhile are skipped.
  auto apply = [colours = std::move(colours), texts = std::move(texts), groups = std::move(groups)](float x) {
    for (const FadedMaterial& f : colours) {
      Engine::Material* m = f.material.Get();
      if (!m) continue;
      if (m->HasColor(kColor)) m->SetColor(kColor, WithAlpha(m->GetColor(kColor), f.alpha * x));
      if (m->HasColor(kBaseColor)) m->SetColor(kBaseColor, WithAlpha(m->GetColor(kBaseColor), f.alpha * x));
    }
    for (const FadedMaterial& f : texts) {
      Engine::Material* m = f.material.Get();
      if (!m) continue;
      m->SetColor(kFaceColor, WithAlpha(m->GetColor(kFaceColor), f.alpha * x));
      if (m->HasColor(kOutlineColor)) m->SetColor(kOutlineColor, WithAlpha(m->GetColor(kOutlineColor), f.alpha * x));
    }
    for (const FadedGroup& f : groups)
      if (Engine::CanvasGroup* g = f.group.Get()) g->SetAlpha(f.alpha * x);
  };

  // Switching the node off at the end belongs to this default callback; a caller that passes its
  // own replaces it.
  if (!onComplete) {
    onComplete = [weak = node->Weak(), fadeOut, deactivateAsFallback] {
      if (fadeOut && deactivateAsFallback)
        if (Node* n = weak.Get()) n->SetActive(false);
    };
  }

  // x always runs over the full range, so a fade-out starts at the original alpha even if the
  // objects are already partly faded.
  return world.Tweens()
      .Float(fadeOut ? 1.0f : 0.0f, fadeOut ? 0.0f : 1.0f, time, std::move(apply))
      .SetEase(Engine::Ease::OutSine)
      .SetTarget(node->Anchor().Flag())
      .OnComplete(std::move(onComplete))
      .Handle();
}

}  // namespace Mirvel::Helpers
