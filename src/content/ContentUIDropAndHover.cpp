/*
 * Passes drop, enter and exit events on to the bound handlers and tints the image on enter and
 * exit. The handler runs before the tint, so one that changes setColorOnHover decides about that
 * same event. Without an image the tint is skipped.
 */
#include "content/ContentUIDropAndHover.h"

#include "engine/CloneMap.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/PointerEventData.h"
#include "engine/RectTransform.h"

namespace Mirvel::Content {

ContentUIDropAndHover::ContentUIDropAndHover(const ContentUIDropAndHover& other)
    : Engine::Component(other),
      setColorOnHover(other.setColorOnHover),
      image(other.image),
      enterColor(other.enterColor),
      exitColor(other.exitColor) {}

void ContentUIDropAndHover::OnCloned(const Engine::CloneMap& map) { image = map.Map(image); }

Engine::RectTransform* ContentUIDropAndHover::OwnRect() const {
  return GetNode().GetComponent<Engine::RectTransform>();
}

void ContentUIDropAndHover::Colour(const glm::vec4& colour) {
  if (Engine::Image* target = image.Get()) target->SetColor(colour);
}

void ContentUIDropAndHover::DisableHoverHighlighting() {
  setColorOnHover = false;
  // Once the flag is off, leaving no longer restores the colour, so it is done here.
  Colour(exitColor);
}

void ContentUIDropAndHover::OnDrop(Engine::PointerEventData& data) {
  Engine::Node* dragged = data.pointerDrag.Get();
  Engine::RectTransform* rect = dragged ? dragged->GetComponent<Engine::RectTransform>() : nullptr;
  // A drop with nothing dragged, or of a node without a rectangle, raises nothing, so handlers get
  // a rectangle that exists.
  if (rect) onDrop.Raise(rect);
}

void ContentUIDropAndHover::OnPointerEnter(Engine::PointerEventData&) {
  onPointerEnter.Raise(OwnRect());
  if (setColorOnHover) Colour(enterColor);
}

void ContentUIDropAndHover::OnPointerExit(Engine::PointerEventData&) {
  onPointerExit.Raise(OwnRect());
  if (setColorOnHover) Colour(exitColor);
}

}  // namespace Mirvel::Content
