#include <gtest/gtest.h>

#include "engine/DebugDraw.h"
#include "engine/World.h"

namespace Mirvel::Engine {
namespace {

// Draws one line from inside a frame, in the frame chosen.
class LineDrawer : public Component {
 public:
  std::int64_t drawInFrame = 0;
  double duration = 0;
  void Update() override {
    if (GetWorld().GetClock().FrameCount() == drawInFrame)
      DebugDraw::Of(GetWorld()).DrawLine({0, 0, 0}, {1, 0, 0}, {1, 0, 0, 1}, duration);
  }
};

TEST(DebugDraw, LinesShowForTheirFrameOrTheirDuration) {
  World world;
  DebugDraw& draw = DebugDraw::Of(world);
  // Drawn between frames: shows now and through the next frame.
  draw.DrawLine({0, 0, 0}, {0, 1, 0}, {0, 1, 0, 1});
  EXPECT_EQ(draw.VisibleLines().size(), 1u);
  world.Step(0.1);
  EXPECT_EQ(draw.VisibleLines().size(), 1u);
  world.Step(0.1);
  EXPECT_EQ(draw.VisibleLines().size(), 0u);

  // Drawn inside frame 3: shows until frame 4 begins.
  auto* drawer = world.CreateNode("drawer")->AddComponent<LineDrawer>();
  drawer->drawInFrame = 3;
  world.Step(0.1);
  ASSERT_EQ(draw.VisibleLines().size(), 1u);
  EXPECT_EQ(draw.VisibleLines()[0].color, glm::vec4(1, 0, 0, 1));
  world.Step(0.1);
  EXPECT_EQ(draw.VisibleLines().size(), 0u);

  // A duration of 0.5 s keeps it from t = 0.5 to t = 1.0.
  drawer->drawInFrame = 5;
  drawer->duration = 0.5;
  world.Step(0.1);
  world.RunFor(0.5, 0.1);
  EXPECT_EQ(draw.VisibleLines().size(), 1u);
  world.Step(0.1);
  EXPECT_EQ(draw.VisibleLines().size(), 0u);
}

}  // namespace
}  // namespace Mirvel::Engine
