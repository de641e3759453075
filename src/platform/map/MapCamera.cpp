/*
 * Converts between screen points and the map plane by casting rays at the plane through the map
 * root. A screen point is scaled to 0..1, ViewportRay unprojects it into a world ray that ends at
 * the far plane, and Hit gives the meeting point, which MapView turns into geographic or Mercator
 * coordinates. VisibleBounds does this for the four corners and the centre of the view. The ray
 * maths runs in double precision, and a ray that fails or misses comes back as an empty optional.
 */
#include "platform/map/MapCamera.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <glm/gtc/quaternion.hpp>

#include "engine/Node.h"

namespace Mirvel::Platform::Map {

namespace {

struct Plane {
  glm::dvec3 point;
  glm::dvec3 normal;
};

Plane MapPlane(const MapView& map) {
  const Engine::Node& root = map.GetNode();
  // VisibleBounds projects along this normal, which is only right at unit length; the rotation is
  // done in float and may be slightly off.
  const glm::dvec3 up = glm::normalize(glm::dvec3(root.Rotation() * glm::vec3(0.0f, 1.0f, 0.0f)));
  return {glm::dvec3(root.Position()), up};
}

struct DRay {
  glm::dvec3 origin;
  glm::dvec3 direction;  // unit length
  double length;         // to the far clip plane
};

// The ray from the near to the far plane through a viewport point, in double
// precision; the same for both projections.
std::optional<DRay> ViewportRay(const Engine::Camera& camera, const glm::dvec2& viewport) {
  const glm::dmat4 viewProjection =
      glm::dmat4(camera.ProjectionMatrix()) * glm::dmat4(camera.WorldToCameraMatrix());
  const glm::dmat4 inverse = glm::inverse(viewProjection);
  // Viewport 0..1 becomes clip space -1..1, so 0.25 gives -0.5. Below, z of -1 and 1 stand for the
  // near and far planes.
  const double nx = viewport.x * 2.0 - 1.0;
  const double ny = viewport.y * 2.0 - 1.0;
  glm::dvec4 n = inverse * glm::dvec4(nx, ny, -1.0, 1.0);
  glm::dvec4 f = inverse * glm::dvec4(nx, ny, 1.0, 1.0);
  if (n.w == 0.0 || f.w == 0.0) return std::nullopt;
  const glm::dvec3 nearPoint = glm::dvec3(n) / n.w;
  const glm::dvec3 farPoint = glm::dvec3(f) / f.w;
  const glm::dvec3 d = farPoint - nearPoint;
  const double length = glm::length(d);
  // Written as a negation so that NaN is refused along with zero, before the direction is divided
  // by this length.
  if (!(length > 0.0) || !std::isfinite(length)) return std::nullopt;
  return DRay{nearPoint, d / length, length};
}

std::optional<glm::dvec3> Hit(const DRay& ray, const Plane& plane) {
  const double denom = glm::dot(ray.direction, plane.normal);
  // Both vectors have unit length, so denom is the cosine between them; near 0 the ray runs along
  // the plane and the division would blow up.
  if (std::abs(denom) < 1e-12) return std::nullopt;
  const double t = glm::dot(plane.point - ray.origin, plane.normal) / denom;
  // The direction has unit length, so t is the distance in world units from the near plane and
  // compares directly with ray.length.
  if (t < 0.0 || t > ray.length) return std::nullopt;
  return ray.origin + ray.direction * t;
}

bool HasScreen(const Engine::Camera& camera) { return camera.pixelWidth > 0 && camera.pixelHeight > 0; }

}  // namespace

// Position and rotation both start from the root, so a tilted or turned map is still seen squarely
// from above.
void MapCamera::LookDown(Engine::Camera& camera, const MapView& map, float height) {
  const Engine::Node& root = map.GetNode();
  const glm::quat rootRotation = root.Rotation();
  const glm::vec3 up = rootRotation * glm::vec3(0.0f, 1.0f, 0.0f);
  Engine::Node& node = camera.GetNode();
  node.SetPosition(root.Position() + up * height);
  // Forward (+z) turned onto the map's down axis; the camera's up becomes north (+z).
  node.SetRotation(rootRotation * glm::angleAxis(glm::radians(90.0f), glm::vec3(1.0f, 0.0f, 0.0f)));
}

std::optional<glm::dvec3> MapCamera::ScreenToMapPlane(const Engine::Camera& camera, const MapView& map,
                                                      const glm::vec2& screen) {
  // Guards the division by the pixel size below.
  if (!HasScreen(camera)) return std::nullopt;
  const glm::dvec2 viewport(static_cast<double>(screen.x) / camera.pixelWidth,
                            static_cast<double>(screen.y) / camera.pixelHeight);
  const std::optional<DRay> ray = ViewportRay(camera, viewport);
  if (!ray) return std::nullopt;
  return Hit(*ray, MapPlane(map));
}

std::optional<Vector2d> MapCamera::ScreenToGeo(const Engine::Camera& camera, const MapView& map,
                                               const glm::vec2& screen) {
  const std::optional<glm::dvec3> world = ScreenToMapPlane(camera, map, screen);
  if (!world) return std::nullopt;
  return map.WorldToGeoPositionPrecise(*world);
}

glm::vec3 MapCamera::GeoToScreen(const Engine::Camera& camera, const MapView& map, const Vector2d& latLon) {
  return camera.WorldToScreenPoint(glm::vec3(map.GeoToWorldPositionPrecise(latLon, false)));
}

std::optional<MapCamera::ViewBounds> MapCamera::VisibleBounds(const Engine::Camera& camera, const MapView& map) {
  if (!HasScreen(camera)) return std::nullopt;
  const Plane plane = MapPlane(map);
  static constexpr std::array<glm::dvec2, 4> kCorners{
      glm::dvec2(0.0, 0.0), glm::dvec2(1.0, 0.0), glm::dvec2(0.0, 1.0), glm::dvec2(1.0, 1.0)};

  ViewBounds out;
  const double inf = std::numeric_limits<double>::infinity();
  // Starts inside out, so the first corner sets both ends of the box.
  out.meters = {{inf, inf}, {-inf, -inf}};
  bool anyHit = false;
  for (const glm::dvec2& corner : kCorners) {
    const std::optional<DRay> ray = ViewportRay(camera, corner);
    if (!ray) return std::nullopt;
    glm::dvec3 point;
    if (std::optional<glm::dvec3> hit = Hit(*ray, plane)) {
      point = *hit;
      anyHit = true;
    } else {
      point = ray->origin + ray->direction * ray->length;
      // Takes away the part along the normal. With the plane at height 0 and normal (0, 1, 0), a
      // far point (30, 8, 900) becomes (30, 0, 900).
      point -= plane.normal * glm::dot(point - plane.point, plane.normal);
    }
    const Vector2d m = map.WorldToMercator(point);
    out.meters.min = {std::min(out.meters.min.x, m.x), std::min(out.meters.min.y, m.y)};
    out.meters.max = {std::max(out.meters.max.x, m.x), std::max(out.meters.max.y, m.y)};
  }
  // Cast apart from the corners: a hit here alone is enough for a result.
  const std::optional<DRay> centre = ViewportRay(camera, {0.5, 0.5});
  std::optional<glm::dvec3> centreHit = centre ? Hit(*centre, plane) : std::nullopt;
  // Every ray misses: the camera looks away from the plane or along it.
  if (!anyHit && !centreHit) return std::nullopt;
  out.centerMeters = centreHit ? map.WorldToMercator(*centreHit) : out.meters.Center();
  return out;
}

}  // namespace Mirvel::Platform::Map
