// The performance graph in the assembled app: the settings screen's
// developer switch shows the overlay, which then charts the frames; closed
// by other means while the screen shows, the switch follows it; hidden it
// charts nothing.
#include <gtest/gtest.h>

#include "app/AppTestDevice.h"
#include "app/Global.h"
#include "engine/PointerEventData.h"
#include "engine/World.h"
#include "frame/PerformanceGraph.h"
#include "screens/SettingsViewController.h"
#include "screens/ToggleSlider.h"

namespace Mirvel::App {
namespace {

constexpr double kFrame = 1.0 / 60;

void Tap(Screens::ToggleSlider& toggle) {
  Engine::PointerEventData data;
  toggle.OnPointerDown(data);
  toggle.OnPointerUp(data);
}

TEST(PerformanceGraphApp, TheSettingsSwitchShowsTheGraphAndFollowsItWhenClosedElsewhere) {
  Device d;
  Global* global = d.StartMainSceneOnly();
  ASSERT_NE(global, nullptr);
  d.world.RunFor(2.0, kFrame);
  Engine::Node* overlay = global->performanceGraph.Get();
  ASSERT_NE(overlay, nullptr);
  auto* graph = overlay->GetComponent<General::PerformanceGraph>();
  ASSERT_NE(graph, nullptr);
  EXPECT_FALSE(overlay->ActiveSelf()) << "hidden until switched on";
  EXPECT_TRUE(graph->FrameTimes().empty()) << "hidden, it charts nothing";

  auto* settings = d.world.FindComponent<Screens::SettingsViewController>(true);
  ASSERT_NE(settings, nullptr);
  settings->Show(true, {});
  d.world.RunFor(0.5, kFrame);
  Screens::ToggleSlider* toggle = settings->performanceGraphToggle.Get();
  ASSERT_NE(toggle, nullptr);
  EXPECT_FALSE(toggle->IsEnabled());
  Tap(*toggle);
  EXPECT_TRUE(overlay->ActiveSelf());
  d.world.StepFrames(30, kFrame);
  EXPECT_EQ(graph->FrameTimes().size(), 30u);
  EXPECT_NEAR(graph->MeanFrameTime(), kFrame, 1e-9);

  overlay->SetActive(false);
  EXPECT_FALSE(toggle->IsEnabled()) << "closed elsewhere while settings shows";
  d.world.StepFrames(10, kFrame);
  Tap(*toggle);
  EXPECT_TRUE(overlay->ActiveSelf());
  EXPECT_TRUE(graph->FrameTimes().empty()) << "shown again it starts afresh";
  Tap(*toggle);
  EXPECT_FALSE(overlay->ActiveSelf());
}

}  // namespace
}  // namespace Mirvel::App
