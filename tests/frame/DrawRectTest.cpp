/*
 * Checks the rectangle outlines that the gizmo helper draws, by reading back the lines held by the
 * world's debug drawing. Segments reduces those lines to their end points in drawing order, so the
 * tests depend on which corner comes first and which way each line runs.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/DebugDraw.h"
#include "engine/World.h"
#include "frame/DebugGizmoHelper.h"

namespace Mirvel::Helpers {
namespace {

using Engine::DebugLine;

// Compared exactly, without tolerance, which works because the expected corners are small whole
// numbers.
struct Segment {
  glm::vec3 from, to;
  friend bool operator==(const Segment&, const Segment&) = default;
};

std::vector<Segment> Segments(Engine::World& world) {
  std::vector<Segment> out;
  for (const DebugLine& l : Engine::DebugDraw::Of(world).VisibleLines()) out.push_back({l.from, l.to});
  return out;
}

TEST(DrawRect, TheTwoDimensionalFormsDrawTheRectanglesOutlineAtDepthZero) {
  Engine::World world;
  const glm::vec4 green{0, 1, 0, 1};
  DebugGizmoHelper::DrawRect(Engine::Rect{1, 2, 3, 4}, green);
  // Position (1, 2) and size 3 by 4 give x from 1 to 4 and y from 2 to 6. The fourth line runs
  // from a to d, not from d back to a.
  const glm::vec3 a{1, 2, 0}, b{1, 6, 0}, c{4, 6, 0}, d{4, 2, 0};
  EXPECT_EQ(Segments(world), (std::vector<Segment>{{a, b}, {b, c}, {c, d}, {a, d}}));
  for (const DebugLine& l : Engine::DebugDraw::Of(world).VisibleLines()) EXPECT_EQ(l.color, green);
}

TEST(DrawRect, CornersAwayFromDepthZeroStillGiveAClosedFlatRectangle) {
  Engine::World world;
  const glm::vec3 min{0, 0, 2}, max{4, 3, 6};
  DebugGizmoHelper::DrawRect(min, max, glm::vec4(1));
  const std::vector<Segment> s = Segments(world);
  ASSERT_EQ(s.size(), 4u);
  // Closed: each line starts where the previous one ended (the last closes on min).
  EXPECT_EQ(s[0].to, s[1].from);
  EXPECT_EQ(s[1].to, s[2].from);
  EXPECT_EQ(s[2].to, s[3].to);
  EXPECT_EQ(s[0].from, min);
  EXPECT_EQ(s[1].to, max);
  // A rectangle: opposite sides are equal and neighbours meet at right angles.
  EXPECT_EQ(s[0].to - s[0].from, s[2].from - s[2].to);
  // With a corner at (0, 3, z) the product is (z - 2)(6 - z), which is zero only at depth 2 or 6;
  // a corner halfway, at 4, would give 4 and a skewed shape.
  EXPECT_FLOAT_EQ(glm::dot(s[0].to - s[0].from, s[1].to - s[1].from), 0.0f);
}

TEST(DrawRect, LinesLastOneFrameOrTheGivenDuration) {
  Engine::World world;
  DebugGizmoHelper::DrawRect(glm::vec3(0), glm::vec3(1), glm::vec4(1));
  DebugGizmoHelper::DrawRect(Engine::Rect{0, 0, 2, 2}, glm::vec4(1), 0.5f);
  EXPECT_EQ(Segments(world).size(), 8u);
  // Quarter-second steps are exact in binary, so rounding cannot shift the limit. The timed
  // rectangle is still visible at 0.5 s and gone at 0.75 s.
  world.Step(0.25);
  EXPECT_EQ(Segments(world).size(), 8u);
  world.Step(0.25);
  EXPECT_EQ(Segments(world).size(), 4u);  // the one-frame rectangle is gone
  world.Step(0.25);
  EXPECT_EQ(Segments(world).size(), 0u);
}

}  // namespace
}  // namespace Mirvel::Helpers
