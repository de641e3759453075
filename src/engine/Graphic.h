// Graphic: base of the visible UI components (Image, RawImage, Text):
// a colour (RGBA, 0..1, multiplied with what it shows), whether pointer
// input can hit it (raycastTarget), and the RectTransform it fills.
//
// A graphic needs a RectTransform on its node; when it wakes without one it
// adds one. Enabling, disabling and layout-relevant changes of subclasses
// mark the layout for rebuild. Nothing is drawn.
// Owner: its node; keep Weak<Graphic>() beyond the current call.
// Thread rules: main thread only.
#pragma once

#include <glm/glm.hpp>

#include "engine/Component.h"

namespace Mirvel::Engine {

class Canvas;
class RectTransform;

class Graphic : public Component {
 public:
  glm::vec4 Color() const { return color_; }
  void SetColor(glm::vec4 color) { color_ = color; }
  float Alpha() const { return color_.a; }
  void SetAlpha(float alpha) { color_.a = alpha; }
  bool RaycastTarget() const { return raycastTarget_; }
  void SetRaycastTarget(bool target) { raycastTarget_ = target; }
  // The opacity its canvas renderer lays over the colour (1 by default);
  // hiding a graphic this way keeps its colour's own alpha.
  float RendererAlpha() const { return rendererAlpha_; }
  void SetRendererAlpha(float alpha) { rendererAlpha_ = alpha; }

  // The rectangle of its node, or nullptr before one exists (see above).
  RectTransform* GetRectTransform() const;
  // The nearest canvas at or above its node (inactive ones included), or nullptr.
  Canvas* GetCanvas() const;

  // Queues the layout this graphic takes part in.
  void SetLayoutDirty();

 protected:
  Graphic() = default;
  Graphic(const Graphic&) = default;

  void Awake() override;
  void OnEnable() override { SetLayoutDirty(); }
  void OnDisable() override { SetLayoutDirty(); }

 private:
  glm::vec4 color_{1.0f, 1.0f, 1.0f, 1.0f};
  bool raycastTarget_ = true;
  float rendererAlpha_ = 1.0f;
};

}  // namespace Mirvel::Engine
