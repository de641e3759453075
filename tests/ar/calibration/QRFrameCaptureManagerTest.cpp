// The frame capture on the main thread, on virtual time: captures only on
// request, the conversion it asks for, recovery from a failed conversion or
// a missing camera image, and the stale picture after a screen rotation.
// No decoding thread runs here; a test takes the buffer's lease where the
// decoder would.
#include <gtest/gtest.h>

#include <optional>

#include "QRScanTestSupport.h"
#include "ar/calibration/QRFrameCaptureManager.h"
#include "engine/World.h"
#include "ui/DetectDeviceOrientationChange.h"

namespace Mirvel::ARCalibration::Testing {
namespace {

class QRFrameCaptureManagerTest : public ::testing::Test {
 protected:
  Engine::World world;
  FakeCamera* camera = nullptr;
  QRFrameCaptureManager* capture = nullptr;

  void SetUp() override {
    // The orientation watcher's own first layout counts as a resize; let it
    // pass before the rig exists.
    UI::DetectDeviceOrientationChange::Instance();
    world.RunFor(0.5);
  }

  // A view of nullopt makes every acquire attempt fail, though the camera still counts it. The
  // fields are set inside Build, before the first frame runs.
  void MakeRig(bool useScaling, std::optional<Picture> view) {
    world.Build([&] {
      Engine::Node* rig = world.CreateNode("AR Rig");
      camera = rig->AddComponent<FakeCamera>();
      camera->view = std::move(view);
      capture = rig->AddComponent<QRFrameCaptureManager>();
      capture->useScaling = useScaling;
      capture->cameraManager = camera->Weak<IQRCameraSource>();
    });
  }

  // What the decoder would find now (takes and returns the lease).
  QRCaptureBuffer::Frame Captured() {
    // The lease ends with this function, so the capture can use the buffer again. A buffer still
    // in use gives a test failure and an empty frame, because ASSERT cannot be used in a function
    // that returns a value.
    std::optional<QRCaptureBuffer::Lease> lease = capture->Buffer()->TryLease();
    EXPECT_TRUE(lease.has_value()) << "the capture still holds the buffer";
    return lease ? lease->GetFrame() : QRCaptureBuffer::Frame{};
  }

  // Raises the event by hand, so its listeners react at once, without a frame or a real layout
  // change.
  void Rotate() { UI::DetectDeviceOrientationChange::Instance()->TriggerOrientationChangeEvent(); }
};

class QRFrameCaptureScalingTest : public QRFrameCaptureManagerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(QRFrameCaptureScalingTest, CapturesOneMirroredRgbaPicturePerRequest) {
  const bool useScaling = GetParam();
  MakeRig(useScaling, EmptyView());
  // A capture takes two frames: the first acquires the image and asks for the conversion, the
  // second delivers it. The first capture needs no request from the test.
  world.StepFrames(2);
  ASSERT_EQ(camera->requests.size(), 1u);
  const QRConversionParams& asked = camera->requests[0];
  EXPECT_EQ(asked.inputX, 0);
  EXPECT_EQ(asked.inputY, 0);
  EXPECT_EQ(asked.inputWidth, 200);
  EXPECT_EQ(asked.inputHeight, 160);
  // Scaling halves only the output, 200 x 160 to 100 x 80; the input rectangle above stays the
  // whole image in both cases.
  const int width = useScaling ? 100 : 200, height = useScaling ? 80 : 160;
  EXPECT_EQ(asked.outputWidth, width);
  EXPECT_EQ(asked.outputHeight, height);
  EXPECT_EQ(asked.outputFormat, QRTextureFormat::RGBA32);
  EXPECT_TRUE(asked.mirrorY);

  const QRCaptureBuffer::Frame frame = Captured();
  EXPECT_EQ(frame.width, width);
  EXPECT_EQ(frame.height, height);
  // Four bytes per pixel: 32000 bytes at half size, 128000 at full size.
  EXPECT_EQ(frame.pixels.size(), static_cast<std::size_t>(width) * height * 4);
  EXPECT_TRUE(frame.bottomRowFirst);

