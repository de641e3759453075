// LayoutRebuilder: the deterministic layout pass of the UI model.
//
// MarkLayoutForRebuild(rect) queues the layout root of `rect`: the topmost
// ancestor reached through parents that carry an active layout group, or
// `rect` itself when it carries a layout controller (nothing is queued
// otherwise). The world runs the queued roots once per frame, after the
// LateUpdate pass and before end-of-frame routines, so everything a frame's
// updates, deferred calls and tweens changed is laid out before a routine
// waiting for the end of the frame measures it. Roots run parents first
// (by depth, then by when they were queued) while a UISystem rebuild token
// is held, so IsRebuildingLayouts() is true inside the pass.
//
// One rebuild: input sizes bottom-up (children before parents), then
// rectangles top-down (self controllers first), horizontal before vertical.
// Inactive nodes are skipped. A mark raised by the pass itself for a root it
// has rebuilt in this pass is dropped (it is what the pass just settled);
// marks for other roots are run in the same pass.
//
// ForceRebuildLayoutImmediate(rect) rebuilds `rect` as a root at once.
// Thread rules: main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/WeakPtr.h"

namespace Mirvel::Engine {

class RectTransform;
class World;

class LayoutRebuilder {
 public:
  static void MarkLayoutForRebuild(RectTransform& rect);
  static void ForceRebuildLayoutImmediate(RectTransform& rect);

  // The world's frame calls it (World::Step); tests may call it to settle.
  static void RunPending(World& world);
  static std::size_t PendingCount(World& world);

 private:
  struct Entry {
    WeakPtr<RectTransform> rect;
    std::size_t order;
  };
  static LayoutRebuilder& Of(World& world);
  static void Rebuild(RectTransform& root);

  std::vector<Entry> pending_;
  std::vector<std::uint64_t> doneThisPass_;  // node ids
  std::size_t nextOrder_ = 0;
  bool running_ = false;
};

}  // namespace Mirvel::Engine
