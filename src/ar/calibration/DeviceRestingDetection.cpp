/*
 * Sets the screen brightness from three inputs: AR being switched, the app gaining or losing
 * focus, and how closely the acceleration reading matches a reference vector. AR runs at full
 * brightness, and a reading that stays near the vector for long enough dims the screen to zero
 * until the reading moves away. brightnessAtStart follows the system setting and is what the
 * screen returns to outside AR. The resting test is scheduled only for projects that enable it.
 */
#include "ar/calibration/DeviceRestingDetection.h"

#include <glm/geometric.hpp>
#include <string>

#include "ar/calibration/ARCalibrationManager.h"
#include "engine/Screen.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/IAnalytics.h"
#include "platform/device/ScreenBrightness.h"
#include "ui/DetectDeviceOrientationChange.h"

namespace Mirvel::ARCalibration {

using Platform::Device::ScreenBrightness;

ARCalibrationManager* DeviceRestingDetection::Calibration() const {
  if (ARCalibrationManager* a = arCalibrationManager.Get()) return a;
  return ARCalibrationManager::isInstantiated() ? ARCalibrationManager::Instance() : nullptr;
}

bool DeviceRestingDetection::AREnabled() const {
  ARCalibrationManager* ar = Calibration();
  return ar && ar->IsAREnabled();
}

// LandscapeLeft alone selects landscapeVector; every other orientation uses portraitVector.
void DeviceRestingDetection::PickHangingVector() {
  hangingVector = UI::DetectDeviceOrientationChange::GetDeviceOrientation() == Engine::ScreenOrientation::LandscapeLeft
                      ? landscapeVector
                      : portraitVector;
}

void DeviceRestingDetection::Start() {
  PickHangingVector();
  if (auto* orientation = UI::DetectDeviceOrientationChange::Instance())
    Listen(orientation->OnDimensionsChanged, [this] { PickHangingVector(); });
  ScreenBrightness& screen = ScreenBrightness::Of(GetWorld());
  screen.neverSleep = true;
  // The user's own brightness, not a value the app applied before a rebuild.
  brightnessAtStart = screen.SystemBrightness();
  if (ARCalibrationManager* ar = Calibration()) Listen(ar->OnARChanged(), [this](bool on) { OnARChanged(on); });
  // Only our own listener: other parts of the app may listen too.
  brightnessToken_.Remove();
  brightnessToken_ = screen.OnSystemBrightnessChanged.Subscribe([this](float value) { brightnessAtStart = value; });
  auto settings = General::ActiveProjectConfiguration::Current();
  if (settings && settings->useRestDetection) {
    Test();
    restTest_ = GetWorld().GetScheduler().Every(kTestIntervalSeconds, [this] { Test(); }, kTestIntervalSeconds,
                                                Anchor().Flag());
  }
}

void DeviceRestingDetection::OnARChanged(bool on) {
  // brightnessAtStart stays the visitor's own value: leaving AR returns to it.
  isHanging = false;
  // Test does nothing while AR is off, so an old start time would survive until AR returns. With a
  // start at 10 s and AR back on at 60 s, the next test would count some 50 s as resting and could
  // dim at once.
  isHangingSince = 0;
  ScreenBrightness::Of(GetWorld()).SetBrightness(on ? 1.0f : brightnessAtStart);
}

// isHangingSince holds the time of the first near reading, with 0 meaning that none is running. A
// single reading outside the distance restarts the wait, and SetHanging is called only when the
// state changes.
void DeviceRestingDetection::Test() {
  if (!AREnabled()) return;
  const glm::vec3 reading = ScreenBrightness::Of(GetWorld()).acceleration;
  const double now = GetWorld().GetClock().Time();
  bool hanging = false;
  if (glm::distance(reading, hangingVector) < kHangingDistance) {
    if (isHangingSince == 0) isHangingSince = now;
    hanging = now - isHangingSince > kHangingAfterSeconds;
  } else {
    isHangingSince = 0;
  }
  if (hanging != isHanging) SetHanging(hanging);
}

void DeviceRestingDetection::SetHanging(bool hanging) {
  ScreenBrightness& screen = ScreenBrightness::Of(GetWorld());
  if (hanging) {
    if (isHanging) return;
    // Stored only on the change into hanging. The check above keeps a repeated call from saving
    // the dimmed 0 as the value to restore.
    brightnessBeforeDimming_ = screen.Brightness();
    screen.SetBrightness(0.0f);
    isHanging = true;
    return;
  }
  if (isHanging) screen.SetBrightness(brightnessBeforeDimming_);
  isHanging = false;
}

// Losing focus during AR hands the visitor's own brightness back, and regaining it returns to
// full. Outside AR both cases set the same value.
void DeviceRestingDetection::OnApplicationFocus(bool hasFocus) {
  ScreenBrightness& screen = ScreenBrightness::Of(GetWorld());
  if (hasFocus)
    screen.SetBrightness(AREnabled() ? 1.0f : brightnessAtStart);
  else
    screen.SetBrightness(brightnessAtStart);
}

// Averages over the whole run in unscaled time, so 9000 frames in 300 s are sent as 30. The check
// for zero seconds also guards the division.
void DeviceRestingDetection::OnQuit() {
  General::IAnalytics* sink = General::IAnalytics::Registered(GetWorld());
  const double seconds = GetWorld().GetClock().UnscaledTime();
  if (!sink || seconds <= 0) return;
  const double fps = static_cast<double>(GetWorld().GetClock().FrameCount()) / seconds;
  sink->SendAnalyticsEvent(kAverageFpsEvent, std::to_string(fps));
}

// This subscription was made directly on the event and not through Listen, so its token is removed
// by hand.
void DeviceRestingDetection::OnDestroyed() { brightnessToken_.Remove(); }

}  // namespace Mirvel::ARCalibration
