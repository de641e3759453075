/*
 * Turns the sprite's aspect and the rectangle's current width into a preferred height on the
 * layout element. Awake caches the image and element weakly, and UpdatePreferredSize leaves the
 * old height alone when a part it needs is missing.
 */
#include "ui/ImageAspectLayoutFitter.h"

#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/Texture2D.h"

namespace Mirvel::UI {

void ImageAspectLayoutFitter::Awake() {
  if (auto* image = GetNode().GetComponent<Engine::Image>()) _imageComponent = image->Weak<Engine::Image>();
  if (auto* element = GetNode().GetComponent<Engine::LayoutElement>())
    _layoutElementComponent = element->Weak<Engine::LayoutElement>();
}

void ImageAspectLayoutFitter::UpdatePreferredSize() {
  Engine::Image* image = _imageComponent.Get();
  Engine::LayoutElement* element = _layoutElementComponent.Get();
  if (!image || !image->Sprite() || !element) return;
  const Engine::RectTransform* rect = GetNode().GetComponent<Engine::RectTransform>();
  if (!rect) return;
  const Engine::Texture2D& sprite = *image->Sprite();
  // A 400 x 200 sprite has aspect 2, so a rectangle 300 wide asks for a height of 150.
  const float aspect = static_cast<float>(sprite.Width()) / static_cast<float>(sprite.Height());
  element->SetPreferredHeight(rect->Rect().width / aspect);
}

}  // namespace Mirvel::UI
