/*
 * Builds the view and projection matrices and carries points between world, viewport and screen
 * space. World to viewport goes through the two remembered matrices; the way back uses the view's
 * width and height at the given depth, so no projection is inverted. Screen points and rays are
 * steps on top of the viewport conversions. GetFrustum makes its own matrices in double and leaves
 * the remembered ones alone.
 */
#include "engine/Camera.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/Node.h"

namespace Mirvel::Engine {

float Camera::Aspect() const {
  return pixelHeight > 0 ? static_cast<float>(pixelWidth) / static_cast<float>(pixelHeight) : 1.0f;
}

glm::mat4 Camera::ProjectionMatrix() const {
  const float aspect = Aspect();
  ProjectionMemo& m = projection_;
  // The camera's settings are public fields that change without notice, so each value the matrix
  // depends on is compared here. A new input must be added to this test and to the memo, or a
  // stale matrix comes back.
  if (m.valid && m.orthographic == orthographic && m.fieldOfView == fieldOfView &&
      m.orthographicSize == orthographicSize && m.aspect == aspect && m.nearClip == nearClipPlane &&
      m.farClip == farClipPlane)
    return m.matrix;
  glm::mat4 matrix;
  // Left-handed: the camera looks along +Z, like every node's forward axis.
  if (orthographic) {
    const float halfHeight = orthographicSize;
    const float halfWidth = halfHeight * aspect;
    matrix = glm::orthoLH_NO(-halfWidth, halfWidth, -halfHeight, halfHeight, nearClipPlane, farClipPlane);
  } else {
    matrix = glm::perspectiveLH_NO(glm::radians(fieldOfView), aspect, nearClipPlane, farClipPlane);
  }
  m = {true, orthographic, fieldOfView, orthographicSize, aspect, nearClipPlane, farClipPlane, matrix};
  return matrix;
}

glm::mat4 Camera::CameraToWorldMatrix() const {
  const Node& node = GetNode();
  glm::mat4 m = glm::mat4_cast(node.Rotation());
  // Column 3 is the translation. Only rotation and position go in, so depths stay in world units
  // under a scaled node.
  m[3] = glm::vec4(node.Position(), 1.0f);
  return m;
}

glm::mat4 Camera::WorldToCameraMatrix() const {
  const Node& node = GetNode();
  const std::uint64_t stamp = node.WorldPoseStamp();
  // The node id is checked as well as the stamp because copying a camera copies this memo, and the
  // copy may sit on another node.
  if (view_.stamp == stamp && view_.node == node.Id()) return view_.matrix;
  const glm::quat inverse = glm::inverse(node.Rotation());
  glm::mat4 m = glm::mat4_cast(inverse);
  // Inverse of rotate-then-move: the offset is the negated position turned by the inverse
  // rotation, which puts the camera itself at the origin.
  m[3] = glm::vec4(inverse * -node.Position(), 1.0f);
  view_ = {node.Id(), stamp, m};
  return m;
}

glm::vec3 Camera::WorldToViewportPoint(const glm::vec3& world) const {
  const glm::vec4 view = WorldToCameraMatrix() * glm::vec4(world, 1.0f);
  const glm::vec4 clip = ProjectionMatrix() * view;
  // w is the depth for perspective and 1 for orthographic views.
  const glm::vec2 ndc = glm::vec2(clip) / clip.w;
  // Maps -1..1 to 0..1, so 0.5 becomes 0.75. z is the view-space depth rather than the clip depth,
  // which is what ViewportToWorldPoint expects back.
  return glm::vec3((ndc + 1.0f) * 0.5f, view.z);
}

glm::vec3 Camera::WorldToScreenPoint(const glm::vec3& world) const {
  return ViewportToScreenPoint(WorldToViewportPoint(world));
}

glm::vec3 Camera::ViewportToWorldPoint(const glm::vec3& viewport) const {
  const float depth = viewport.z;
  // A perspective view widens with depth: 60 degrees at depth 10 gives tan(30 degrees) * 10, about
  // 5.77. A negative depth makes this negative too, undoing the flip that dividing by a negative w
  // causes in WorldToViewportPoint.
  const float halfHeight = orthographic ? orthographicSize : std::tan(glm::radians(fieldOfView) * 0.5f) * depth;
  const float halfWidth = halfHeight * Aspect();
  const glm::vec3 local((viewport.x * 2.0f - 1.0f) * halfWidth, (viewport.y * 2.0f - 1.0f) * halfHeight, depth);
  return glm::vec3(CameraToWorldMatrix() * glm::vec4(local, 1.0f));
}

glm::vec3 Camera::ScreenToWorldPoint(const glm::vec3& screen) const {
  return ViewportToWorldPoint(ScreenToViewportPoint(screen));
}

glm::vec3 Camera::ScreenToViewportPoint(const glm::vec3& screen) const {
  // A screen without size divides by 1 instead of 0.
  const float w = pixelWidth > 0 ? static_cast<float>(pixelWidth) : 1.0f;
  const float h = pixelHeight > 0 ? static_cast<float>(pixelHeight) : 1.0f;
  return glm::vec3(screen.x / w, screen.y / h, screen.z);
}

glm::vec3 Camera::ViewportToScreenPoint(const glm::vec3& viewport) const {
  return glm::vec3(viewport.x * static_cast<float>(pixelWidth), viewport.y * static_cast<float>(pixelHeight),
                   viewport.z);
}

Ray Camera::ViewportPointToRay(const glm::vec2& viewport) const {
  // Two depths at the same viewport point give the direction in both modes: the points fan out in
  // perspective and differ only along the forward axis in orthographic.
  const glm::vec3 nearPoint = ViewportToWorldPoint(glm::vec3(viewport, nearClipPlane));
  const glm::vec3 farPoint = ViewportToWorldPoint(glm::vec3(viewport, farClipPlane));
  return Ray(nearPoint, farPoint - nearPoint);
}

Ray Camera::ScreenPointToRay(const glm::vec2& screen) const {
  return ViewportPointToRay(glm::vec2(ScreenToViewportPoint(glm::vec3(screen, 0.0f))));
}

Frustum Camera::GetFrustum() const {
  // In double: in float the far plane drifts by tenths of a unit at 1000.
  const double aspect = Aspect();
  glm::dmat4 projection;
  if (orthographic) {
    const double halfHeight = orthographicSize, halfWidth = halfHeight * aspect;
    projection = glm::orthoLH_NO(-halfWidth, halfWidth, -halfHeight, halfHeight, double(nearClipPlane),
                                 double(farClipPlane));
  } else {
    projection = glm::perspectiveLH_NO(glm::radians(double(fieldOfView)), aspect, double(nearClipPlane),
                                       double(farClipPlane));
  }
  const Node& node = GetNode();
  const glm::dquat inverse = glm::inverse(glm::dquat(node.Rotation()));
  glm::dmat4 view = glm::mat4_cast(inverse);
  // Position and rotation are widened to double before they are multiplied, so the product isn't
  // rounded to float first.
  view[3] = glm::dvec4(inverse * -glm::dvec3(node.Position()), 1.0);
  return Frustum::FromMatrix(projection * view);
}

bool Camera::IsVisible(const Bounds& worldBounds) const { return GetFrustum().Intersects(worldBounds); }

}  // namespace Mirvel::Engine
