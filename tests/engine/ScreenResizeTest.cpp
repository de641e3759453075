/*
 * Changes a World's Screen and checks what follows from it: the resize event, the reported size,
 * the safe area and the scale that a CanvasScaler gives its Canvas. Each Screen is reached through
 * Screen::Of and belongs to the test's own World. No test steps the World, so the effects are
 * expected by the time the setter returns.
 */
#include <gtest/gtest.h>

#include "engine/Canvas.h"
#include "engine/CanvasScaler.h"
#include "engine/RectTransform.h"
#include "engine/Screen.h"
#include "engine/World.h"

namespace Mirvel::Engine {
namespace {

TEST(Screen, ResizesAndTurnsRaiseOnResizedOnlyWhenSomethingChanged) {
  World world;
  Screen& screen = Screen::Of(world);
  EXPECT_EQ(screen.Width(), 1170);
  EXPECT_EQ(screen.Height(), 2532);
  int raised = 0;
  auto token = screen.OnResized.Subscribe([&] { ++raised; });
  screen.SetSize(1170, 2532, 300);  // only the dpi
  EXPECT_EQ(raised, 0);
  EXPECT_EQ(screen.Dpi(), 300);
  // Leaving out the dpi argument is allowed; the change of size alone raises the event.
  screen.SetSize(1000, 2000);
  EXPECT_EQ(raised, 1);

  // The 1000 x 2000 screen becomes 2000 x 1000, and the swap of both sides is reported as one
  // event.
  screen.SetOrientation(ScreenOrientation::LandscapeLeft);
  EXPECT_EQ(raised, 2);
  EXPECT_EQ(screen.Width(), 2000) << "landscape puts the long side across";
  EXPECT_EQ(screen.Height(), 1000);
  screen.SetOrientation(ScreenOrientation::LandscapeRight);
  EXPECT_EQ(raised, 3) << "a turn between the landscapes keeps the size but is a change";
  EXPECT_EQ(screen.Width(), 2000);
  screen.SetOrientation(ScreenOrientation::LandscapeRight);
  EXPECT_EQ(raised, 3);

  // Portrait is permitted before auto-rotation is switched on, so the device's turn can be
  // followed. Switching the mode and turning the device raise one event between them, and the size
  // returns to 1000 x 2000.
  screen.autorotateToPortrait = true;
  screen.SetOrientation(ScreenOrientation::AutoRotation);
  screen.SetDeviceOrientation(ScreenOrientation::Portrait);
  EXPECT_EQ(raised, 4);
  EXPECT_EQ(screen.Width(), 1000);
  EXPECT_EQ(screen.Height(), 2000);
}

TEST(Screen, TheSafeAreaIsTheWholeScreenUntilOneIsSet) {
  World world;
  Screen& screen = Screen::Of(world);
  screen.SetSize(1000, 2000);
  EXPECT_EQ(screen.SafeArea(), (Rect{0, 0, 1000, 2000}));
  screen.SetSize(800, 1600);
  EXPECT_EQ(screen.SafeArea(), (Rect{0, 0, 800, 1600}));
  // Once set, the safe area is independent of the size: widening the screen to 900 leaves it 800
  // wide. It follows the screen again after ResetSafeArea.
  screen.SetSafeArea({0, 60, 800, 1480});
  screen.SetSize(900, 1600);
  EXPECT_EQ(screen.SafeArea(), (Rect{0, 60, 800, 1480}));
  screen.ResetSafeArea();
  EXPECT_EQ(screen.SafeArea(), (Rect{0, 0, 900, 1600}));
}

TEST(CanvasScaler, ScaleModesSetTheCanvasFactorAndFollowTheScreen) {
  using S = CanvasScaler;
  // The screen is 800 x 2400 against a reference of 400 x 300, so the ratios are 2 across and 8
  // down. Weight 0 takes the width's 2 and weight 1 the height's 8; weight 0.5 averages the
  // logarithms, 2^((1 + 3) / 2) = 4, where a plain average would give 5. Expand takes the smaller
  // ratio and Shrink the larger. Physical units divide the dpi by units per inch: 288 / 72 = 4 for
  // points and 288 / 1 for inches.
  const struct {
    const char* label;
    S::ScaleMode mode;
    S::ScreenMatchMode match;
    float weight;
    S::Unit unit;
    float factor;
  } cases[] = {
      {"constant pixels", S::ScaleMode::ConstantPixelSize, S::ScreenMatchMode::MatchWidthOrHeight, 0, S::Unit::Points, 1.5f},
      {"match width", S::ScaleMode::ScaleWithScreenSize, S::ScreenMatchMode::MatchWidthOrHeight, 0, S::Unit::Points, 2.0f},
      {"match height", S::ScaleMode::ScaleWithScreenSize, S::ScreenMatchMode::MatchWidthOrHeight, 1, S::Unit::Points, 8.0f},
      {"half way on the log scale", S::ScaleMode::ScaleWithScreenSize, S::ScreenMatchMode::MatchWidthOrHeight, 0.5f,
       S::Unit::Points, 4.0f},
      {"expand", S::ScaleMode::ScaleWithScreenSize, S::ScreenMatchMode::Expand, 0, S::Unit::Points, 2.0f},
      {"shrink", S::ScaleMode::ScaleWithScreenSize, S::ScreenMatchMode::Shrink, 0, S::Unit::Points, 8.0f},
      {"points at 288 dpi", S::ScaleMode::ConstantPhysicalSize, S::ScreenMatchMode::Expand, 0, S::Unit::Points, 4.0f},
      {"inches at 288 dpi", S::ScaleMode::ConstantPhysicalSize, S::ScreenMatchMode::Expand, 0, S::Unit::Inches, 288.0f},
  };
  for (const auto& c : cases) {
    World world;
    Screen::Of(world).SetSize(800, 2400, 288);  // twice the width and eight times the height of 400 x 300
    Node* node = world.CreateNode("canvas");
    auto* canvas = node->AddComponent<Canvas>();
    auto* scaler = node->AddComponent<CanvasScaler>();
    // Set in every case although the first row alone expects 1.5; the other rows thereby show that
    // their modes ignore it.
    scaler->SetScaleFactor(1.5f);
    scaler->SetReferenceResolution({400, 300});
    scaler->SetScreenMatchMode(c.match);
    scaler->SetMatchWidthOrHeight(c.weight);
    scaler->SetPhysicalUnit(c.unit);
    scaler->SetUiScaleMode(c.mode);
    EXPECT_NEAR(canvas->ScaleFactor(), c.factor, 1e-4f) << c.label;
    // The canvas rectangle is measured in canvas units, so it shrinks as the factor grows: at
    // factor 4 the 800 pixel screen is 200 units wide.
    EXPECT_NEAR(node->GetComponent<RectTransform>()->Rect().width, 800 / c.factor, 1e-3f) << c.label;
  }

  World world;
  Node* node = world.CreateNode("canvas");
  auto* canvas = node->AddComponent<Canvas>();
  auto* scaler = node->AddComponent<CanvasScaler>();
  scaler->SetReferenceResolution({1000, 1000});
  scaler->SetUiScaleMode(S::ScaleMode::ScaleWithScreenSize);
  // Resized after the scaler is set up, to show that it listens to the screen. The ratios are 2
  // and 4, and the result of 2 shows that the default matches the width.
  Screen::Of(world).SetSize(2000, 4000);
  EXPECT_FLOAT_EQ(canvas->ScaleFactor(), 2.0f) << "a resize re-applies";
  scaler->SetEnabled(false);
  // Disabling the scaler gives the canvas back a factor of 1 and does not leave the last computed
  // one in place.
  EXPECT_FLOAT_EQ(canvas->ScaleFactor(), 1.0f);
}

}  // namespace
}  // namespace Mirvel::Engine
