/*
 * Answers overlap, ray and bounding-box questions about box and sphere volumes in world space. The
 * geometry functions are static and need only ColliderShape values, so they also work on a shape
 * kept earlier. A subclass supplies the shape and its settings; CurrentWorldShape keeps the result
 * with its bounds until the node's pose stamp or a setting changes, while WorldBounds and Overlaps
 * compute afresh. Enabling registers the collider with its world's Physics, and disabling
 * unregisters it.
 */
#include "engine/Collider.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/Node.h"
#include "engine/Physics.h"
#include "engine/World.h"

namespace Mirvel::Engine {

namespace {

// Separating-axis test of two oriented boxes: the box faces' normals and the
// nine cross products of their edges.
bool BoxBox(const ColliderShape& a, const ColliderShape& b) {
  // Keeps near-parallel edges' cross products from reporting false gaps.
  constexpr float kEpsilon = 1e-6f;
  float r[3][3], absR[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // Entry i, j is b's axis j measured along a's axis i, so the tests below work in a's frame.
      r[i][j] = glm::dot(a.axes[i], b.axes[j]);
      absR[i][j] = std::abs(r[i][j]) + kEpsilon;
    }
  const glm::vec3 d = b.center - a.center;
  const float t[3] = {glm::dot(d, a.axes[0]), glm::dot(d, a.axes[1]), glm::dot(d, a.axes[2])};
  const glm::vec3& ea = a.halfExtents;
  const glm::vec3& eb = b.halfExtents;

  // Along a's axis i, a reaches ea[i] and b reaches the sum of its projected half extents. Two
  // aligned boxes with half extents 0.5 and centres 1.0 apart give 1.0 against slightly over 1.0:
  // no gap, so touching counts.
  for (int i = 0; i < 3; ++i) {
    const float rb = eb[0] * absR[i][0] + eb[1] * absR[i][1] + eb[2] * absR[i][2];
    if (std::abs(t[i]) > ea[i] + rb) return false;
  }
  for (int j = 0; j < 3; ++j) {
    const float ra = ea[0] * absR[0][j] + ea[1] * absR[1][j] + ea[2] * absR[2][j];
    const float dist = t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j];
    if (std::abs(dist) > ra + eb[j]) return false;
  }
  // Axes a[i] x b[j]. Each is perpendicular to both edges, so ea[i] and eb[j] drop out. They are
  // not normalized, because distance and reach scale alike.
  for (int i = 0; i < 3; ++i) {
    const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      const float ra = ea[i1] * absR[i2][j] + ea[i2] * absR[i1][j];
      const float rb = eb[j1] * absR[i][j2] + eb[j2] * absR[i][j1];
      const float dist = t[i2] * r[i1][j] - t[i1] * r[i2][j];
      if (std::abs(dist) > ra + rb) return false;
    }
  }
  return true;
}

bool SphereBox(const ColliderShape& sphere, const ColliderShape& box) {
  const glm::vec3 d = sphere.center - box.center;
  glm::vec3 closest = box.center;
  // Clamping the offset along each axis gives the box's point nearest the sphere's centre; a
  // centre inside the box is its own nearest point. Half extents must not be negative, or the
  // clamp limits cross.
  for (int i = 0; i < 3; ++i)
    closest += std::clamp(glm::dot(d, box.axes[i]), -box.halfExtents[i], box.halfExtents[i]) * box.axes[i];
  const glm::vec3 gap = sphere.center - closest;
  return glm::dot(gap, gap) <= sphere.radius * sphere.radius;
}

bool SphereSphere(const ColliderShape& a, const ColliderShape& b) {
  const glm::vec3 d = a.center - b.center;
  const float reach = a.radius + b.radius;
  return glm::dot(d, d) <= reach * reach;
}

}  // namespace

bool Collider::ShapesOverlap(const ColliderShape& a, const ColliderShape& b) {
  using Kind = ColliderShape::Kind;
  if (a.kind == Kind::Sphere && b.kind == Kind::Sphere) return SphereSphere(a, b);
  if (a.kind == Kind::Sphere) return SphereBox(a, b);
  if (b.kind == Kind::Sphere) return SphereBox(b, a);
  return BoxBox(a, b);
}

