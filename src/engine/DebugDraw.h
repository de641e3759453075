// DebugDraw: one per world (DebugDraw::Of(world)): the debug lines helpers
// draw for authors and testers. Nothing is drawn; the lines are kept so that
// tests and the host can read what would be on screen.
//
// A world service, alive with its world. Thread rules: main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

namespace Mirvel::Engine {

class World;

struct DebugLine {
  glm::vec3 from{0.0f};
  glm::vec3 to{0.0f};
  glm::vec4 color{1.0f};
  double duration = 0;
  double drawnAt = 0;        // world time
  std::int64_t lastFrame = 0;  // last world frame it shows in at least
};

// A line of duration 0 shows for one frame: the frame it is drawn in, or the
// next frame when drawn between frames; a frame stays on screen until the
// next one begins. A longer line shows for at least that frame and until its
// duration (scaled world time) has passed. Lines that no longer show are
// dropped when new ones are drawn.
class DebugDraw {
 public:
  static DebugDraw& Of(World& world);

  void DrawLine(const glm::vec3& from, const glm::vec3& to, const glm::vec4& color, double duration = 0);
  // The lines that show now, oldest first.
  std::vector<DebugLine> VisibleLines() const;
  void Clear() { lines_.clear(); }

 private:
  bool Shows(const DebugLine& line) const;

  World* world_ = nullptr;
  std::vector<DebugLine> lines_;
};

}  // namespace Mirvel::Engine
