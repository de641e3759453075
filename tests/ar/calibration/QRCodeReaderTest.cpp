// QR scanning end to end: the real decoding thread and zxing-cpp reading
// codes our writer drew, seen through the scripted camera. Frames run on
// virtual time while the thread sleeps on the real clock (about 330 ms per
// attempt), so every wait is on a condition with a generous bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "QRScanTestSupport.h"
#include "ar/calibration/QRCodeReader.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/ProjectConfiguration.h"
#include "support/RealWaits.h"

namespace Mirvel::ARCalibration::Testing {
namespace {

using Platform::Qr::QrDecodeOptions;
using Platform::Qr::QrPixelLayout;

// A decoder that stops inside an attempt until the test lets it go.
struct DecoderGate {
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false;
  bool open = false;

  // Runs on the decoding thread. It reports its arrival before it waits, so a test that sees
  // Entered() knows the attempt is in progress. The predicate is checked before waiting, so a gate
  // that is already open lets the text straight through.
  std::optional<std::string> Hold(std::string text) {
    std::unique_lock lock(mutex);
    entered = true;
    changed.notify_all();
    changed.wait(lock, [&] { return open; });
    return text;
  }
  bool Entered() {
    std::lock_guard lock(mutex);
    return entered;
  }
  // The flag changes under the lock and the wake-up comes after its release, so the woken thread
  // need not wait for this one. Nothing closes the gate again, so opening it twice, in a test and
  // in TearDown, does no harm.
  void Open() {
    {
      std::lock_guard lock(mutex);
      open = true;
    }
    changed.notify_all();
  }
};

// What the reader handed to the decoder first.
struct DecoderCall {
  // Guards the fields below, which the decoding thread writes and the test thread reads.
  std::mutex mutex;
  std::optional<QrDecodeOptions> options;
  QrPixelLayout layout = QrPixelLayout::RGBA;
  int width = 0;
  int height = 0;

  // The options double as the "recorded" mark. All four values are written under one lock, so once
  // this returns true the layout and the size are valid too.
  bool Seen() {
    std::lock_guard lock(mutex);
    return options.has_value();
  }
};

class QRCodeReaderTest : public ::testing::Test {
 protected:
  // Declared before the world: they outlive the decoding thread it joins.
  DecoderGate gate;
  DecoderCall call;
  // Published to the world and also kept here, so a test can still flip a setting after SetUp, as
  // long as it does so before the scan starts.
  std::shared_ptr<General::ProjectConfiguration> settings = std::make_shared<General::ProjectConfiguration>();
  Engine::World world;
  // The world owns these three components; the pointers are only borrowed. MakeRig replaces camera
  // and capture, and destroying a node or component leaves its pointer here dangling.
  FakeCamera* camera = nullptr;
  QRFrameCaptureManager* capture = nullptr;
  QRCodeReader* reader = nullptr;

  void SetUp() override {
    world.Service<General::ActiveProjectConfiguration>().Publish(settings);
    reader = QRCodeReader::Instance();
    MakeRig(EmptyView());
    world.Step(1.0 / 60);
  }
  // Runs even after a failed ASSERT. Without it a decoder still waiting in Hold would not return,
  // and joining its thread while the world is destroyed would hang.
  void TearDown() override { gate.Open(); }

  void MakeRig(Picture view) {
    world.Build([&] {
      Engine::Node* rig = world.CreateNode("AR Rig");
      camera = rig->AddComponent<FakeCamera>();
      camera->view = std::move(view);
      capture = rig->AddComponent<QRFrameCaptureManager>();
      capture->cameraManager = camera->Weak<IQRCameraSource>();
    });
    // The reader outlives the rig, so it gets a weak handle, and each new rig has to be handed to
    // it again.
    reader->frameCaptureManager = capture->Weak<QRFrameCaptureManager>();
  }

  // Returns false when the real-time bound runs out before the condition holds, so callers have to
  // check the result.
  bool Pump(const std::function<bool()>& until) { return world.PumpUntil(until, Mirvel::Testing::kRealWaitSeconds); }
  // Each decoding attempt ends by asking for the next picture.
  bool PumpAttempts(int attempts) {
    // Counted from the requests made so far: with 5 on record and 3 attempts wanted, it waits for
    // the 8th.
    const std::size_t target = camera->requests.size() + static_cast<std::size_t>(attempts);
    return Pump([&] { return camera->requests.size() >= target; });
  }
  bool PumpUntilNoThread() { return Pump([] { return QRCodeReader::RunningDecodingLoops() == 0; }); }

