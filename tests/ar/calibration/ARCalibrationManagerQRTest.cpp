// End to end through the real rig: the simulated camera shows a QR picture,
// the rig's camera source and frame capture hand it to the reader's decoding
// thread, and the manager's per-frame step identifies the station.
#include <gtest/gtest.h>

#include "ar/calibration/ARCameraQRSource.h"
#include "ar/calibration/ARSessionTestSupport.h"
#include "ar/calibration/QRCodeReader.h"
#include "ar/calibration/QRScanTestSupport.h"
#include "support/RealWaits.h"

namespace Mirvel::ARCalibration::Testing {
namespace {

using Mirvel::Testing::kRealWaitSeconds;

using ARCalibrationManagerQR = ARManagerFixture;

TEST_F(ARCalibrationManagerQR, ACodeShownToTheARCameraIdentifiesTheStation) {
  settings->useQRMarkersForStationDetection = true;
  EnterAR();
  FindFloor();
  QRCodeReader* reader = QRCodeReader::Instance();
  ASSERT_TRUE(reader->isScanning);
  const Picture view = CodeInView("tour#002");
  ASSERT_TRUE(sim.ShowCameraImage(view.width, view.height, view.rgba));

  ASSERT_TRUE(world.PumpUntil([&] { return manager->didInitWithQR; }, kRealWaitSeconds, kFrame))
      << "the code in the AR camera image was not decoded";
  EXPECT_FALSE(reader->isScanning);
  EXPECT_EQ(marker->begins, 1) << "the accepted code starts the marker method";
  marker->Report(CalibrationResults::Success, {0, 0, 1}, glm::quat(1, 0, 0, 0));
  Frames(2);
  EXPECT_EQ(content->currentStation->stationID, "002");
  // The scan has stopped, but an image captured just before may still be
  // converting on the worker pool; it comes back when its conversion reports.
  ARCameraQRSource* source = manager->ARSetup()->arCameraQRSource.Get();
  EXPECT_FALSE(manager->ARSetup()->qrFrameCaptureManager->Enabled()) << "no further captures";
  EXPECT_TRUE(world.PumpUntil([&] { return source->HeldImageCount() == 0; }, kRealWaitSeconds, kFrame))
      << "every camera image was given back";
  Frames(2);
  EXPECT_EQ(source->HeldImageCount(), 0u);
  EXPECT_EQ(sim.AcquiredCpuImageCount(), 0);
}

// In a simulation on virtual time the reader's attempts are paced by the
// virtual clock: the same code is found at the same frame on any machine.
class PacedARCalibrationManagerQR : public ARManagerFixture {
 protected:
  PacedARCalibrationManagerQR() : ARManagerFixture(Settled()) {}
  static Engine::WorldOptions Settled() {
    Engine::WorldOptions o;
    o.settleWorkersEachFrame = true;
    return o;
  }
};

TEST_F(PacedARCalibrationManagerQR, ACodeIsFoundOnVirtualTimeWithoutAThread) {
  settings->useQRMarkersForStationDetection = true;
  EnterAR();
  FindFloor();
  QRCodeReader* reader = QRCodeReader::Instance();
  ASSERT_TRUE(reader->isScanning);
  const Picture view = CodeInView("tour#002");
  ASSERT_TRUE(sim.ShowCameraImage(view.width, view.height, view.rgba));
  const long shownAt = static_cast<long>(world.GetClock().FrameCount());
  // No real-time wait: frames alone bring the code (the start delay, then an
  // attempt every third of a second).
  for (int i = 0; i < 4 * 60 && !manager->didInitWithQR; ++i) world.Step(kFrame);
  ASSERT_TRUE(manager->didInitWithQR) << "the code was not found on virtual time";
  EXPECT_EQ(QRCodeReader::RunningDecodingLoops(), 0) << "no decoding thread in a simulation";
  const long foundAfter = static_cast<long>(world.GetClock().FrameCount()) - shownAt;
  EXPECT_LE(foundAfter, 3 * 60);
  marker->Report(CalibrationResults::Success, {0, 0, 1}, glm::quat(1, 0, 0, 0));
  Frames(2);
  EXPECT_EQ(content->currentStation->stationID, "002");
}

// The decoder reads a mirrored code as well, so the row order is checked on
// the converted bytes: asked to mirror, the bottom row of the view comes first.
TEST_F(ARCalibrationManagerQR, CameraSourceDeliversRowsInTheOrderAskedFor) {
  EnterAR();
  ARCameraQRSource* source = manager->ARSetup()->arCameraQRSource.Get();
  ASSERT_TRUE(source);
  // Two rows: red on top, blue below.
  ASSERT_TRUE(sim.ShowCameraImage(1, 2, {255, 0, 0, 255, 0, 0, 255, 255}));
  Frames(1);
  for (bool mirrorY : {false, true}) {
    SCOPED_TRACE(mirrorY);
    const std::optional<QRCpuImage> image = source->TryAcquireLatestCpuImage();
    ASSERT_TRUE(image);
    QRConversionParams params;
    params.inputWidth = params.outputWidth = 1;
    params.inputHeight = params.outputHeight = 2;
    params.mirrorY = mirrorY;
    std::vector<std::uint8_t> bytes;
    QRConversionStatus status = QRConversionStatus::Failed;
    int calls = 0;
    source->ConvertAsync(*image, params, [&](const QRConversion& c) {
      ++calls;
      status = c.status;
      bytes.assign(c.bytes.begin(), c.bytes.end());
    });
    ASSERT_TRUE(world.PumpUntil([&] { return calls > 0; }, kRealWaitSeconds, kFrame));
    source->Dispose(*image);
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(status, QRConversionStatus::Ready);
    ASSERT_EQ(bytes.size(), 8u);
    EXPECT_EQ(bytes[0], mirrorY ? 0 : 255) << "first row's red";
    EXPECT_EQ(bytes[2], mirrorY ? 255 : 0) << "first row's blue";
  }
  EXPECT_EQ(source->HeldImageCount(), 0u);
}

}  // namespace
}  // namespace Mirvel::ARCalibration::Testing
