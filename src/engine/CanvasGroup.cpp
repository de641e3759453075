/*
 * Counts each construction, copy and destruction of a group in one counter shared by all worlds,
 * and limits alpha as it is set.
 */
#include "engine/CanvasGroup.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace Mirvel::Engine {

namespace {
// Starts at 1, so a remembered 0 doesn't match it.
std::atomic<std::uint64_t> g_canvasGroupChanges{1};
// Relaxed order is enough: the number guards no other data.
void CountChange() { g_canvasGroupChanges.fetch_add(1, std::memory_order_relaxed); }
}  // namespace

CanvasGroup::CanvasGroup() { CountChange(); }

CanvasGroup::CanvasGroup(const CanvasGroup& other)
    : Component(other),
      alpha_(other.alpha_),
      interactable_(other.interactable_),
      blocksRaycasts_(other.blocksRaycasts_) {
  CountChange();
}

CanvasGroup::~CanvasGroup() { CountChange(); }

std::uint64_t CanvasGroup::Changes() { return g_canvasGroupChanges.load(std::memory_order_relaxed); }

void CanvasGroup::SetAlpha(float alpha) {
  // NaN would make every later comparison false; treat it as fully transparent.
  alpha_ = std::isnan(alpha) ? 0.0f : std::clamp(alpha, 0.0f, 1.0f);
}

}  // namespace Mirvel::Engine
