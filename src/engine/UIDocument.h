// UIDocument: the component that puts a document-style UI on a node. It owns
// the root VisualElement, which lives exactly as long as the component.
// Its panel settings (how the document is scaled to the screen) are shared
// by every document pointed at the same PanelSettings; none until set.
//
// Not cloned when its node is instantiated (an element tree has no copy yet).
//
// Thread rules: main thread only.
#pragma once

#include <memory>

#include "engine/Component.h"
#include "engine/VisualElement.h"

namespace Mirvel::Engine {

struct PanelSettings {
  enum class ScaleMode { ConstantPixelSize, ConstantPhysicalSize, ScaleWithScreenSize };
  ScaleMode scaleMode = ScaleMode::ConstantPixelSize;
  // UI units to screen pixels in ConstantPixelSize.
  float scale = 1.0f;
};

class UIDocument : public Component {
 public:
  UIDocument() : root_(std::make_unique<VisualElement>("root")) {}
  UIDocument(const UIDocument&) = delete;

  VisualElement& Root() const { return *root_; }
  std::shared_ptr<PanelSettings> panelSettings;

 private:
  std::unique_ptr<VisualElement> root_;
};

}  // namespace Mirvel::Engine
