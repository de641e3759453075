// The assembled app's map under a person's fingers: the first-station hint,
// armed on the canvas's middle while it waits, lets a pinch, a drag and a
// double tap on the map's centre through to the map, and the wheel's step to
// the zoom limit leaves every station marker on its station; a double tap
// right after a drag is one zoom step at every frame rate; the bottom sheet
// dragged and flung by its handle comes to rest at its bounds; the settings
// screen's paparazzo switch writes the preference the paparazzo layer reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/AppOnTheMap.h"
#include "app/AppTestDevice.h"
#include "app/Global.h"
#include "host/Scenario.h"
#include "host/ScenarioRunner.h"
#include "app/Transcript.h"
#include "engine/EventSystem.h"
#include "engine/Screen.h"
#include "engine/World.h"
#include "multiuser/PaparazzoUIController.h"
#include "platform/device/SimulatedLocation.h"
#include "platform/map/MapView.h"
#include "platform/permissions/SimulatedPermissions.h"
#include "ui/NudgeHelper.h"
#include "ui/PoiPanelLayoutController.h"

namespace Mirvel::App {
namespace {

using Platform::Permissions::SimulatedPermissions;
constexpr double kFrame = 1.0 / 60;

struct MapUnderFingers : ::testing::Test {
  explicit MapUnderFingers(double frame = kFrame) : frameSeconds(frame) {
    SimulatedPermissions::Of(d.world).defaultChoice = SimulatedPermissions::Choice::Allow;
    Platform::Device::SimulatedLocation::Of(d.world).SetPosition(48.2085, 16.3725);
    EXPECT_TRUE(StartUpToTheMap(d, frameSeconds));
    Walk(R"([{"expect": {"transcript": "station markers placed"}, "within": 8}, {"wait": 3}])");
  }
  void Walk(const char* steps) {
    const ScenarioOutcome outcome = runner.Run(ParseSteps(steps));
    ASSERT_EQ(outcome.Message(), "");
  }
  float Zoom() { return d.world.FindComponent<Platform::Map::MapView>()->Zoom(); }
  bool SaidSince(std::size_t from, const std::string& part) {
    const auto& lines = Transcript::Of(d.world).Lines();
    return std::any_of(lines.begin() + static_cast<long>(from), lines.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }

  double frameSeconds;
  Device d;
  ScenarioRunner runner{d.world, {frameSeconds, {}}};
};

struct MapUnderFingersAtFrameRate : MapUnderFingers, ::testing::WithParamInterface<int> {
  MapUnderFingersAtFrameRate() : MapUnderFingers(1.0 / GetParam()) {}
};

// The double tap's two touch-downs fall within 0.3 s; so would the drag's own
// touch-down and the first tap, were the hands timed in frames.
TEST_P(MapUnderFingersAtFrameRate, ADoubleTapAfterADragIsOneZoomStep) {
  Walk(R"([{"gesture": "wheel", "by": -400}, {"wait": 0.5}])");
  const float before = Zoom();
  ASSERT_LT(before, 17.75f - 0.45f);
  Walk(R"([{"gesture": "dragMap", "by": [200, 0]}, {"gesture": "doubleTap"}, {"wait": 1}])");
  EXPECT_NEAR(Zoom(), before + 0.45f, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(FramesPerSecond, MapUnderFingersAtFrameRate, ::testing::Values(30, 60, 120));

// Dragged up past its open height it gives at most 40 units and springs back
// there; flung down it ends closed at its handle's height.
TEST_F(MapUnderFingers, TheSheetDraggedAndFlungByItsHandleRestsAtItsBounds) {
  Walk(R"w([{"tapStation": "001"}, {"expect": {"transcript": "panel: shown (navigation bar)"}, "within": 2}])w");
  auto* sheet = d.world.FindComponent<UI::PoiPanelLayoutController>();
  ASSERT_NE(sheet, nullptr);
  const float lower = sheet->GetLowerBound();
  const float upper = sheet->GetUpperBound();
  float highest = 0.0f;
  Engine::EventToken moved = sheet->OnPanelMoved.Subscribe([&] { highest = std::max(highest, sheet->SheetHeight()); });

  Walk(R"([{"gesture": "dragSheet", "by": 600}, {"expect": {"transcript": "panel: at rest, open"}, "within": 1}])");
  EXPECT_GT(highest, upper + 20.0f) << "the handle pulled the sheet past its open height";
  EXPECT_LE(highest, upper + 40.0f + 600.0f / 10.0f) << "damped past the bound";
  EXPECT_FLOAT_EQ(sheet->SheetHeight(), upper);
  EXPECT_FALSE(sheet->isClosed);
  EXPECT_TRUE(SaidSince(0, "panel: at rest, open, height " + std::to_string(static_cast<int>(std::lround(upper)))));

  Walk(R"([{"gesture": "flingSheet", "by": -600}, {"expect": {"transcript": "panel: at rest, closed"}, "within": 1}])");
  EXPECT_FLOAT_EQ(sheet->SheetHeight(), lower);
  EXPECT_TRUE(sheet->isClosed);
  moved.Remove();
}

TEST_F(MapUnderFingers, TheWaitingFirstStationHintLetsTouchesOnTheMiddleThroughToTheMap) {
  UI::NudgeHelper* hint = General::Global::Instance()->firstStationNudgeHelper.Get();
  ASSERT_NE(hint, nullptr);
  ASSERT_TRUE(hint->IsArmed() && hint->GetNode().ActiveInHierarchy()) << "the hint waits over the map";
  const Engine::Screen& screen = Engine::Screen::Of(d.world);
  const glm::vec2 middle(screen.Width() * 0.5f, screen.Height() * 0.5f);
  EXPECT_FALSE(Engine::EventSystem::Of(d.world).IsScreenPointOverUI(middle));

  float before = Zoom();
  Walk(R"([{"gesture": "pinch", "factor": 0.5, "apart": 30}, {"wait": 0.2}])");
  EXPECT_LT(Zoom(), before) << "fingers within 15 px of the middle zoom out";
  before = Zoom();
  Walk(R"([{"gesture": "doubleTap"}, {"wait": 0.2}])");
  EXPECT_GT(Zoom(), before) << "a double tap on the middle zooms in";
}

TEST_F(MapUnderFingers, TheWheelToTheLimitReplacesEveryMarker) {
  Walk(R"([{"gesture": "wheel", "by": -400}, {"wait": 0.5}])");
  ASSERT_LT(Zoom(), 17.5f);
  const std::size_t from = Transcript::Of(d.world).Lines().size();
  Walk(R"([{"gesture": "wheel", "by": 3000}, {"wait": 0.5}])");
  EXPECT_FLOAT_EQ(Zoom(), 17.75f);
  EXPECT_TRUE(SaidSince(from, "map: zoom ended at 17.75, every station marker on its station"));
}

TEST_F(MapUnderFingers, TheSettingsSwitchTurnsThePaparazzoLayerOnAndOff) {
  auto* paparazzo = d.world.FindComponent<Multiuser::PaparazzoUIController>(true);
  ASSERT_NE(paparazzo, nullptr);
  Engine::Node* layer = paparazzo->paparazzoUI.Get();
  ASSERT_NE(layer, nullptr);
  EXPECT_FALSE(layer->ActiveSelf());
  Walk(R"([{"press": "SettingsButton"}, {"wait": 1}, {"tapUI": "PaparazzoModeSwitch"}])");
  EXPECT_EQ(d.world.Prefs().GetInt("paparazzo_mode_enabled", 0), 1);
  EXPECT_TRUE(layer->ActiveSelf()) << "every persona here may capture";
  Walk(R"([{"tapUI": "PaparazzoModeSwitch"}])");
  EXPECT_EQ(d.world.Prefs().GetInt("paparazzo_mode_enabled", 1), 0);
  EXPECT_FALSE(layer->ActiveSelf());
}

}  // namespace
}  // namespace Mirvel::App
