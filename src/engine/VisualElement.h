// VisualElement: one element of a document-style UI: a tree of elements, each
// with a visible flag, a style (visibility, opacity, display) and a
// translation (position) that moves it without changing the layout.
//
// The shown opacity of an element is its own style opacity times that of
// every ancestor (each taken in 0..1): ResolvedOpacity(). Display none takes
// the element out of the layout; visibility hidden keeps its place.
//
// An element owns its children; a root is owned by a UIDocument component or
// its maker. Remove() hands a child back. Long-lived users keep Weak().
// Thread rules: main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/WeakPtr.h"

namespace Mirvel::Engine {

enum class Visibility { Visible, Hidden };
enum class DisplayStyle { Flex, None };

struct ElementStyle {
  Visibility visibility = Visibility::Visible;
  float opacity = 1.0f;
  DisplayStyle display = DisplayStyle::Flex;
};

class VisualElement {
 public:
  explicit VisualElement(std::string name = {}) : name_(std::move(name)) {}
  VisualElement(const VisualElement&) = delete;
  VisualElement& operator=(const VisualElement&) = delete;
  // Virtual: special elements (ScrollView) derive from it and are owned as elements.
  virtual ~VisualElement();

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  bool Visible() const { return visible_; }
  void SetVisible(bool visible) { visible_ = visible; }
  ElementStyle style;
  // Offset from the element's layout place (slides move it; layout does not).
  glm::vec3 position{0.0f};

  // Own style opacity times the ancestors', each clamped to 0..1.
  float ResolvedOpacity() const;

  VisualElement* Parent() const { return parent_; }
  std::size_t ChildCount() const { return children_.size(); }
  VisualElement* Child(std::size_t index) const { return index < children_.size() ? children_[index].get() : nullptr; }
  // Appends the element as the last child and returns it.
  VisualElement* Add(std::unique_ptr<VisualElement> child);
  // Detaches a direct child and hands it back; nullptr when it is not one.
  std::unique_ptr<VisualElement> Remove(VisualElement* child);

  const WeakAnchor& Anchor() const { return anchor_; }
  WeakPtr<VisualElement> Weak() { return MakeWeak(this); }

 private:
  std::string name_;
  bool visible_ = true;
  VisualElement* parent_ = nullptr;
  std::vector<std::unique_ptr<VisualElement>> children_;
  WeakAnchor anchor_;
};

}  // namespace Mirvel::Engine
