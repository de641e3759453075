// The capture view's recording frame sizes: the first size of the table
// that fits the screen (swapped in portrait), given the screen's shape; and
// the capture button's fade while the panel is pulled up; the running time
// the video label shows.
#include <gtest/gtest.h>

#include "screens/GlimoButtonBehaviour.h"
#include "screens/GlimoViewController.h"

namespace Mirvel::Screens {
namespace {

TEST(GlimoFrameSize, FollowsTheTableAndTheScreensShape) {
  struct Case {
    int screenW, screenH;
    VideoFrameSize table, recorded;
  };
  const Case cases[] = {
      {1080, 2400, {1080, 1920}, {1080, 2400}},
      {2400, 1080, {1920, 1080}, {2400, 1080}},
      {1440, 3200, {1080, 1920}, {1080, 2400}},
      {600, 1000, {540, 960}, {540, 899}},
      {1920, 1080, {1920, 1080}, {1920, 1080}},
      {160, 120, {160, 120}, {160, 120}},
      {159, 120, {}, {}},
      {120, 160, {120, 160}, {120, 160}},
      {119, 160, {}, {}},
      {0, 0, {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GlimoViewController::DetermineAppropriateVideoResolution(c.screenW, c.screenH), c.table)
        << c.screenW << "x" << c.screenH;
    EXPECT_EQ(GlimoViewController::RecordingFrameSize(c.screenW, c.screenH), c.recorded)
        << c.screenW << "x" << c.screenH;
  }
}

TEST(GlimoFrameSize, GalleryPhotoNamesCarryTheLocalTime) {
  EXPECT_EQ(GlimoViewController::GalleryPhotoName(9, 1, 2027, 8, 5, 3), "Glimo_090127080503.jpg");
}

TEST(GlimoRecordingTime, WholeMinutesAndTheSecondsLeftOver) {
  const std::pair<double, const char*> cases[] = {
      {0.0, "00:00"},  {0.999, "00:00"}, {1.0, "00:01"},  {2.999, "00:02"}, {3.0, "00:03"},
      {59.99, "00:59"}, {60.0, "01:00"}, {75.5, "01:15"}, {600.0, "10:00"}, {-1.0, "00:00"},
  };
  for (const auto& [seconds, shown] : cases) EXPECT_EQ(GlimoViewController::RecordingTimeLabel(seconds), shown) << seconds;
}

TEST(GlimoButtonFade, OpaqueUpToHalfTheUpperBoundTransparentAtIt) {
  struct Case {
    bool content;
    float y, upper, alpha;
  };
  const Case cases[] = {
      {false, 800, 800, 1.0f},  // an empty panel never fades the button
      {true, 800, 800, 0.0f},   {true, 1000, 800, 0.0f}, {true, 600, 800, 0.5f},
      {true, 400, 800, 1.0f},   {true, 100, 800, 1.0f},  {true, 50, 0, 1.0f},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(GlimoButtonBehaviour::FadeAlpha(c.content, c.y, c.upper), c.alpha) << c.y << " of " << c.upper;
}

}  // namespace
}  // namespace Mirvel::Screens
