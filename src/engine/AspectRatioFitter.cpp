/*
 * Recomputes one side of a rectangle, or its whole placement in the parent, from the aspect ratio.
 * The setters, the size events and the layout pass all end in UpdateRect, which reads the current
 * geometry anew each time. The event subscriptions last only while the component is enabled.
 */
#include "engine/AspectRatioFitter.h"

#include <cmath>
#include <string>

#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/World.h"

namespace Mirvel::Engine {

// The event tokens stay behind: a copy subscribes for itself when it is enabled.
AspectRatioFitter::AspectRatioFitter(const AspectRatioFitter& other)
    : Component(other), ILayoutSelfController(other), mode_(other.mode_), ratio_(other.ratio_) {}

void AspectRatioFitter::SetAspectMode(AspectMode mode) {
  if (mode == mode_) return;
  mode_ = mode;
  UpdateRect();
}

void AspectRatioFitter::SetAspectRatio(float ratio) {
  // The ratio is a divisor in UpdateRect, so zero, negative, infinite and NaN values must never be
  // stored.
  if (!std::isfinite(ratio) || ratio <= 0.0f) {
    GetWorld().GetLog().Write(LogLevel::Warning,
                              "AspectRatioFitter ratio must be finite and above 0; kept " + std::to_string(ratio_));
    return;
  }
  if (ratio == ratio_) return;
  ratio_ = ratio;
  UpdateRect();
}

void AspectRatioFitter::OnEnable() {
  RectTransform* rt = GetNode().GetComponent<RectTransform>();
  if (rt) ownToken_ = rt->OnDimensionsChanged.Subscribe([this] { UpdateRect(); });
  if (RectTransform* parent = rt ? rt->ParentRectTransform() : nullptr)
    parentToken_ = parent->OnDimensionsChanged.Subscribe([this] { UpdateRect(); });
  UpdateRect();
}

void AspectRatioFitter::OnDisable() {
  ownToken_.Remove();
  parentToken_.Remove();
}

void AspectRatioFitter::UpdateRect() {
  RectTransform* rt = GetNode().GetComponent<RectTransform>();
  if (!rt || !IsActiveAndEnabled() || updating_ || mode_ == AspectMode::None) return;
  // Setting the size raises the rectangle's own change again.
  updating_ = true;
  const Engine::Rect r = rt->Rect();
  switch (mode_) {
    // Axis 0 is the width and axis 1 the height: at ratio 1.5 a height of 100 gives a width of
    // 150.
    case AspectMode::HeightControlsWidth: rt->SetSizeWithCurrentAnchors(0, r.height * ratio_); break;
    case AspectMode::WidthControlsHeight: rt->SetSizeWithCurrentAnchors(1, r.width / ratio_); break;
    case AspectMode::FitInParent:
    case AspectMode::EnvelopeParent: {
      const glm::vec2 parent = rt->ParentRect().Size();
      // Width-limited when the parent is wider than the ratio for a fit, or narrower for an envelope.
      const bool parentWider = parent.y * ratio_ < parent.x;
      glm::vec2 size = parent;
      // With a 400 x 200 parent and ratio 1, the fit narrows the width to 200 (200 x 200), while
      // the envelope raises the height to 400 (400 x 400).
      if (parentWider == (mode_ == AspectMode::FitInParent))
        size.x = parent.y * ratio_;
      else
        size.y = parent.x / ratio_;
      // With anchors stretched over the parent, the size delta is the difference from the parent's
      // size, here (-200, 0) or (0, 200).
      rt->SetGeometry(glm::vec2(0.0f), glm::vec2(1.0f), rt->Pivot(), size - parent, glm::vec2(0.0f));
      break;
    }
    case AspectMode::None: break;
  }
  updating_ = false;
}

}  // namespace Mirvel::Engine
