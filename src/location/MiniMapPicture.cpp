/*
 * Paints the map into a texture through an orthographic projection of its own, taking only the
 * pose and the clip planes from the camera. Tiles come first, then the route, the stations and the
 * user's marker, all as flat shapes in the XZ plane. Layers gives each kind its height, so the
 * depth test agrees with that order. The counts returned tell the caller what was drawn.
 */
#include "location/MiniMapPicture.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/Camera.h"
#include "engine/LineRenderer.h"
#include "engine/Node.h"
#include "location/IStationMarkers.h"
#include "location/StationMarkerBehaviour.h"
#include "location/UserLocationMarkerController.h"
#include "platform/map/MapView.h"
#include "platform/map/WebMercator.h"
#include "platform/render/SoftwareRenderer.h"

namespace Mirvel::Location {
namespace {

constexpr glm::vec4 kRouteColor{0.16f, 0.47f, 0.95f, 1.0f};
constexpr glm::vec4 kStationColor{0.89f, 0.23f, 0.19f, 1.0f};
constexpr glm::vec4 kUserColor{0.13f, 0.47f, 0.95f, 1.0f};
constexpr glm::vec4 kAccuracyColor{0.13f, 0.47f, 0.95f, 0.25f};
// Parts of the view's half height: the markers keep their size on the
// picture whatever the map's zoom; the accuracy circle grows with its scale.
constexpr float kStationRadius = 0.08f;
constexpr float kUserRadius = 0.05f;
constexpr float kAccuracyRadius = 0.08f;
constexpr int kDiscSegments = 24;

// Layers lie in one plane: each is lifted a little towards the camera so
// the depth test keeps the later one on top.
struct Layers {
  glm::vec3 up;
  // Tiles lie at layer 0, the route at 1, the accuracy circle at 2, stations at 3 and the user's
  // dot at 4, which is 0.2 world units up. The lift runs along the view axis, so under an
  // orthographic projection it does not shift a shape on the picture.
  glm::vec3 At(const glm::vec3& p, int layer) const { return p + up * (0.05f * static_cast<float>(layer)); }
};

// Builds a fan around vertex 0. The loop runs one step past the last segment, so the final rim
// point falls on the first and closes the disc: 25 rim points make 24 triangles.
void DrawDisc(Platform::Render::SoftwareRenderer& out, const glm::vec3& center, float radius, const glm::vec4& color) {
  std::vector<glm::vec3> vertices{center};
  std::vector<std::uint32_t> indices;
  for (int i = 0; i <= kDiscSegments; ++i) {
    const float a = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / kDiscSegments;
    vertices.push_back(center + glm::vec3(std::cos(a) * radius, 0.0f, std::sin(a) * radius));
    // Rim point i sits at index i + 1 because the centre comes first; each triangle therefore
    // joins the centre, the previous rim point and this one.
    if (i > 0) indices.insert(indices.end(), {0u, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i + 1)});
  }
  out.DrawTriangles(vertices, indices, {}, color, nullptr, false);
}

// Draws each pair of neighbouring points as a quad of its own, with the width the line has at the
// pair's first point.
void DrawLine(Platform::Render::SoftwareRenderer& out, const Engine::LineRenderer& line, const Layers& layers) {
  const int count = line.PositionCount();
  for (int i = 0; i + 1 < count; ++i) {
    const glm::vec3 a = layers.At(line.WorldPosition(i), 1);
    const glm::vec3 b = layers.At(line.WorldPosition(i + 1), 1);
    glm::vec3 along(b.x - a.x, 0.0f, b.z - a.z);
    // Points that coincide when seen from above have no direction, and normalizing a zero vector
    // would give NaN corners.
    if (glm::length(along) <= 1e-6f) continue;
    along = glm::normalize(along);
    // Thin lines are widened to at least one world unit.
    const float width = std::max(line.WidthAt(line.TimeAt(i)), 1.0f);
    // A quarter turn in the plane: a segment along +x gets its side along +z, and a width of 4
    // puts the corners 2 units to either side.
    const glm::vec3 side = glm::vec3(-along.z, 0.0f, along.x) * (0.5f * width);
    const glm::vec3 corners[4] = {a - side, a + side, b + side, b - side};
    const std::uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
    out.DrawTriangles(corners, indices, {}, kRouteColor, nullptr, false);
  }
}

// Returns how many tiles were painted. A tile that is not loaded or has no picture is skipped, and
// the ground colour shows in its place.
int DrawTiles(Platform::Render::SoftwareRenderer& out, const MiniMapPictureParts& parts) {
  if (!parts.map || !parts.tilePicture) return 0;
  int drawn = 0;
  for (const Platform::Map::TileId& id : parts.map->CoveredTiles()) {
    const Platform::Map::MapTile* tile = parts.map->FindTile(id);
    if (!tile || tile->state != Platform::Map::TileState::Loaded) continue;
    const Engine::Texture2D* picture = parts.tilePicture(id);
    if (!picture) continue;
    const Platform::Map::MercatorBounds b = Platform::Map::WebMercator::TileBounds(id);
    // Each corner goes through the map's own conversion, so the quad follows the map's placement.
    // The order from south-west round to north-west must match the uvs below.
    const glm::vec3 sw(parts.map->MercatorToWorldPosition(b.min));
    const glm::vec3 se(parts.map->MercatorToWorldPosition({b.max.x, b.min.y}));
    const glm::vec3 ne(parts.map->MercatorToWorldPosition(b.max));
    const glm::vec3 nw(parts.map->MercatorToWorldPosition({b.min.x, b.max.y}));
    const glm::vec3 corners[4] = {sw, se, ne, nw};
    // Texture rows are bottom first: the south edge is v = 0.
    const glm::vec2 uvs[4] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    const std::uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
    out.DrawTriangles(corners, indices, uvs, glm::vec4(1.0f), picture, false);
    ++drawn;
  }
  return drawn;
}

}  // namespace

