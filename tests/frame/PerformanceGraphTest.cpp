// The performance graph: bar colours by the target frame time, the last
// frames kept in order with their mean and worst, the chart drawn newest on
// the right, and no work (and no stale frame) while the overlay is hidden.
#include <gtest/gtest.h>

#include <vector>

#include "engine/Node.h"
#include "engine/RawImage.h"
#include "engine/Text.h"
#include "engine/Texture2D.h"
#include "engine/World.h"
#include "frame/PerformanceGraph.h"

namespace Mirvel::General {
namespace {

// Some overshoot is tolerated: 8.6 ms against 8.33 is still good. 12 ms is 1.44 times the target
// and slow, as is 33.3 ms at just under twice 16.67. 20 ms against 8.33, 2.4 times the target, is
// bad.
TEST(PerformanceGraph, BarsAreColouredByTheTargetFrameTime) {
  struct Case {
    double ms;
    double targetMs;
    Engine::Color32 colour;
  };
  const Case cases[] = {{8.0, 1000.0 / 120, PerformanceGraph::kGood},  {8.6, 1000.0 / 120, PerformanceGraph::kGood},
                        {12.0, 1000.0 / 120, PerformanceGraph::kSlow}, {20.0, 1000.0 / 120, PerformanceGraph::kBad},
                        {16.6, 1000.0 / 60, PerformanceGraph::kGood},  {33.3, 1000.0 / 60, PerformanceGraph::kSlow},
                        {50.0, 1000.0 / 60, PerformanceGraph::kBad}};
  for (const Case& c : cases)
    EXPECT_EQ(PerformanceGraph::ColorOf(c.ms / 1000.0, c.targetMs / 1000.0), c.colour) << c.ms << " of " << c.targetMs;
}

// Builds the overlay with its chart and label as child nodes and links both to the graph. The
// scope is declared after the world it refers to, so it ends before that world is destroyed.
struct GraphRig {
  Engine::World world;
  Engine::World::Scope scope{world};
  Engine::Node* overlay = nullptr;
  PerformanceGraph* graph = nullptr;
  Engine::RawImage* chart = nullptr;
  Engine::Text* label = nullptr;

  GraphRig() {
    world.Build([&] {
      overlay = world.CreateNode("PerformanceGraph");
      graph = overlay->AddComponent<PerformanceGraph>();
      chart = world.CreateNode("Chart", overlay)->AddComponent<Engine::RawImage>();
      label = world.CreateNode("FrameTimes", overlay)->AddComponent<Engine::Text>();
      graph->graph = chart->Weak<Engine::RawImage>();
      graph->label = label->Weak<Engine::Text>();
    });
  }
  // Reads a single pixel. The empty check matters because EXPECT_TRUE does not stop the test, and
  // front() on an empty vector is undefined.
  Engine::Color32 Pixel(int x, int y) {
    std::vector<Engine::Color32> pixels;
    EXPECT_TRUE(graph->Chart()->GetPixels32(x, y, 1, 1, pixels));
    return pixels.empty() ? Engine::Color32{} : pixels.front();
  }
};

TEST(PerformanceGraph, ItKeepsTheLastFramesInOrderAndDrawsTheNewestOnTheRight) {
  GraphRig rig;
  rig.world.targetFrameRate = 60;
  // Ten frames more than the graph holds, and then the slow one, so the oldest 11 of 131 must have
  // dropped out.
  rig.world.StepFrames(PerformanceGraph::kFrames + 10, 1.0 / 60);
  rig.world.Step(0.1);
  const std::vector<double> times = rig.graph->FrameTimes();
  ASSERT_EQ(times.size(), static_cast<std::size_t>(PerformanceGraph::kFrames)) << "only the last frames";
  EXPECT_DOUBLE_EQ(times.back(), 0.1);
  EXPECT_DOUBLE_EQ(times.front(), 1.0 / 60);
  EXPECT_DOUBLE_EQ(rig.graph->WorstFrameTime(), 0.1);
  // 119 frames of 1/60 s and one of 0.1 s add up to 2.0833 s; divided by 120 that is 17.36 ms,
  // shown as 17.4 on the label.
  EXPECT_NEAR(rig.graph->MeanFrameTime(), (119.0 / 60 + 0.1) / 120, 1e-9);
  EXPECT_EQ(rig.label->GetText(), "17.4 ms mean, 100.0 ms worst");
  ASSERT_EQ(rig.chart->Texture(), rig.graph->Chart());

  const int last = PerformanceGraph::kFrames - 1;
  EXPECT_EQ(rig.Pixel(last, PerformanceGraph::kHeight - 1), PerformanceGraph::kBad) << "100 ms fills the column";
  // 16.7 ms of a 50 ms top is a third of the height.
  EXPECT_EQ(rig.Pixel(last - 1, 12), PerformanceGraph::kGood);
  // Rows count from the bottom: the bar covers row 12 and has ended by row 14.
  EXPECT_EQ(rig.Pixel(last - 1, 14), PerformanceGraph::kEmpty);
}

// Hiding keeps the recorded frames, and they are cleared when the overlay is shown again. The
// three hidden frames last 2 s each, so one that slipped in would dominate the worst time.
TEST(PerformanceGraph, HiddenItDoesNothingAndShownAgainItStartsAfresh) {
  GraphRig rig;
  rig.world.StepFrames(5, 1.0 / 60);
  ASSERT_EQ(rig.graph->FrameTimes().size(), 5u);
  rig.overlay->SetActive(false);
  rig.world.StepFrames(3, 2.0);
  EXPECT_EQ(rig.graph->FrameTimes().size(), 5u) << "no frame is counted while hidden";
  rig.overlay->SetActive(true);
  EXPECT_TRUE(rig.graph->FrameTimes().empty());
  rig.world.Step(1.0 / 120);
  ASSERT_EQ(rig.graph->FrameTimes().size(), 1u);
  EXPECT_DOUBLE_EQ(rig.graph->WorstFrameTime(), 1.0 / 120) << "the hidden seconds never show as a slow frame";
  // The single frame is drawn at the right edge, so the leftmost column has nothing to show yet.
  EXPECT_EQ(rig.Pixel(0, 0), PerformanceGraph::kEmpty) << "columns not yet filled stay empty";
}

}  // namespace
}  // namespace Mirvel::General
