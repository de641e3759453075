/*
 * Keeps a screen-space root canvas fitted to the screen or to its camera's view. UpdateRootRect
 * does the fitting: on enable, on screen resizes while enabled, and when the scale factor changes.
 * Nested and world-space canvases pass through it unchanged.
 */
#include "engine/Canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/Camera.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/Screen.h"
#include "engine/World.h"

namespace Mirvel::Engine {

Canvas::Canvas(const Canvas& other)
    : Component(other),
      renderMode(other.renderMode),
      worldCamera(other.worldCamera),
      planeDistance(other.planeDistance),
      sortOrder_(other.sortOrder_),
      scaleFactor_(other.scaleFactor_) {}

void Canvas::SetSortOrder(int order) { sortOrder_ = std::clamp(order, kMinSortOrder, kMaxSortOrder); }

void Canvas::SetScaleFactor(float factor) {
  if (!std::isfinite(factor) || factor <= 0.0f) {
    GetWorld().GetLog().Write(LogLevel::Warning, "Canvas scale factor must be finite and above 0; kept " +
                                                     std::to_string(scaleFactor_));
    return;
  }
  if (factor == scaleFactor_) return;
  scaleFactor_ = factor;
  UpdateRootRect();
}

bool Canvas::IsRootCanvas() const {
  Node* parent = GetNode().Parent();
  return !parent || !parent->GetComponentInParent<Canvas>(true);
}

void Canvas::Awake() {
  // UpdateRootRect returns early without a RectTransform, so a root canvas is given one here.
  if (IsRootCanvas() && !GetNode().GetComponent<RectTransform>()) GetNode().AddComponent<RectTransform>();
}

void Canvas::OnEnable() {
  // Any earlier subscription is dropped first, so that one resize leads to one update. The handler
  // captures this, which is why OnDisable removes it again.
  screenToken_.Remove();
  screenToken_ = Screen::Of(GetWorld()).OnResized.Subscribe([this] { UpdateRootRect(); });
  UpdateRootRect();
}

void Canvas::OnDisable() { screenToken_.Remove(); }

void Canvas::UpdateRootRect() {
  if (renderMode == CanvasRenderMode::WorldSpace || !IsRootCanvas()) return;
  RectTransform* rt = GetNode().GetComponent<RectTransform>();
  if (!rt) return;
  const Screen& screen = Screen::Of(GetWorld());
  const glm::vec2 pixels(static_cast<float>(screen.Width()), static_cast<float>(screen.Height()));
  const glm::vec2 units = pixels / scaleFactor_;
  Node& node = GetNode();
  const Camera* camera = renderMode == CanvasRenderMode::ScreenSpaceCamera ? worldCamera.Get() : nullptr;
  if (camera) {
    const Node& eye = camera->GetNode();
    const float viewHeight = camera->orthographic
                                 ? 2.0f * camera->orthographicSize
                                 : 2.0f * planeDistance * std::tan(glm::radians(camera->fieldOfView) * 0.5f);
    // Fits the canvas by height: an orthographic size of 5 shows 10 world units, so a canvas 1000
    // units tall is scaled by 0.01.
    const float scale = viewHeight / units.y;
    node.SetPosition(eye.Position() + eye.Forward() * planeDistance);
    node.SetRotation(eye.Rotation());
    node.SetLocalScale(glm::vec3(scale));
  } else {
    // A 1080 x 1920 screen puts the centre at (540, 960). At scale factor 2 the rectangle is 540 x
    // 960 units, and the node's scale of 2 brings it back to full pixels.
    node.SetPosition(glm::vec3(pixels * 0.5f, 0.0f));
    node.SetRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    node.SetLocalScale(glm::vec3(scaleFactor_));
  }
  rt->SetGeometry(glm::vec2(0.0f), glm::vec2(0.0f), glm::vec2(0.5f), units, rt->AnchoredPosition());
}

}  // namespace Mirvel::Engine
