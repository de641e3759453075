/*
 * Keeps debug lines stamped with scaled time and a frame number, and judges against the world's
 * clock which of them still show. Of sets the world pointer each time it hands out the service,
 * and DrawLine ignores lines until that is done.
 */
#include "engine/DebugDraw.h"

#include <algorithm>

#include "engine/World.h"

namespace Mirvel::Engine {

DebugDraw& DebugDraw::Of(World& world) {
  DebugDraw& draw = world.Service<DebugDraw>();
  draw.world_ = &world;
  return draw;
}

void DebugDraw::DrawLine(const glm::vec3& from, const glm::vec3& to, const glm::vec4& color, double duration) {
  if (!world_) return;  // made without Of(world): no clock to time lines by
  std::erase_if(lines_, [this](const DebugLine& l) { return !Shows(l); });
  const Clock& clock = world_->GetClock();
  DebugLine line;
  line.from = from;
  line.to = to;
  line.color = color;
  line.duration = std::max(0.0, duration);
  line.drawnAt = clock.Time();
  // Between frames FrameCount still names the frame that ended: a line drawn after frame 7 gets 8.
  line.lastFrame = clock.InFrame() ? clock.FrameCount() : clock.FrameCount() + 1;
  lines_.push_back(line);
}

std::vector<DebugLine> DebugDraw::VisibleLines() const {
  std::vector<DebugLine> out;
  for (const DebugLine& l : lines_)
    if (Shows(l)) out.push_back(l);
  return out;
}

bool DebugDraw::Shows(const DebugLine& line) const {
  // A frame stays on screen until the next one begins.
  if (!world_) return true;
  const Clock& clock = world_->GetClock();
  return clock.FrameCount() <= line.lastFrame || clock.Time() <= line.drawnAt + line.duration;
}

}  // namespace Mirvel::Engine
