/*
 * Checks pixel conversion twice: directly, on a tiny picture whose bytes can be worked out by
 * hand, and through the camera manager, where it runs in the background. On the second path a test
 * steps a frame, acquires an image, starts conversions with a recording callback and pumps the
 * world until the results are in. The simulation counts the images held, so tests can see that
 * each is given back once.
 */
#include <algorithm>
#include <optional>
#include <vector>

#include "ARRigFixture.h"
#include "platform/ar/XRCpuImage.h"
#include "support/RealWaits.h"

namespace Mirvel::Platform::AR::Testing {
namespace {

// A 4 x 2 picture, top row first; pixel (x, y) is (10x + y, 100 + y, 200, 255).
std::vector<std::uint8_t> Picture() {
  // 4 x 2 pixels of 4 bytes make 32 bytes. Red tells the column and row, as in 31 for pixel (3,
  // 1), and the four channels lie far enough apart to show a wrong order.
  std::vector<std::uint8_t> out;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) out.insert(out.end(), {std::uint8_t(10 * x + y), std::uint8_t(100 + y), 200, 255});
  return out;
}

TEST(XRCpuImageConversionTest, WritesTheAskedLayoutSizeAndMirroring) {
  struct Case {
    const char* name;
    ConversionParams params;
    std::vector<std::uint8_t> expected;
  };
  const RectInt all{0, 0, 4, 2};
  // Parameters are the input rectangle as x, y, width and height, then the output size, format and
  // mirroring. {0, 1, 4, 1} is thus the bottom row. For the mirrored BGRA case the reds 0 and 10
  // swap places and each pixel starts with its blue, 200.
  const Case cases[] = {
      {"rgba, one row",
       {{0, 1, 4, 1}, {4, 1}, CpuImageFormat::RGBA32, ImageTransformation::None},
       {1, 101, 200, 255, 11, 101, 200, 255, 21, 101, 200, 255, 31, 101, 200, 255}},
      {"bgra, mirrored x",
       {{0, 0, 2, 1}, {2, 1}, CpuImageFormat::BGRA32, ImageTransformation::MirrorX},
       {200, 100, 10, 255, 200, 100, 0, 255}},
      {"argb", {{3, 0, 1, 1}, {1, 1}, CpuImageFormat::ARGB32, ImageTransformation::None}, {255, 30, 100, 200}},
      {"mirrored y: bottom row first",
       {{0, 0, 1, 2}, {1, 2}, CpuImageFormat::RGBA32, ImageTransformation::MirrorY},
       {1, 101, 200, 255, 0, 100, 200, 255}},
      // Each output pixel averages a 2 x 2 block: (0+1+10+11)/4 = 5.5 -> 6, (100+101)/2 -> 101 (rounded).
      {"half size", {all, {2, 1}, CpuImageFormat::RGBA32, ImageTransformation::None},
       {6, 101, 200, 255, 26, 101, 200, 255}},
      {"half size, luminance", {all, {2, 1}, CpuImageFormat::R8, ImageTransformation::None}, {84, 90}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> out;
    ASSERT_EQ(internal::ConvertPixels(Picture(), 4, 2, c.params, out), AsyncConversionStatus::Ready);
    EXPECT_EQ(out, c.expected);
    // Callers size their buffers by ConvertedSize(), so it must agree with the bytes written: 2 x
    // 1 pixels take 8 bytes in RGBA32 and 2 in R8.
    EXPECT_EQ(out.size(), XRCpuImage::ConvertedSize(c.params));
  }
}

TEST(XRCpuImageConversionTest, RefusesParametersTheImageCannotHonour) {
  // Each entry breaks one rule. In the first two the output is as large as the rectangle, so only
  // the rectangle can be the cause.
  const ConversionParams refused[] = {
      {{0, 0, 5, 2}, {5, 2}, CpuImageFormat::RGBA32, {}},    // wider than the image
      {{-1, 0, 2, 2}, {2, 2}, CpuImageFormat::RGBA32, {}},   // starts outside
      {{0, 0, 4, 2}, {8, 4}, CpuImageFormat::RGBA32, {}},    // larger than the input
      {{0, 0, 4, 2}, {0, 1}, CpuImageFormat::RGBA32, {}},    // empty output
      {{0, 0, 4, 2}, {4, 2}, CpuImageFormat::Unknown, {}},
  };
  for (const ConversionParams& p : refused) {
    std::vector<std::uint8_t> out;
    EXPECT_EQ(internal::ConvertPixels(Picture(), 4, 2, p, out), AsyncConversionStatus::Failed);
  }
}

class XRCpuImageTest : public ARRigFixture {
 protected:
  struct Result {
    AsyncConversionStatus status;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Result> results;

  // Makes a callback that adds one result per call. The span does not own its bytes, so they are
  // copied before the callback returns.
  XRCpuImage::ConversionCallback Record() {
    return [this](AsyncConversionStatus status, const ConversionParams&, std::span<const std::uint8_t> bytes) {
      results.push_back({status, {bytes.begin(), bytes.end()}});
    };
  }
  // Waits for at least n results, so surplus ones do not hang it; tests that need an exact number
  // step further frames and count again.
  bool PumpUntilResults(std::size_t n) {
    return world.PumpUntil([&] { return results.size() >= n; }, Mirvel::Testing::kRealWaitSeconds, kFrame);
  }
};

TEST_F(XRCpuImageTest, NoImageBeforeTheFirstFrameOrPastTheDeviceLimit) {
  GrantCamera();
  MakeRig();
  XRCpuImage image;
  EXPECT_FALSE(rig.cameraManager->TryAcquireLatestCpuImage(image)) << "no frame yet";
  Frame();
  // With a limit of two the third request fails and leaves the count at two.
  sim.maxAcquiredCpuImages = 2;
  XRCpuImage a, b, c;
  EXPECT_TRUE(rig.cameraManager->TryAcquireLatestCpuImage(a));
  EXPECT_TRUE(rig.cameraManager->TryAcquireLatestCpuImage(b));
  EXPECT_FALSE(rig.cameraManager->TryAcquireLatestCpuImage(c));
  EXPECT_EQ(sim.AcquiredCpuImageCount(), 2);
  a.Dispose();
  a.Dispose();
  EXPECT_EQ(sim.AcquiredCpuImageCount(), 1) << "disposing twice gives back one";
  { XRCpuImage moved = std::move(b); }
  // The move carries the hold from b to the inner object, whose end takes the count from 1 to 0.
  EXPECT_EQ(sim.AcquiredCpuImageCount(), 0) << "a dropped image is disposed";
}

TEST_F(XRCpuImageTest, AConversionOfTheShownImageReportsReadyLaterOnTheMainThreadExactlyOnce) {
  StartTracking();
  ASSERT_TRUE(sim.ShowCameraImage(4, 2, Picture()));
  // The new picture is acquired only after a frame has been stepped with it.
  Frame();
  XRCpuImage image;
  ASSERT_TRUE(rig.cameraManager->TryAcquireLatestCpuImage(image));
  EXPECT_EQ(image.Dimensions(), glm::ivec2(4, 2));
  // Both rows are averaged into one output row, so mirroring in y changes nothing and the bytes
  // equal those of the plain half-size conversion.
  image.ConvertAsync({{0, 0, 4, 2}, {2, 1}, CpuImageFormat::RGBA32, ImageTransformation::MirrorY}, Record());
  image.Dispose();  // the conversion goes on
  EXPECT_TRUE(results.empty()) << "never inside the call";
  ASSERT_TRUE(PumpUntilResults(1));
  // Extra frames give a second, unwanted callback the chance to show up before the count is
  // checked.
  world.StepFrames(3, kFrame);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].status, AsyncConversionStatus::Ready);
  EXPECT_EQ(results[0].bytes, (std::vector<std::uint8_t>{6, 101, 200, 255, 26, 101, 200, 255}));
}

TEST_F(XRCpuImageTest, FailuresAreReportedAsStatusesAndAGoneOwnerHearsNothing) {
  StartTracking();
  const ConversionParams good{{0, 0, 640, 480}, {320, 240}, CpuImageFormat::RGBA32, ImageTransformation::None};
  XRCpuImage image;
  ASSERT_TRUE(rig.cameraManager->TryAcquireLatestCpuImage(image));
  // Applies to the next conversion only, so the third call below can succeed again.
  sim.failNextConversions = 1;
  image.ConvertAsync(good, Record());                                                      // device failure
  // 641 is one pixel wider than the 640 of the image.
  image.ConvertAsync({{0, 0, 641, 480}, {320, 240}, CpuImageFormat::RGBA32, {}}, Record());  // bad rectangle
  image.ConvertAsync(good, Record());                                                      // fine again
  auto owner = std::make_shared<Engine::WeakFlag>();
  image.ConvertAsync(good, Record(), owner);
  // Cleared before the world is pumped, so the conversion is already under way when its owner goes
  // and its callback must stay silent.
  owner->alive = false;
  image.Dispose();
  image.ConvertAsync(good, Record());  // already disposed
  // Five conversions were started and one lost its owner, which leaves four answers.
  ASSERT_TRUE(PumpUntilResults(4));
  world.StepFrames(3, kFrame);
  ASSERT_EQ(results.size(), 4u);
  // Early answers come through the main queue before the worker's.
  std::vector<AsyncConversionStatus> statuses;
  for (const Result& r : results) statuses.push_back(r.status);
  // The order of arrival is not fixed, so the statuses are sorted by enum value and the expected
  // list is written in that order.
  std::sort(statuses.begin(), statuses.end());
  EXPECT_EQ(statuses, (std::vector<AsyncConversionStatus>{AsyncConversionStatus::Disposed, AsyncConversionStatus::Ready,
                                                          AsyncConversionStatus::Failed, AsyncConversionStatus::Failed}));
  for (const Result& r : results)
    if (r.status == AsyncConversionStatus::Ready) {
      // 320 x 240 pixels of 4 bytes are 307,200 bytes.
      EXPECT_EQ(r.bytes.size(), 320u * 240u * 4u);
      EXPECT_EQ(r.bytes[0], 128) << "the default grey picture";
    } else {
      // Without a Ready status there are no bytes, not even partial ones.
      EXPECT_TRUE(r.bytes.empty());
    }
}

}  // namespace
}  // namespace Mirvel::Platform::AR::Testing
