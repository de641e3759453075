/*
 * Checks two pieces of per-world UI state: a canvas's sort order and render mode, and a screen's
 * orientation. The canvas tests set values on the component and read them back, once through a
 * clone. The screen tests get their object from Screen::Of(world) and drive it with three inputs:
 * the auto-rotation flags, the requested orientation and the way the device is held.
 * RequestedOrientation gives back the request itself, while CurrentOrientation is what results
 * from all three.
 */
#include <gtest/gtest.h>

#include <climits>

#include "engine/Canvas.h"
#include "engine/Screen.h"
#include "engine/World.h"

namespace Mirvel::Engine {
namespace {

TEST(Canvas, SortOrderIsClampedToSixteenBits) {
  World world;
  auto* canvas = world.CreateNode("ui")->AddComponent<Canvas>();
  EXPECT_EQ(canvas->SortOrder(), 0);
  EXPECT_EQ(canvas->renderMode, CanvasRenderMode::ScreenSpaceOverlay);
  const struct {
    int in, out;
  } cases[] = {{5, 5},           {-7, -7},           {32767, 32767},   {32768, 32767},    {-32768, -32768},
               {-32769, -32768}, {INT_MAX, 32767},   {INT_MIN, -32768}};
  // One canvas takes all the values in turn, so each read must reflect the last value set. Values
  // past either end saturate instead of wrapping: 32768 reads back as 32767, where a plain cast to
  // 16 bits would give -32768.
  for (const auto& c : cases) {
    canvas->SetSortOrder(c.in);
    EXPECT_EQ(canvas->SortOrder(), c.out) << c.in;
  }
}

TEST(Canvas, ACloneKeepsSortOrderAndRenderMode) {
  World world;
  Node* original = world.CreateNode("ui");
  auto* canvas = original->AddComponent<Canvas>();
  // 40000 is above the limit, so the original already holds 32767 and the copy must show the same.
  // A field left out of cloning would show up as the default 0.
  canvas->SetSortOrder(40000);
  canvas->renderMode = CanvasRenderMode::WorldSpace;
  Node* copy = world.Instantiate(*original);
  ASSERT_NE(copy, nullptr);
  auto* copied = copy->GetComponent<Canvas>();
  ASSERT_NE(copied, nullptr);
  // The copy needs a component of its own, or the two checks below would just read the original
  // again.
  EXPECT_NE(copied, canvas);
  EXPECT_EQ(copied->SortOrder(), Canvas::kMaxSortOrder);
  EXPECT_EQ(copied->renderMode, CanvasRenderMode::WorldSpace);
}

TEST(Screen, StartsInPortraitWithOnlyPortraitAllowed) {
  World world;
  Screen& screen = Screen::Of(world);
  EXPECT_EQ(screen.RequestedOrientation(), ScreenOrientation::Portrait);
  EXPECT_EQ(screen.CurrentOrientation(), ScreenOrientation::Portrait);
  EXPECT_TRUE(screen.AllowsAutoRotationTo(ScreenOrientation::Portrait));
  EXPECT_FALSE(screen.AllowsAutoRotationTo(ScreenOrientation::PortraitUpsideDown));
  EXPECT_FALSE(screen.AllowsAutoRotationTo(ScreenOrientation::LandscapeLeft));
  EXPECT_FALSE(screen.AllowsAutoRotationTo(ScreenOrientation::LandscapeRight));
  EXPECT_FALSE(screen.AllowsAutoRotationTo(ScreenOrientation::AutoRotation)) << "not an orientation to turn to";
}

TEST(Screen, EachWorldHasItsOwnScreen) {
  World phone, tablet;
  // The tablet is turned before the phone is looked at, so state shared between worlds would show
  // as a phone no longer in portrait.
  Screen::Of(tablet).SetOrientation(ScreenOrientation::LandscapeLeft);
  EXPECT_EQ(&Screen::Of(phone), &Screen::Of(phone));
  EXPECT_EQ(Screen::Of(phone).CurrentOrientation(), ScreenOrientation::Portrait);
  EXPECT_EQ(Screen::Of(tablet).CurrentOrientation(), ScreenOrientation::LandscapeLeft);
}

TEST(Screen, FlagsDecideWhichOrientationsAutoRotationAllows) {
  const ScreenOrientation all[] = {ScreenOrientation::Portrait, ScreenOrientation::PortraitUpsideDown,
                                   ScreenOrientation::LandscapeLeft, ScreenOrientation::LandscapeRight};
  // Each pass sets exactly one flag in a fresh world and asks about all four orientations; with
  // only == 2, just LandscapeLeft may be allowed. The order of all[] must match the order of the
  // flag assignments, because o == only compares them by index.
  for (int only = 0; only < 4; ++only) {
    World world;
    Screen& screen = Screen::Of(world);
    screen.autorotateToPortrait = only == 0;
    screen.autorotateToPortraitUpsideDown = only == 1;
    screen.autorotateToLandscapeLeft = only == 2;
    screen.autorotateToLandscapeRight = only == 3;
    for (int o = 0; o < 4; ++o) EXPECT_EQ(screen.AllowsAutoRotationTo(all[o]), o == only) << only << " " << o;
  }
}

TEST(Screen, FixedOrientationTurnsAtOnceAndIgnoresHowTheDeviceIsHeld) {
  World world;
  Screen& screen = Screen::Of(world);
  // Landscape is allowed for auto-rotation; a fixed request still ignores the device.
  screen.autorotateToLandscapeLeft = screen.autorotateToLandscapeRight = true;
  // A fixed request takes effect within the call: no frame is stepped before the checks.
  screen.SetOrientation(ScreenOrientation::PortraitUpsideDown);
  EXPECT_EQ(screen.RequestedOrientation(), ScreenOrientation::PortraitUpsideDown);
  EXPECT_EQ(screen.CurrentOrientation(), ScreenOrientation::PortraitUpsideDown) << "even though not auto-allowed";
  screen.SetDeviceOrientation(ScreenOrientation::LandscapeLeft);
  EXPECT_EQ(screen.CurrentOrientation(), ScreenOrientation::PortraitUpsideDown);
}

TEST(Screen, AutoRotationFollowsTheDeviceOnlyToAllowedOrientations) {
  World world;
  Screen& screen = Screen::Of(world);
  screen.autorotateToLandscapeLeft = true;
  // Held sideways before auto-rotation is asked for: the screen turns when it is.
  screen.SetDeviceOrientation(ScreenOrientation::LandscapeLeft);
  EXPECT_EQ(screen.CurrentOrientation(), ScreenOrientation::Portrait);
  // The request itself applies the hold stored earlier; the world is not stepped in this test.
  screen.SetOrientation(ScreenOrientation::AutoRotation);
  EXPECT_EQ(screen.RequestedOrientation(), ScreenOrientation::AutoRotation);
  EXPECT_EQ(screen.CurrentOrientation(), ScreenOrientation::LandscapeLeft);
  const struct {
    ScreenOrientation held, shown;
  } turns[] = {
      {ScreenOrientation::LandscapeRight, ScreenOrientation::LandscapeLeft},  // not allowed: stays
      {ScreenOrientation::Portrait, ScreenOrientation::Portrait},
      {ScreenOrientation::PortraitUpsideDown, ScreenOrientation::Portrait},  // not allowed: stays
      {ScreenOrientation::AutoRotation, ScreenOrientation::Portrait},        // no physical orientation: ignored
      {ScreenOrientation::LandscapeLeft, ScreenOrientation::LandscapeLeft},
  };
  // The rows are a sequence, not independent cases, because a refused turn keeps what the row
  // before left. The first row stays at LandscapeLeft from the setup above, and the third stays at
  // Portrait from the second. Reordering the rows changes the expected values.
  for (const auto& t : turns) {
    screen.SetDeviceOrientation(t.held);
    EXPECT_EQ(screen.CurrentOrientation(), t.shown) << static_cast<int>(t.held);
    EXPECT_EQ(screen.RequestedOrientation(), ScreenOrientation::AutoRotation);
  }
  // Back to a fixed orientation: the device no longer turns the screen.
  screen.SetOrientation(ScreenOrientation::Portrait);
  screen.SetDeviceOrientation(ScreenOrientation::LandscapeLeft);
  EXPECT_EQ(screen.CurrentOrientation(), ScreenOrientation::Portrait);
}

}  // namespace
}  // namespace Mirvel::Engine
