// UIDocument: the component that puts a document-style UI on a node. It owns
// the root VisualElement, which lives exactly as long as the component.
//
// Not cloned when its node is instantiated (an element tree has no copy yet).
//
// Thread rules: main thread only.
#pragma once

#include <memory>

#include "engine/Component.h"
#include "engine/VisualElement.h"

namespace Mirvel::Engine {

class UIDocument : public Component {
 public:
  UIDocument() : root_(std::make_unique<VisualElement>("root")) {}
  UIDocument(const UIDocument&) = delete;

  VisualElement& Root() const { return *root_; }

 private:
  std::unique_ptr<VisualElement> root_;
};

}  // namespace Mirvel::Engine
