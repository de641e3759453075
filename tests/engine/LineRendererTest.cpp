/*
 * Checks how a gradient blends its keys and how a line renderer turns its points into a run from 0
 * to 1 that drives width and colour. The run follows distance along the line, so uneven spacing,
 * closing the loop and a line of zero length each change it. The last test covers the edges of the
 * point list: growing, shrinking, indices outside it and no points.
 */
#include <gtest/gtest.h>

#include "engine/Gradient.h"
#include "engine/LineRenderer.h"
#include "engine/World.h"

namespace Mirvel::Engine {
namespace {

TEST(Gradient, BlendsBetweenKeysAndHoldsBeyondTheEnds) {
  Gradient g;
  // Given out of order: keys are sorted by time.
  g.SetKeys({{{0, 0, 1}, 1.0f}, {{1, 0, 0}, 0.25f}}, {{0.0f, 0.5f}, {1.0f, 1.0f}});
  // Colour and alpha blend from separate key lists. At 0.625 colour is (0.625 - 0.25) / 0.75 = 0.5
  // of the way from red to blue, while alpha is (0.625 - 0.5) / 0.5 = 0.25.
  const struct {
    float time;
    glm::vec4 expected;
  } cases[] = {
      {-1.0f, {1, 0, 0, 0}},  // clamped to 0, before the first key of either kind
      {0.25f, {1, 0, 0, 0}},
      {0.625f, {0.5f, 0, 0.5f, 0.25f}},
      {0.75f, {1.0f / 3, 0, 2.0f / 3, 0.5f}},
      {2.0f, {0, 0, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time);
    const glm::vec4 v = g.Evaluate(c.time);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(v[i], c.expected[i], 1e-5f) << "channel " << i;
  }
  EXPECT_EQ(Gradient().Evaluate(0.5f), glm::vec4(1.0f)) << "no keys: opaque white";
}

TEST(LineRenderer, WidthAndColourRunAlongTheLineByDistance) {
  World world;
  auto* line = world.CreateNode("line")->AddComponent<LineRenderer>();
  line->SetPositions({{0, 0, 0}, {1, 0, 0}, {4, 0, 0}});
  line->startWidth = 1.0f;
  line->endWidth = 0.0f;
  line->widthMultiplier = 2.0f;
  line->SetColors({1, 0, 0, 1}, {0, 0, 1, 0});

  EXPECT_FLOAT_EQ(line->TimeAt(0), 0.0f);
  EXPECT_FLOAT_EQ(line->TimeAt(1), 0.25f) << "one of four units along, not one of two points";
  EXPECT_FLOAT_EQ(line->TimeAt(2), 1.0f);
  // Width runs from 1 to 0, so a quarter along it is 0.75, doubled by the multiplier.
  EXPECT_FLOAT_EQ(line->WidthAt(line->TimeAt(1)), 1.5f);
  EXPECT_EQ(line->ColorAt(line->TimeAt(1)), glm::vec4(0.75f, 0, 0.25f, 0.75f));

  line->loop = true;
  // The closing segment (4 units) counts: the loop is 8 long.
  EXPECT_FLOAT_EQ(line->TimeAt(1), 0.125f);
  EXPECT_FLOAT_EQ(line->TimeAt(2), 0.5f);

  line->SetPositions({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}});
  line->loop = false;
  EXPECT_FLOAT_EQ(line->TimeAt(1), 0.5f) << "a line without length runs by index";
}

TEST(LineRenderer, PointsOutsideTheListAreRefusedAndAnEmptyLineIsAPointAtItsNode) {
  World world;
  Node* n = world.CreateNode("line");
  n->SetLocalPosition({3, 2, 1});
  auto* line = n->AddComponent<LineRenderer>();
  EXPECT_EQ(line->WorldBounds(), Bounds({3, 2, 1}, {0, 0, 0}));

  line->SetPositionCount(2);
  line->SetPosition(1, {5, 5, 5});
  line->SetPosition(2, {9, 9, 9});
  EXPECT_TRUE(world.GetLog().Contains("point 2 is outside its 2 points"));
  EXPECT_EQ(line->Positions(), (std::vector<glm::vec3>{{0, 0, 0}, {5, 5, 5}}));
  // Shrinking drops the point at (5, 5, 5), so reading index 1 now gives zero, not the old value.
  line->SetPositionCount(1);
  EXPECT_EQ(line->PositionCount(), 1);
  EXPECT_EQ(line->GetPosition(1), glm::vec3(0.0f));
}

}  // namespace
}  // namespace Mirvel::Engine
