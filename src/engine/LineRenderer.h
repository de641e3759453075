// LineRenderer: a Renderer that draws a band through a list of points
// (nothing is drawn): its width and colour change along the line, from the
// first point (0) to the last (1) by distance travelled along it.
//
// With useWorldSpace the points are world positions and the node's pose does
// not move the line; otherwise they are in the node's local space. Widths
// are world units either way. WorldBounds is the box around the placed
// points, grown by half the widest width on every axis (the band may face
// any way); a line without points is a box of size zero at its node.
//
// A component of its node; keep Weak<LineRenderer>() beyond the current call.
// Thread rules: main thread only.
#pragma once

#include <vector>

#include <glm/glm.hpp>

#include "engine/Gradient.h"
#include "engine/Renderer.h"

namespace Mirvel::Engine {

class LineRenderer : public Renderer {
 public:
  LineRenderer() = default;
  LineRenderer(const LineRenderer&) = default;

  bool useWorldSpace = true;
  // Joins the last point back to the first.
  bool loop = false;
  float startWidth = 0.1f;
  float endWidth = 0.1f;
  float widthMultiplier = 1.0f;
  Gradient colorGradient;

  int PositionCount() const { return static_cast<int>(positions_.size()); }
  // Growing adds points at the origin; shrinking drops the last ones.
  void SetPositionCount(int count);
  const std::vector<glm::vec3>& Positions() const { return positions_; }
  void SetPositions(std::vector<glm::vec3> positions) { positions_ = std::move(positions); }
  // Out-of-range indices are refused with a log line; GetPosition then gives the origin.
  void SetPosition(int index, const glm::vec3& position);
  glm::vec3 GetPosition(int index) const;

  // Sets colorGradient to run from one colour to the other.
  void SetColors(const glm::vec4& start, const glm::vec4& end) { colorGradient = Gradient::Between(start, end); }

  // Where point `index` lies along the line, 0..1 by distance (by index when
  // the line has no length).
  float TimeAt(int index) const;
  // Width (multiplier applied) and colour at `time` in 0..1.
  float WidthAt(float time) const;
  glm::vec4 ColorAt(float time) const { return colorGradient.Evaluate(time); }

  // A point in world space.
  glm::vec3 WorldPosition(int index) const;
  Bounds WorldBounds() const override;

 private:
  std::vector<glm::vec3> positions_;
};

}  // namespace Mirvel::Engine
