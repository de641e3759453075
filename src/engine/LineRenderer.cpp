/*
 * Keeps the points of a line and works out positions along it, widths and bounds on demand, with
 * no cached lengths. TimeAt turns a point index into the 0..1 value that WidthAt takes, and
 * WorldBounds builds on WorldPosition, which applies the node's matrix only to local points.
 */
#include "engine/LineRenderer.h"

#include <algorithm>
#include <cmath>

#include "engine/Log.h"
#include "engine/Node.h"

namespace Mirvel::Engine {

void LineRenderer::SetPositionCount(int count) { positions_.resize(static_cast<std::size_t>(std::max(0, count))); }

void LineRenderer::SetPosition(int index, const glm::vec3& position) {
  if (index < 0 || index >= PositionCount()) {
    Log::Warning("LineRenderer on \"" + GetNode().Name() + "\": point " + std::to_string(index) + " is outside its " +
                 std::to_string(PositionCount()) + " points; call SetPositionCount first.");
    return;
  }
  positions_[static_cast<std::size_t>(index)] = position;
}

glm::vec3 LineRenderer::GetPosition(int index) const {
  if (index < 0 || index >= PositionCount()) return glm::vec3(0.0f);
  return positions_[static_cast<std::size_t>(index)];
}

// Points at x = 0, 1 and 4 give index 1 a time of 1/4. With loop set, the closing segment adds 4,
// so index 1 lies at 1/8 and the last point at 4/8.
float LineRenderer::TimeAt(int index) const {
  const int n = PositionCount();
  if (n < 2 || index <= 0) return 0.0f;
  if (index >= n - 1 && !loop) return 1.0f;
  float total = 0, upTo = 0;
  for (int i = 1; i < n; ++i) {
    total += glm::distance(positions_[static_cast<std::size_t>(i - 1)], positions_[static_cast<std::size_t>(i)]);
    if (i == index) upTo = total;
  }
  // A loop's closing segment counts towards its length too.
  if (loop) total += glm::distance(positions_.back(), positions_.front());
  // Only a loop gets here with such an index; it stands for the return to the first point, at time
  // 1.
  if (index >= n) upTo = total;
  // Coinciding points or non-finite coordinates would make the division meaningless, so points are
  // spaced evenly by index.
  if (!(total > 0) || !std::isfinite(total)) return static_cast<float>(index) / static_cast<float>(loop ? n : n - 1);
  return upTo / total;
}

float LineRenderer::WidthAt(float time) const {
  // An infinite time, even a positive one, reads as the start of the line.
  const float t = std::isfinite(time) ? std::clamp(time, 0.0f, 1.0f) : 0.0f;
  return (startWidth + (endWidth - startWidth) * t) * widthMultiplier;
}

glm::vec3 LineRenderer::WorldPosition(int index) const {
  const glm::vec3 p = GetPosition(index);
  return useWorldSpace ? p : glm::vec3(GetNode().LocalToWorldMatrix() * glm::vec4(p, 1.0f));
}

Bounds LineRenderer::WorldBounds() const {
  if (positions_.empty()) return Bounds(GetNode().Position(), glm::vec3(0.0f));
  // Starts at the first point so that the origin is not drawn into the box.
  Bounds box(WorldPosition(0), glm::vec3(0.0f));
  for (int i = 1; i < PositionCount(); ++i) box.Encapsulate(WorldPosition(i));
  const float widest = std::max(std::abs(startWidth), std::abs(endWidth)) * std::abs(widthMultiplier);
  // The size spans both sides, so a width of 0.2 moves each face out by 0.1.
  box.size += glm::vec3(widest);
  return box;
}

}  // namespace Mirvel::Engine
