/*
 * Plays the visitor's part on the capture view by pressing named buttons, after checking that the
 * view is in a state to take the press. CaptureInView opens the view if needed, then records a
 * video or takes a photo; the other two acts need it open already. Refusals return false and put
 * the reason in `why`, which is left untouched on success.
 */
#include "host/CaptureActs.h"

#include <chrono>
#include <thread>

#include "app/CaptureScreens.h"
#include "app/Transcript.h"
#include "ar/calibration/ARCalibrationManager.h"
#include "engine/Node.h"
#include "engine/RawImage.h"
#include "engine/World.h"
#include "host/VisitorRoad.h"
#include "platform/device/GalleryPicker.h"
#include "screens/GlimoViewController.h"

namespace Mirvel::App {

namespace {
// Only ends a broken run; a sound one needs a fraction of it.
constexpr int kWriteBoundSeconds = 60;
}  // namespace

bool CaptureInView(Engine::World& world, bool video, double seconds, std::string& why,
                   const std::function<void()>& frame, double lowMemoryAfter) {
  auto* view = world.FindComponent<Screens::GlimoViewController>(true);
  auto* ar = world.FindComponent<ARCalibration::ARCalibrationManager>();
  if (!view) {
    why = "no capture view";
    return false;
  }
  if (!ar || !ar->IsAREnabled()) {
    why = "AR off: there is no AR view to capture";
    return false;
  }
  // Opened as a visitor opens it: with the AR screen's capture button.
  if (!view->isVisible && !PressButton(world, kCaptureButtonName)) {
    why = "the AR screen's capture button is not shown";
    return false;
  }
  // A press that was delivered does not prove that the view opened, so its state is read again.
  if (!view->isVisible) {
    why = "the capture view did not open";
    return false;
  }
  if (view->InPreview()) {
    why = "the capture view shows its preview (Back leads out of it)";
    return false;
  }
  if (video) {
    if (!view->RecordVideoFor(seconds)) {
      why = "no recording started (a capture still running?)";
      return false;
    }
    if (!frame) return true;
    // The frames run below can destroy the view, so it is held weakly and looked up again at each
    // test.
    auto weak = view->Weak<Screens::GlimoViewController>();
    const double start = world.GetClock().UnscaledTime();
    bool warned = false;
    // Two seconds of slack end the wait if the recording never stops: for a video of 5 s the loop
    // gives up 7 s after the start, in unscaled time.
    while (weak.Get() && weak.Get()->IsRecording() && world.GetClock().UnscaledTime() - start < seconds + 2.0) {
      const double before = world.GetClock().UnscaledTime();
      // With lowMemoryAfter = 2 the warning comes in the first pass at least 2 s after the start,
      // and `warned` keeps it to one.
      if (lowMemoryAfter > 0 && !warned && before - start >= lowMemoryAfter) {
        warned = true;
        Transcript::Of(world).Write("device: low memory");
        world.LowMemory();
        // The warning may have ended the recording or the view, so the loop condition is tested
        // again before another frame runs.
        continue;
      }
      frame();
      // If a frame leaves the clock where it was, the time limit above could never be reached.
      if (world.GetClock().UnscaledTime() <= before) break;  // the run is out of time
    }
    // No frames run during this wait, so the limit is taken from the real clock. Reaching it ends
    // the wait without an error.
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(kWriteBoundSeconds);
    while (weak.Get() && weak.Get()->VideoBeingWritten() && std::chrono::steady_clock::now() < bound)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
  }
  // Set before the press, because the same capture button serves whichever mode the view is in.
  view->SetMode(Screens::GlimoViewController::GlimoMode::Photo);
  // Checked first so that a running capture is reported as the reason, instead of a press being
  // sent during it.
  if (view->CooldownSet()) {
    why = "a capture is still running";
    return false;
  }
  if (!PressButton(world, kViewCaptureButtonName)) {
    why = "the capture view's capture button is not shown";
    return false;
  }
  return true;
}

bool PressInCaptureView(Engine::World& world, bool share, std::string& why) {
  auto* view = world.FindComponent<Screens::GlimoViewController>(true);
  if (!view || !view->isVisible) {
    why = "the capture view is not open";
    return false;
  }
  const char* name = share ? "GlimoShareButton" : "GlimoBackButton";
  if (!PressButton(world, name)) {
    why = std::string("the capture view's ") + (share ? "Share" : "Back") + " button is not shown";
    return false;
  }
  return true;
}

bool PickInCaptureView(Engine::World& world, const std::string& item, std::string& why) {
  auto* view = world.FindComponent<Screens::GlimoViewController>(true);
  if (!view || !view->isVisible) {
    why = "the capture view is not open";
    return false;
  }
  Engine::RawImage* strip = view->firstThumbnail.Get();
  // A strip that is hidden or has no picture yet offers the visitor nothing to tap.
  if (!strip || !strip->GetNode().ActiveInHierarchy() || !strip->Texture()) {
    why = "the thumbnail strip shows no capture yet";
    return false;
  }
  Platform::Device::SimulatedGalleryPicker* picker = Platform::Device::SimulatedGalleryPickerOf(world);
  if (!picker) {
    why = "the device's own gallery picker is in use";
    return false;
  }
  // The choice is queued before the tap, so it is already waiting when the tap leads to the
  // picker.
  if (item.empty())
    picker->ChooseNewest();
  else
    picker->ChooseNext(item);
  if (!PressButton(world, kFirstThumbnailName)) {
    why = "the thumbnail strip took no tap";
    return false;
  }
  return true;
}

}  // namespace Mirvel::App