  // Call it before StartScanning, so that the first attempt already uses this decoder. It finds no
  // code, so nothing is published.
  void RecordCalls() {
    reader->decoder = [this](std::span<const std::uint8_t>, int width, int height, QrPixelLayout layout,
                             const QrDecodeOptions& options) -> std::optional<std::string> {
      std::lock_guard lock(call.mutex);
      // Keeps the first call only; later attempts must not change the values while a test compares
      // them.
      if (!call.options) call.options = options, call.layout = layout, call.width = width, call.height = height;
      return std::nullopt;
    };
  }
};

TEST_F(QRCodeReaderTest, StartingTwiceOrRestartingNeverRunsTwoDecodingThreads) {
  int most = 0;
  // Wraps a wait condition so that each poll also records the highest number of loops. The
  // condition is captured by value because the parameter is gone by the time the wrapper runs; the
  // maximum is shared by reference.
  const auto watching = [&](const std::function<bool()>& until) {
    return [&, until] {
      most = std::max(most, QRCodeReader::RunningDecodingLoops());
      return until();
    };
  };
  reader->StartScanning();
  reader->StartScanning();
  ASSERT_TRUE(Pump(watching([] { return QRCodeReader::RunningDecodingLoops() == 1; })));
  // The target is fixed when the lambda is created, after the thread is seen running, so these are
  // two further requests.
  ASSERT_TRUE(Pump(watching([&, target = camera->requests.size() + 2] { return camera->requests.size() >= target; })));

  // Restarted while the old thread is still alive.
  reader->StopScanning();
  reader->StartScanning();
  // Three more attempts give a wrongly started second thread time to show up in the maximum.
  ASSERT_TRUE(Pump(watching([&, target = camera->requests.size() + 3] { return camera->requests.size() >= target; })));
  EXPECT_EQ(most, 1);

  reader->StopScanning();
  EXPECT_TRUE(PumpUntilNoThread());
}

TEST_F(QRCodeReaderTest, StopScanningWithoutAScanChangesNothing) {
  reader->StopScanning();
  // A real stop disables the capture, as the next test shows, so a capture still enabled proves
  // the call was ignored.
  EXPECT_TRUE(capture->Enabled());
  world.RunFor(1.5);
  EXPECT_EQ(QRCodeReader::RunningDecodingLoops(), 0);
  EXPECT_FALSE(reader->isScanning);
}

TEST_F(QRCodeReaderTest, StoppingBeforeTheThreadStartsLeavesNoThread) {
  reader->StartScanning();
  // The thread starts after a delay in virtual time, and half a second falls within it. The 1.5 s
  // after the stop would let a start still pending go through.
  world.RunFor(0.5);
  reader->StopScanning();
  world.RunFor(1.5);
  EXPECT_EQ(QRCodeReader::RunningDecodingLoops(), 0);
  EXPECT_FALSE(capture->Enabled());
}

TEST_F(QRCodeReaderTest, TheSameCodeInViewIsPublishedOnceAndAgainAfterARestart) {
  camera->view = CodeInView("abc#007");
  reader->StartScanning();
  ASSERT_TRUE(Pump([&] { return reader->LastResult() == "abc#007"; }));
  // The same picture is decoded again in these attempts, so a count still at 1 means the repeats
  // were recognised.
  ASSERT_TRUE(PumpAttempts(3));
  EXPECT_EQ(reader->ResultsPublished(), 1u);

  // The station detection takes the code this way; publication stops, the
  // thread and the capture run on, and a stop while not scanning is ignored.
  reader->isScanning = false;
  reader->SetLastResult("");
  reader->StopScanning();
  ASSERT_TRUE(PumpAttempts(3));
  EXPECT_EQ(reader->LastResult(), "");
  EXPECT_EQ(reader->ResultsPublished(), 1u);
  EXPECT_EQ(QRCodeReader::RunningDecodingLoops(), 1);

  // The old thread is still running, so it is the new start, not a new thread, that makes the same
  // text publishable again.
  reader->StartScanning();
  ASSERT_TRUE(Pump([&] { return reader->ResultsPublished() == 2; }));
  EXPECT_EQ(reader->LastResult(), "abc#007");
}

// Unlike the test above, isScanning stays true. Clearing the last result alone must not make the
// reader forget which code it published.
TEST_F(QRCodeReaderTest, ACodeTakenAndTurnedDownWhileTheScanGoesOnIsNotPublishedAgain) {
  camera->view = CodeInView("tour#999");
  reader->StartScanning();
  ASSERT_TRUE(Pump([&] { return reader->LastResult() == "tour#999"; }));
  // The station detection reads it, finds no such station and scans on.
  reader->SetLastResult("");
  ASSERT_TRUE(PumpAttempts(4));
  EXPECT_EQ(reader->LastResult(), "") << "held in view, the same code is not offered again";
  EXPECT_EQ(reader->ResultsPublished(), 1u);

  camera->view = CodeInView("tour#002");
  ASSERT_TRUE(Pump([&] { return reader->LastResult() == "tour#002"; }));
  EXPECT_EQ(reader->ResultsPublished(), 2u) << "another code is";
}

TEST_F(QRCodeReaderTest, ACodeDecodedAfterStopScanningIsNotPublished) {
  reader->decoder = [this](std::span<const std::uint8_t>, int, int, QrPixelLayout, const QrDecodeOptions&) {
    return gate.Hold("abc#007");
  };
  reader->StartScanning();
  // Waits until the thread is inside the decoder, so that the stop below falls in the middle of an
  // attempt on every run.
  ASSERT_TRUE(Pump([&] { return gate.Entered(); }));
  EXPECT_TRUE(reader->isDecodingQR);
  reader->StopScanning();
  gate.Open();
  // The thread must have finished before the checks; otherwise a late publication could slip in
  // after them.
  ASSERT_TRUE(PumpUntilNoThread());
  EXPECT_EQ(reader->ResultsPublished(), 0u);
  EXPECT_EQ(reader->LastResult(), "");
  EXPECT_FALSE(reader->isDecodingQR);
}

struct OptionsCase {
  const char* name;
  bool useInvertedQRCodes;
  bool runsInEditor;
  // The camera delivers this format whatever the capture asked for; the layout below is what the
  // decoder must then be told.
  QRTextureFormat delivered;
  bool tryInverted;
  QrPixelLayout layout;
};

class QRCodeReaderOptionsTest : public QRCodeReaderTest, public ::testing::WithParamInterface<OptionsCase> {};

TEST_P(QRCodeReaderOptionsTest, DecodesTheCapturedPictureWithTheSettingsOptions) {
  const OptionsCase& c = GetParam();
  settings->useInvertedQRCodes = c.useInvertedQRCodes;
  reader->runsInEditor = c.runsInEditor;
  camera->deliveredFormat = c.delivered;
  RecordCalls();
  reader->StartScanning();
  ASSERT_TRUE(Pump([&] { return call.Seen(); }));
  reader->StopScanning();

  // The thread may still be finishing an attempt after StopScanning, so the record is read under
  // its lock.
  std::lock_guard lock(call.mutex);
  EXPECT_EQ(call.options->tryInverted, c.tryInverted);
  EXPECT_EQ(call.layout, c.layout);
  EXPECT_TRUE(call.options->autoRotate);
  EXPECT_TRUE(call.options->tryHarder);
  EXPECT_TRUE(call.options->qrCodeOnly);
  EXPECT_TRUE(call.options->bottomRowFirst) << "the capture mirrors the camera image";
  EXPECT_EQ(call.width, 200);
  EXPECT_EQ(call.height, 160);
}

// The last case has the setting on and still expects no inverted search, because the reader runs
// in the editor. The three formats differ, so each layout mapping is covered once.
INSTANTIATE_TEST_SUITE_P(
    Settings, QRCodeReaderOptionsTest,
    ::testing::Values(OptionsCase{"PlainOnDevice", false, false, QRTextureFormat::RGBA32, false, QrPixelLayout::RGBA},
                      OptionsCase{"InvertedOnDevice", true, false, QRTextureFormat::BGRA32, true, QrPixelLayout::BGRA},
                      OptionsCase{"InvertedInTheEditor", true, true, QRTextureFormat::ARGB32, false,
                                  QrPixelLayout::ARGB}),
    [](const ::testing::TestParamInfo<OptionsCase>& info) { return std::string(info.param.name); });

class QRCodeReaderInvertedTest : public QRCodeReaderTest, public ::testing::WithParamInterface<bool> {};

TEST_P(QRCodeReaderInvertedTest, ALightOnDarkCodeIsFoundOnlyWithTheSetting) {
  settings->useInvertedQRCodes = GetParam();
  camera->view = CodeInView("abc#007", /*inverted=*/true);
  reader->StartScanning();
  if (GetParam()) {
    EXPECT_TRUE(Pump([&] { return reader->LastResult() == "abc#007"; }));
  } else {
    ASSERT_TRUE(Pump([] { return QRCodeReader::RunningDecodingLoops() == 1; }));
    // Without these completed attempts, a count of zero could simply mean that nothing had been
    // decoded yet.
    ASSERT_TRUE(PumpAttempts(3));
    EXPECT_EQ(reader->ResultsPublished(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Setting, QRCodeReaderInvertedTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "On" : "Off");
                         });

TEST_F(QRCodeReaderTest, DestroyingTheReaderStopsAndJoinsItsThread) {
  reader->StartScanning();
  ASSERT_TRUE(Pump([] { return QRCodeReader::RunningDecodingLoops() == 1; }));
  world.DestroyImmediate(reader);
  // Checked without pumping, because the destruction itself has to wait for the thread. The reader
  // pointer is dangling from here on.
  EXPECT_EQ(QRCodeReader::RunningDecodingLoops(), 0);
}

TEST_F(QRCodeReaderTest, ARigRebuiltWhileTheThreadRunsOnIsServedByAFreshThread) {
  camera->view = CodeInView("abc#007");
  reader->StartScanning();
  ASSERT_TRUE(Pump([&] { return reader->LastResult() == "abc#007"; }));
  reader->isScanning = false;
  reader->SetLastResult("");

  // AR goes off and on: a new rig, while the old thread still polls the old one.
  world.DestroyImmediate(&camera->GetNode());
  // The new text tells the rigs apart: the old camera only ever showed #007, so #008 can only come
  // through the new capture.
  MakeRig(CodeInView("abc#008"));
  reader->StartScanning();
  ASSERT_TRUE(Pump([&] { return reader->LastResult() == "abc#008"; }));
  EXPECT_EQ(QRCodeReader::RunningDecodingLoops(), 1);
}

}  // namespace
}  // namespace Mirvel::ARCalibration::Testing