MiniMapPictureCounts DrawMiniMapPicture(const MiniMapPictureParts& parts, const Engine::Camera& camera,
                                        float orthographicSize, Engine::Texture2D& target) {
  MiniMapPictureCounts counts;
  Platform::Render::SoftwareRenderer out(target.Width(), target.Height());
  out.Clear(kMiniMapGround);
  const float aspect = static_cast<float>(out.Width()) / static_cast<float>(out.Height());
  // The lower limit keeps the projection from collapsing when the size is zero or negative.
  const float half = std::max(orthographicSize, 1e-3f);
  // The size is half the visible height and the width follows the target's shape: a 400 by 200
  // target at size 100 shows 200 units to each side and 100 up and down.
  const glm::mat4 projection = glm::orthoLH_NO(-half * aspect, half * aspect, -half, half, camera.nearClipPlane,
                                               camera.farClipPlane);
  out.SetCamera(projection * camera.WorldToCameraMatrix(), glm::vec3(0.0f, -1.0f, 0.0f));
  // The reverse of the viewing direction points back at the camera, which is what the layers need
  // to rise towards it.
  const Layers layers{-camera.GetNode().Forward()};

  counts.tiles = DrawTiles(out, parts);
  if (parts.mapRoot)
    for (const Engine::LineRenderer* line : parts.mapRoot->GetComponentsInChildren<Engine::LineRenderer>(false))
      if (line->Enabled() && line->GetNode().ActiveInHierarchy())
        DrawLine(out, *line, layers);
  if (parts.markers)
    for (const auto& weak : parts.markers->StationMarkers()) {
      const StationMarkerBehaviour* marker = weak.Get();
      // Markers that are gone, inactive or flagged as not visible are neither drawn nor counted.
      if (!marker || !marker->GetNode().ActiveInHierarchy() || !marker->markerIsVisible) continue;
      const Engine::Node* visual = marker->parent.Get();
      // The marker's visual node gives the place when there is one, since it may stand apart from
      // the marker's own node.
      const glm::vec3 at = visual ? visual->Position() : marker->GetNode().Position();
      // Scaling by half cancels the zoom: the radius is 8 world units at size 100 and 16 at size
      // 200, the same share of the picture.
      DrawDisc(out, layers.At(at, 3), kStationRadius * half, kStationColor);
      ++counts.stationMarkers;
    }
  if (const UserLocationMarkerController* user = parts.userMarker) {
    const Engine::Node* dot = user->rotateParent.Get();
    // A missing dot node does not hide the user, who is then drawn at the marker's own position;
    // an inactive one hides the dot and the circle together.
    if (user->GetNode().ActiveInHierarchy() && (!dot || dot->ActiveInHierarchy())) {
      if (const Engine::Node* accuracy = user->userLocationAccuracyParent.Get(); accuracy && accuracy->ActiveInHierarchy())
        DrawDisc(out, layers.At(accuracy->Position(), 2), kAccuracyRadius * half * std::abs(accuracy->LocalScale().x),
                 kAccuracyColor);
      DrawDisc(out, layers.At(dot ? dot->Position() : user->GetNode().Position(), 4), kUserRadius * half, kUserColor);
      counts.userMarker = true;
    }
  }
  // The target is written only from here on, so it keeps its old picture until all the drawing is
  // done.
  counts.pixels = out.DrawnPixels();
  target.SetPixels32(out.Pixels());
  target.Apply(false, false);
  return counts;
}

}  // namespace Mirvel::Location