  world.StepFrames(10);
  EXPECT_EQ(camera->acquireAttempts, 1) << "no capture without a request";
  capture->RequestCapture();
  world.StepFrames(2);
  EXPECT_EQ(camera->acquired, 2);
  EXPECT_EQ(camera->ImagesHeld(), 0u) << "every acquired image is disposed";
}

INSTANTIATE_TEST_SUITE_P(Scaling, QRFrameCaptureScalingTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "HalfSize" : "FullSize");
                         });

TEST_F(QRFrameCaptureManagerTest, AFailedConversionIsLoggedAndTheNextFrameCapturesAgain) {
  MakeRig(false, EmptyView());
  camera->failNextConversions = 1;
  // Frame 1 asks for a conversion, frame 2 reports its failure and asks again, frame 3 delivers.
  // That makes exactly two requests.
  world.StepFrames(3);
  EXPECT_TRUE(world.GetLog().Contains("ConvertAsync image request failed with status Failed"));
  EXPECT_EQ(camera->requests.size(), 2u);
  EXPECT_FALSE(Captured().pixels.empty());
  EXPECT_EQ(camera->ImagesHeld(), 0u);
}

TEST_F(QRFrameCaptureManagerTest, WithoutACameraImageTheWatchdogFreesTheBufferAndRetriesAfterOneSecond) {
  MakeRig(false, std::nullopt);
  world.Step(1.0 / 60);
  ASSERT_EQ(camera->acquireAttempts, 1);
  // With the first step this comes to about 0.92 s, just short of the one-second limit; the 0.2 s
  // further down crosses it.
  world.RunFor(0.9);
  EXPECT_EQ(camera->acquireAttempts, 1);
  EXPECT_TRUE(capture->Buffer()->IsLeased()) << "held until the watchdog fires";
  world.RunFor(0.2);
  EXPECT_EQ(camera->acquireAttempts, 2);

  camera->view = EmptyView();
  // The second attempt has already failed for want of an image, so its own second has to run out
  // before the third finds the new view.
  world.RunFor(1.1);
  EXPECT_EQ(camera->acquired, 1);
  EXPECT_FALSE(Captured().pixels.empty());
  EXPECT_EQ(camera->ImagesHeld(), 0u);
}

TEST_F(QRFrameCaptureManagerTest, ARotationDropsThePictureAndAsksForANewOne) {
  MakeRig(false, EmptyView());
  world.StepFrames(2);
  ASSERT_FALSE(Captured().pixels.empty());

  Rotate();
  // No frame has run since the rotation, so both the dropped picture and the new request are the
  // work of the event handler.
  EXPECT_TRUE(capture->ShouldCaptureOnNextFrame());
  EXPECT_TRUE(Captured().pixels.empty());
  world.StepFrames(2);
  EXPECT_EQ(camera->acquired, 2);
  EXPECT_FALSE(Captured().pixels.empty());
}

TEST_F(QRFrameCaptureManagerTest, APictureConvertedAcrossARotationNeverReachesTheDecoder) {
  MakeRig(false, EmptyView());
  world.StepFrames(2);
  // Keeps the next conversion pending, so that the rotation falls between the request and its
  // delivery.
  camera->holdConversions = true;
  capture->RequestCapture();
  world.Step(1.0 / 60);
  ASSERT_EQ(camera->PendingConversions(), 1u);

  Rotate();
  // The frame's request finds the buffer held by the conversion and is dropped.
  world.Step(1.0 / 60);
  // The camera kept a copy of the view when the image was acquired, so the held conversion still
  // delivers 200 x 160 although the view is now portrait.
  camera->view = Picture{160, 200, std::vector<std::uint8_t>(160 * 200 * 4, 90)};
  camera->holdConversions = false;
  world.Step(1.0 / 60);

  EXPECT_TRUE(Captured().pixels.empty()) << "the landscape picture is stale";
  // Dropping the stale picture has to renew the request, because the one made by the rotation was
  // already used up.
  EXPECT_TRUE(capture->ShouldCaptureOnNextFrame());
  world.StepFrames(2);
  const QRCaptureBuffer::Frame frame = Captured();
  // The swapped size proves that this is the portrait picture and not the late landscape one.
  EXPECT_EQ(frame.width, 160);
  EXPECT_EQ(frame.height, 200);
  EXPECT_EQ(camera->ImagesHeld(), 0u);
}

}  // namespace
}  // namespace Mirvel::ARCalibration::Testing
