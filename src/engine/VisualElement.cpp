/*
 * Links and unlinks elements so that the owning vector and the child's raw parent pointer change
 * together, and works out opacity by following those parent pointers up to the root.
 */
#include "engine/VisualElement.h"

#include <algorithm>
#include <cmath>

namespace Mirvel::Engine {

namespace {
// NaN needs its own test: it fails both of clamp's comparisons and would pass through, spoiling
// the product for every descendant.
float Clamp01(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }
}  // namespace

VisualElement::~VisualElement() {
  // Handles read as none before the children go, so nothing reaches a
  // half-destroyed tree through this element.
  anchor_.Invalidate();
}

float VisualElement::ResolvedOpacity() const {
  float opacity = 1.0f;
  for (const VisualElement* e = this; e; e = e->parent_) opacity *= Clamp01(e->style.opacity);
  return opacity;
}

VisualElement* VisualElement::Add(std::unique_ptr<VisualElement> child) {
  if (!child) return nullptr;
  VisualElement* raw = child.get();
  raw->parent_ = this;
  children_.push_back(std::move(child));
  return raw;
}

std::unique_ptr<VisualElement> VisualElement::Remove(VisualElement* child) {
  auto it = std::find_if(children_.begin(), children_.end(), [child](const auto& c) { return c.get() == child; });
  if (it == children_.end()) return nullptr;
  // Ownership moves out before the erase, which would otherwise destroy the child.
  std::unique_ptr<VisualElement> owned = std::move(*it);
  children_.erase(it);
  owned->parent_ = nullptr;
  return owned;
}

}  // namespace Mirvel::Engine
