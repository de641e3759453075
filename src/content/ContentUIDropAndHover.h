// ContentUIDropAndHover: makes a UI element of content a drop target: a
// dragged element dropped on it is reported (with the dragged element's
// rectangle), and the pointer entering and leaving it, optionally colouring
// `image` while the pointer is over it.
// Owner: its node. Thread rules: main thread only.
#pragma once

#include <glm/glm.hpp>

#include "content/InteractivePrefab.h"
#include "engine/Component.h"
#include "engine/IEventSystemHandler.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class Image;
}

namespace Mirvel::Content {

class ContentUIDropAndHover : public Engine::Component,
                              public Engine::IDropHandler,
                              public Engine::IPointerEnterHandler,
                              public Engine::IPointerExitHandler {
 public:
  ContentUIDropAndHover() = default;
  ContentUIDropAndHover(const ContentUIDropAndHover& other);

  bool setColorOnHover = false;
  Engine::WeakPtr<Engine::Image> image;
  glm::vec4 enterColor{1.0f, 1.0f, 1.0f, 1.0f};
  glm::vec4 exitColor{1.0f, 235.0f / 255.0f, 4.0f / 255.0f, 1.0f};
  ContentUIEvent onDrop;
  ContentUIEvent onPointerEnter;
  ContentUIEvent onPointerExit;

  void EnableHoverHighlighting() { setColorOnHover = true; }
  // Also puts `exitColor` on the image at once.
  void DisableHoverHighlighting();

  void OnDrop(Engine::PointerEventData& data) override;
  void OnPointerEnter(Engine::PointerEventData& data) override;
  void OnPointerExit(Engine::PointerEventData& data) override;

 protected:
  void OnCloned(const Engine::CloneMap& map) override;

 private:
  void Colour(const glm::vec4& colour);
  Engine::RectTransform* OwnRect() const;
};

}  // namespace Mirvel::Content
