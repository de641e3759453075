// Camera: the view a node looks out of, with its projection (perspective or
// orthographic), clip planes and the screen it shows on; converts between
// world, viewport and screen points and tests boxes against its view volume.
//
// A component of its node; keep Weak<Camera>() beyond the current call.
// Thread rules: main thread only.
#pragma once

#include <cstdint>

#include <glm/glm.hpp>

#include "engine/Bounds.h"
#include "engine/Component.h"
#include "engine/Frustum.h"
#include "engine/Ray.h"

namespace Mirvel::Engine {

// The view: the node's position and rotation (scale ignored), looking along
// the node's forward axis (+Z) with its up (+Y) as up. Viewport (0, 0) is the
// bottom-left of the view and (1, 1) the top-right; screen points are
// viewport points times the pixel size. The z of a viewport or screen point
// is the depth in world units along the forward axis; negative is behind.
class Camera : public Component {
 public:
  // What the camera clears before it draws; a background that draws the
  // whole view itself (the AR camera image) sets Nothing.
  enum class ClearFlags { Skybox, SolidColor, Depth, Nothing };

  Camera() = default;
  Camera(const Camera&) = default;

  bool orthographic = false;
  float fieldOfView = 60.0f;  // vertical, degrees
  float orthographicSize = 5.0f;
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.0f;
  // The screen the view fills.
  int pixelWidth = 1080;
  int pixelHeight = 1920;
  float dpi = 460.0f;
  ClearFlags clearFlags = ClearFlags::Skybox;

  // Width over height; 1 for a screen without height.
  float Aspect() const;
  // Clip space with depth in -1..1 (near to far).
  glm::mat4 ProjectionMatrix() const;
  glm::mat4 WorldToCameraMatrix() const;
  glm::mat4 CameraToWorldMatrix() const;

  glm::vec3 WorldToViewportPoint(const glm::vec3& world) const;
  glm::vec3 WorldToScreenPoint(const glm::vec3& world) const;
  glm::vec3 ViewportToWorldPoint(const glm::vec3& viewport) const;
  glm::vec3 ScreenToWorldPoint(const glm::vec3& screen) const;
  glm::vec3 ScreenToViewportPoint(const glm::vec3& screen) const;
  glm::vec3 ViewportToScreenPoint(const glm::vec3& viewport) const;
  // From the near plane through the point, away from the camera (z ignored).
  Ray ScreenPointToRay(const glm::vec2& screen) const;
  Ray ViewportPointToRay(const glm::vec2& viewport) const;

  // The six planes of the view volume, facing inwards.
  Frustum GetFrustum() const;
  // The world-space box lies inside the view volume or crosses it.
  bool IsVisible(const Bounds& worldBounds) const;

 private:
  // The matrices last made, with what they were made from: the points a
  // frame projects share them, and an idle camera keeps them for frames.
  struct ViewMemo {
    std::uint64_t node = 0, stamp = 0;  // stamps start at 1: 0 never matches
    glm::mat4 matrix{1.0f};
  };
  struct ProjectionMemo {
    bool valid = false, orthographic = false;
    float fieldOfView = 0.0f, orthographicSize = 0.0f, aspect = 0.0f, nearClip = 0.0f, farClip = 0.0f;
    glm::mat4 matrix{1.0f};
  };
  mutable ViewMemo view_;
  mutable ProjectionMemo projection_;
};

}  // namespace Mirvel::Engine
