// SceneNodeExtensions: stateless operations on a node and its subtree, used
// instead of walking the hierarchy by hand: find one node (by name, predicate,
// layer or tag), enumerate children or descendants lazily, delete children at
// once or one per frame, and fade a whole subtree in or out.
//
// Subtree order: depth first, a node before its children. "Inactive": not
// active in the hierarchy. Returned Node*s last for the current call; keep
// Weak() beyond it. Fades remember per world the alpha first found per object.
//
// Thread rules: main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "engine/Routine.h"
#include "engine/Tween.h"
#include "frame/NodeSequence.h"

namespace Mirvel::Engine {
class Node;
}

namespace Mirvel::Helpers {

class SceneNodeExtensions {
 public:
  using NamePredicate = std::function<bool(const std::string&)>;

  // The first node of `node`'s subtree (the node itself first) whose name
  // satisfies `comparePredicate` or equals `childName`, and whose layer is
  // `layer` (-1: any layer; other negative layers match nothing).
  static Engine::Node* FindChildByName(Engine::Node* node, const std::string& childName = {},
                                       const NamePredicate& comparePredicate = {}, int layer = -1,
                                       bool includeInactive = true);

  // The node's direct children, or with `recursive` all its descendants, in
  // subtree order; the node itself is never yielded, and an inactive node
  // yields nothing unless `includeInactive`.
  static NodeSequence FindChildren(Engine::Node* node, bool recursive = false, bool includeInactive = false);
  // FindChildren's nodes that carry `tag`.
  static NodeSequence FindChildrenByTag(Engine::Node* node, const std::string& tag, bool recursive = false,
                                        bool includeInactive = false);

  // The first direct child (inactive ones included) that carries `tag` and,
  // when `name` is given, has exactly that name. With `recursive`, a child
  // that does not match is searched depth first before its next sibling.
  static Engine::Node* FindChildByTag(Engine::Node* node, const std::string& tag,
                                      const std::optional<std::string>& name = std::nullopt, bool recursive = false);

  // Removes the direct children (only those carrying `tag` unless it is
  // empty). A child that the remote asset catalog made is released through
  // it; any other is destroyed, at once with `immediate`, else at the end of
  // the frame. Grandchildren go with their parents.
  static void DeleteChildren(Engine::Node* node, const std::string& tag = {}, bool immediate = false);
  // The same, one child per frame: the children are collected when the
  // routine first runs, then one is removed and the routine waits a frame,
  // until none is left. Children destroyed meanwhile are passed over.
  static Engine::Routine DeleteChildrenAsync(Engine::Node* node, std::string tag = {}, bool immediate = false);

  // Fades the active descendants of `node` (not the node itself) out (x from
  // 1 to 0) or in (0 to 1) over `time` seconds, eased out-sine:
  // - renderer materials with "_Color" and/or "_BaseColor": alpha = first
  //   alpha x (read from "_Color", else "_BaseColor");
  // - text materials ("_FaceColor"): face and outline alpha = first face alpha x;
  // - canvas groups: alpha = first alpha x.
  // Each renderer is given its own material. The first alpha is the one found
  // the first time the object was faded in this world.
  // The tween targets `node`: if the node goes, the fade stops silently.
  // At the end `onComplete` runs; without one, a fade-out deactivates the
  // node when `deactivateAsFallback` is set. Returns the tween's handle.
  // Fading in with `deactivateAsFallback` first activates the node, so a node
  // switched off by an earlier fade-out fades back in.
  // Nothing to fade: the node is set active when fading in and inactive when
  // fading out (only with `deactivateAsFallback`), `onComplete` runs in the
  // next frame unless the node is gone by then, and the handle is empty.
  static Engine::TweenHandle FadeAlpha(Engine::Node* node, bool fadeOut = true, double time = 1.0,
                                       bool deactivateAsFallback = true, std::function<void()> onComplete = {});
};

}  // namespace Mirvel::Helpers