Bounds Collider::ShapeBounds(const ColliderShape& shape) {
  if (shape.kind == ColliderShape::Kind::Sphere) return Bounds(shape.center, glm::vec3(shape.radius * 2.0f));
  glm::vec3 half(0.0f);
  // Absolute values add up the reach of all three axes. Half extents of 1 turned 45 degrees about
  // y reach about 1.414 along x and z, and 1 along y.
  for (int i = 0; i < 3; ++i) half += glm::abs(shape.axes[i]) * shape.halfExtents[i];
  return Bounds(shape.center, half * 2.0f);
}

Bounds Collider::WorldBounds() const { return ShapeBounds(WorldShape()); }

const ColliderShape& Collider::CurrentWorldShape() const {
  const std::uint64_t stamp = GetNode().WorldPoseStamp();
  const glm::vec3 settings = ShapeSettings();
  // A setting that shapes the volume but is left out of ShapeSettings would leave an outdated
  // shape here.
  if (cache_.stamp != stamp || cache_.center != center || cache_.settings != settings) {
    cache_.shape = WorldShape();
    cache_.bounds = ShapeBounds(cache_.shape);
    cache_.stamp = stamp;
    cache_.center = center;
    cache_.settings = settings;
  }
  return cache_.shape;
}

const Bounds& Collider::CurrentWorldBounds() const {
  // Called only to bring cache_ up to date; the bounds are refreshed together with the shape.
  CurrentWorldShape();
  return cache_.bounds;
}

bool Collider::Overlaps(const Collider& other) const { return ShapesOverlap(WorldShape(), other.WorldShape()); }

int Collider::Layer() const { return GetNode().Layer(); }

void Collider::OnEnable() { Physics::Of(GetWorld()).Register(*this); }

void Collider::OnDisable() { Physics::Of(GetWorld()).Unregister(*this); }

std::optional<float> Collider::RayDistance(const Ray& ray, const ColliderShape& shape) {
  if (shape.kind == ColliderShape::Kind::Sphere) {
    const glm::vec3 oc = ray.origin - shape.center;
    const float b = glm::dot(oc, ray.direction);
    const float c = glm::dot(oc, oc) - shape.radius * shape.radius;
    if (c <= 0.0f) return 0.0f;
    const float disc = b * b - c;
    if (disc < 0.0f) return std::nullopt;
    // Nearer root of t*t + 2bt + c = 0, which holds only for a unit direction. From 5 away,
    // straight at a sphere of radius 1: b = -5, c = 24, disc = 1, t = 4.
    const float t = -b - std::sqrt(disc);
    if (t < 0.0f) return std::nullopt;
    return t;
  }
  // The axes are orthonormal, so the transpose is the inverse rotation.
  const glm::mat3 toLocal = glm::transpose(shape.axes);
  const glm::vec3 o = toLocal * (ray.origin - shape.center);
  const glm::vec3 d = toLocal * ray.direction;
  // Starting at 0 ignores faces behind the origin and makes an origin inside the box return 0.
  float tMin = 0.0f;
  float tMax = std::numeric_limits<float>::max();
  for (int a = 0; a < 3; ++a) {
    const float h = shape.halfExtents[a];
    // A ray parallel to this pair of faces is between them for its whole length or never, and
    // dividing by d[a] would be unstable.
    if (std::abs(d[a]) < 1e-8f) {
      if (o[a] < -h || o[a] > h) return std::nullopt;
      continue;
    }
    float t0 = (-h - o[a]) / d[a];
    float t1 = (h - o[a]) / d[a];
    // A ray heading down the axis enters through the +h face, so the crossings arrive swapped.
    if (t0 > t1) std::swap(t0, t1);
    tMin = std::max(tMin, t0);
    tMax = std::min(tMax, t1);
    if (tMin > tMax) return std::nullopt;
  }
  return tMin;
}

}  // namespace Mirvel::Engine
