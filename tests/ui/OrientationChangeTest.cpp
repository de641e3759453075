/*
 * Turns a simulated screen, counts how often the detector tells its listeners, and checks what is
 * derived from the screen: an orientation and the flexible sizes of a layout element. A turn
 * passes three stages before a listener hears of it: the throttle, which accepts or holds it, a
 * 0.05 s delay, and a wait until no layout is being rebuilt. The world's clock moves only when a
 * test steps it, so the run lengths are picked to stop just before or just after such a stage. A
 * listener has to be there before the turn, since a change nobody listens for is dropped.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/Canvas.h"
#include "engine/LayoutElement.h"
#include "engine/RectTransform.h"
#include "engine/UISystem.h"
#include "UiTestWorld.h"
#include "ui/DetectDeviceOrientationChange.h"
#include "ui/DeviceDependentFlexibleLayout.h"

namespace Mirvel::UI::Testing {
namespace {

using Engine::ScreenOrientation;

// Subscribing is left to the tests instead of a SetUp(), because the detector treats a change
// differently while nobody listens.
class OrientationChange : public ::testing::Test {
 protected:
  void Listen() {
    token = t.Detector().OnDimensionsChanged.Subscribe([this] { ++events; });
  }

  UiTestWorld t;
  int events = 0;
  // The last member, so it is destroyed first, before the world and the counter its handler writes
  // to.
  Engine::EventToken token;
};

// The size is read right after Turn() without stepping a frame, so the rectangle has to follow the
// screen at once.
TEST_F(OrientationChange, TheDetectorsRectangleFollowsTheScreenThroughItsOwnOverlayCanvas) {
  DetectDeviceOrientationChange& detector = t.Detector();
  auto* canvas = detector.GetNode().GetComponent<Engine::Canvas>();
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(canvas->renderMode, Engine::CanvasRenderMode::ScreenSpaceOverlay);
  t.Turn();
  const Engine::Rect r = detector.GetNode().GetComponent<Engine::RectTransform>()->Rect();
  EXPECT_EQ(r.width, 2532.0f);
  EXPECT_EQ(r.height, 1170.0f);
}

TEST_F(OrientationChange, AChangeWithinTheThrottleIsHeldAndDeliveredOnceWhenTheWindowEnds) {
  Listen();
  const double first = t.world.GetClock().Time();
  t.Turn();
  EXPECT_DOUBLE_EQ(t.Detector().lastTime, first);
  t.Frames(3);  // 0.047 s: the 0.05 s delay has not passed
  EXPECT_EQ(events, 0);
  t.Frames(2);  // delay passed, then one frame of the layout wait
  EXPECT_EQ(events, 1);

  t.Run(0.1 - 5 * UiTestWorld::kFrame);
  t.Turn();  // 0.1 s after the first: held, not dropped
  EXPECT_DOUBLE_EQ(t.Detector().lastTime, first);
  t.Run(0.14);
  EXPECT_EQ(events, 1) << "within the window";
  t.Run(0.1);
  EXPECT_EQ(events, 2) << "one trailing change, the screen has another shape now";
  // The time noted is that of acceptance at the end of the window, not that of the turn (0.1) or
  // of the event (after 0.30).
  EXPECT_DOUBLE_EQ(t.Detector().lastTime, first + 0.25);
  t.Run(1.0);
  EXPECT_EQ(events, 2);
}

// At the end of the window the shape counts, not the number of turns. Landscape was accepted, the
// held turns go to portrait and back to landscape, and an unchanged shape raises nothing.
TEST_F(OrientationChange, TurnsWithinTheWindowThatEndWhereTheyBeganGiveNoTrailingChange) {
  Listen();
  t.Turn();
  t.Run(0.1);
  EXPECT_EQ(events, 1);
  t.Turn();
  t.Frames(1);
  t.Turn();  // back to the shape of the accepted change
  t.Run(1.0);
  EXPECT_EQ(events, 1);

  // Three turns in one window give one trailing change, of the last shape.
  t.Turn();
  t.Run(0.1);
  EXPECT_EQ(events, 2);
  t.Turn();
  t.Frames(1);
  t.Turn();
  t.Frames(1);
  t.Turn();
  t.Run(1.0);
  EXPECT_EQ(events, 3);
  // The test makes 1 + 2 + 1 + 3 = 7 turns, starting from portrait.
  EXPECT_GT(t.Screen().Width(), t.Screen().Height()) << "landscape after an odd number of turns";
}

// With lastTime at 0, a plain "clock minus lastTime" check would hold this change, as the clock
// stands at one frame. The run stops near 0.22 s, still inside the first 0.25 s, so the counted
// event cannot be a trailing one.
TEST(OrientationChangeAtStart, TheFirstChangeOfARunIsDeliveredAlthoughTheClockIsBelowTheThrottle) {
  Engine::World world;
  Platform::Device::SimulatedDevice::Of(world).SetScreen(1170, 2532, 460.0f);
  int events = 0;
  Engine::EventToken token = DetectDeviceOrientationChange::Instance()->OnDimensionsChanged.Subscribe([&] { ++events; });
  world.StepFrames(1, UiTestWorld::kFrame);
  ASSERT_LT(world.GetClock().Time(), DetectDeviceOrientationChange::kThrottleSeconds);
  Platform::Device::SimulatedDevice::Of(world).SetScreen(2532, 1170, 460.0f);
  world.RunFor(0.2, UiTestWorld::kFrame);
  EXPECT_EQ(events, 1);
}

// Half a second is far beyond both the delay and the throttle, so the open rebuild alone holds the
// event back. It is postponed, not lost: one frame after End() it arrives.
TEST_F(OrientationChange, TheEventWaitsUntilNoLayoutIsBeingRebuilt) {
  Listen();
  auto rebuild = t.world.Service<Engine::UISystem>().BeginLayoutRebuild();
  t.Turn();
  t.Run(0.5);
  EXPECT_EQ(events, 0);
  rebuild.End();
  t.Frames(1);
  EXPECT_EQ(events, 1);
}

// An unheard change must not open a throttle window, or the first change after somebody subscribes
// could be held for no visible reason.
TEST_F(OrientationChange, WithoutListenersAChangeDoesNothingAndKeepsLastTime) {
  t.Detector();
  t.Turn();
  t.Run(0.5);
  EXPECT_EQ(t.Detector().lastTime, 0.0);
  // So the next change, well within 0.25 s of the ignored one, is accepted.
  Listen();
  t.Turn();
  t.Run(0.2);
  EXPECT_EQ(events, 1);
}

// The trigger raises inside the call and does not cancel the change already under way, so the turn
// still delivers its own event: two in total.
TEST_F(OrientationChange, TriggerRaisesAtOnceWhateverTheThrottle) {
  Listen();
  t.Turn();
  t.Detector().TriggerOrientationChangeEvent();
  EXPECT_EQ(events, 1);
  t.Run(0.2);
  EXPECT_EQ(events, 2);
}

// A fixed request decides alone: both portrait requests give Portrait, and a landscape request is
// returned as it is. Under AutoRotation a physical LandscapeRight wins; otherwise only a width
// greater than the height gives LandscapeLeft, so 1000 x 1000 stays Portrait.
TEST(DetectDeviceOrientationChange, DeviceOrientationFromTheScreen) {
  const struct {
    const char* label;
    ScreenOrientation requested;
    ScreenOrientation physical;
    int width, height;
    ScreenOrientation expected;
  } cases[] = {
      {"portrait", ScreenOrientation::Portrait, ScreenOrientation::Portrait, 1000, 2000, ScreenOrientation::Portrait},
      {"upside down", ScreenOrientation::PortraitUpsideDown, ScreenOrientation::Portrait, 1000, 2000,
       ScreenOrientation::Portrait},
      {"landscape left", ScreenOrientation::LandscapeLeft, ScreenOrientation::Portrait, 2000, 1000,
       ScreenOrientation::LandscapeLeft},
      {"landscape right", ScreenOrientation::LandscapeRight, ScreenOrientation::Portrait, 2000, 1000,
       ScreenOrientation::LandscapeRight},
      {"auto, wider than high", ScreenOrientation::AutoRotation, ScreenOrientation::Portrait, 2000, 1000,
       ScreenOrientation::LandscapeLeft},
      {"auto, turned right", ScreenOrientation::AutoRotation, ScreenOrientation::LandscapeRight, 1000, 2000,
       ScreenOrientation::LandscapeRight},
      {"auto, higher than wide", ScreenOrientation::AutoRotation, ScreenOrientation::Portrait, 1000, 2000,
       ScreenOrientation::Portrait},
      {"auto, square", ScreenOrientation::AutoRotation, ScreenOrientation::Portrait, 1000, 1000,
       ScreenOrientation::Portrait},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Engine::World world;
    Engine::Screen& screen = Engine::Screen::Of(world);
    screen.autorotateToLandscapeRight = true;
    screen.SetOrientation(c.requested);
    screen.SetDeviceOrientation(c.physical);
    // The row that is physically turned right does not apply its 1000 x 2000. In the other rows
    // the size comes last, so the orientation calls above cannot change it again.
    if (c.physical == ScreenOrientation::Portrait) screen.SetSize(c.width, c.height);
    EXPECT_EQ(DetectDeviceOrientationChange::GetDeviceOrientation(), c.expected);
  }
}

// The digits tell which field was read: the tens are 1 for a width and 2 for a height, the units 1
// and 2 for a phone, 3 and 4 for a tablet, odd for portrait. A mixed-up field therefore shows in
// the failing number.
TEST(DeviceDependentFlexibleLayout, PicksTheSizesForDeviceTypeAndOrientation) {
  const struct {
    const char* label;
    bool tablet;
    ScreenOrientation orientation;
    float width, height;
  } cases[] = {
      {"phone portrait", false, ScreenOrientation::Portrait, 11, 21},
      {"phone landscape left", false, ScreenOrientation::LandscapeLeft, 12, 22},
      {"tablet portrait", true, ScreenOrientation::Portrait, 13, 23},
      {"tablet landscape right", true, ScreenOrientation::LandscapeRight, 14, 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    UiTestWorld t;
    // Chosen before the canvas and the components exist, so that the layout starts on the right
    // device type.
    if (c.tablet) t.Tablet();
    Engine::Node* n = t.Canvas();
    auto* element = n->AddComponent<Engine::LayoutElement>();
    auto* layout = n->AddComponent<DeviceDependentFlexibleLayout>();
    layout->portraitPhoneFlexibleWidth = 11;
    layout->landscapePhoneFlexibleWidth = 12;
    layout->portraitTabletFlexibleWidth = 13;
    layout->landscapeTabletFlexibleWidth = 14;
    layout->portraitPhoneFlexibleHeight = 21;
    layout->landscapePhoneFlexibleHeight = 22;
    layout->portraitTabletFlexibleHeight = 23;
    layout->landscapeTabletFlexibleHeight = 24;
    t.Frames(1);
    // Portrait at start; the turn arrives through the detector's event.
    EXPECT_EQ(element->FlexibleWidth(), c.tablet ? 13 : 11);
    t.Screen().SetOrientation(c.orientation);
    // Long enough for the detector's 0.05 s delay and its layout wait.
    t.Run(0.2);
    EXPECT_EQ(element->FlexibleWidth(), c.width);
    EXPECT_EQ(element->FlexibleHeight(), c.height);
  }
}

}  // namespace
}  // namespace Mirvel::UI::Testing
