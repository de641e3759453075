/*
 * Works out where the sun stands and warns when it is too dark for AR. Start fills in the date and
 * UTC offset, then UpdateSunLight adds place and time, runs the calculation and copies the results
 * into the public fields. CheckIfTooDark, run by the daylight message, calculates nothing itself:
 * it reads the brightness flag left by the last UpdateSunLight. Until the first update that flag
 * is true, so no warning appears.
 */
#include "ar/calibration/SunController.h"

#include <cmath>

#include "ar/calibration/ARCalibrationManager.h"
#include "ar/calibration/ARSetupManager.h"
#include "engine/Camera.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "frame/IInfoOverlay.h"
#include "frame/Messages.h"
#include "frame/MessageTypes.h"
#include "location/ContentManager.h"
#include "location/CurrentLocationManager.h"
#include "location/MapLocationService.h"

namespace Mirvel::ARCalibration {

namespace {
// Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }
// Counts from 1, with the table holding the days before each month: 1 March is 59 + 1 = 60, or 61
// in a leap year. The month must be 1 to 12, as it indexes the table.
int DayOfYear(const Engine::DateTime& d) {
  static constexpr int kBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  return kBefore[d.month - 1] + d.day + (d.month > 2 && IsLeap(d.year) ? 1 : 0);
}
}  // namespace

// The assigned manager wins over the global one, which is used only if it already exists. Callers
// must handle null.
ARCalibrationManager* SunController::Calibration() const {
  if (ARCalibrationManager* a = arCalibrationManager.Get()) return a;
  return ARCalibrationManager::isInstantiated() ? ARCalibrationManager::Instance() : nullptr;
}

void SunController::Start() {
  const Engine::Clock& clock = GetWorld().GetClock();
  const Engine::DateTime today = clock.LocalNow();
  sunPosition.utcOffsetMinutes = clock.UtcOffsetMinutes();
  sunPosition.dayOfYear = DayOfYear(today);
  sunPosition.leapYear = IsLeap(today.year);
  sunPosition.northDirection = 0;
  isBrightEnoughOutside = true;
  MessageBus::Messages::Of(GetWorld()).Get<MessageBus::CheckDaylightMsg>().AddListener(
      MessageBus::MessageHandler<>::Bind<&SunController::OnCheckDaylight>(this));
  daylightSubscribed_ = true;
}

void SunController::OnDestroy() {
  // An object destroyed before Start ran has no listener to remove.
  if (!daylightSubscribed_) return;
  MessageBus::Messages::Of(GetWorld()).Get<MessageBus::CheckDaylightMsg>().RemoveListener(
      MessageBus::MessageHandler<>::Bind<&SunController::OnCheckDaylight>(this));
  daylightSubscribed_ = false;
}

// The result is at least 0 and below 360: 725 gives 5 and -90 gives 270. A tiny negative such as
// -0.000001 rounds to exactly 360 when 360 is added, so the last line turns that into 0.
float SunController::NormalizeAngle(float angle) {
  float a = std::fmod(angle, 360.0f);
  if (a < 0) a += 360.0f;
  return a >= 360.0f ? 0.0f : a;
}

void SunController::UpdateSunLight(bool updateNorthCompensation) {
  ARCalibrationManager* ar = Calibration();
  if (Location::CurrentLocationManager* location = ar ? ar->currentLocationManager.Get() : nullptr)
    sunPosition.SetLocation(location->currentLatitude, location->currentLongitude);
  const Engine::DateTime now = GetWorld().GetClock().LocalNow();
  // Milliseconds go in as a fraction: 30 s and 500 ms become 30.5.
  sunPosition.SetTime(now.hour, now.minute, now.second + now.millisecond / 1000.0);
  // Must come before Calculate, because it sets the north direction that the calculation takes as
  // input.
  if (updateNorthCompensation) UpdateSunNorthCompensation();
  sunPosition.Calculate();
  azimuth = static_cast<float>(sunPosition.azimuth);
  altitude = static_cast<float>(sunPosition.altitude);
  // An altitude of exactly 3 degrees still counts as too dark.
  isBrightEnoughOutside = altitude > 3.0f && altitude <= 90.0f;
}

void SunController::UpdateSunNorthCompensation() {
  ARCalibrationManager* ar = Calibration();
  ARSetupManager* rig = ar ? ar->ARSetup() : nullptr;
  Engine::Camera* camera = rig ? rig->arCamera.Get() : nullptr;
  Location::CurrentLocationManager* location = ar ? ar->currentLocationManager.Get() : nullptr;
  // Leaves the previous north direction in place when the camera or a running location service is
  // not there.
  if (!camera || !location || !location->IsLocationServiceRunning()) return;
  const float heading =
      Location::MapLocationService::isInstantiated() ? Location::MapLocationService::Instance()->trueHeading : 0.0f;
  const float yaw = NormalizeAngle(camera->GetNode().EulerAngles().y);
  // The camera's yaw minus the compass heading is the turn between AR north and true north: yaw 10
  // and heading 350 give -340, normalized to 20.
  sunPosition.northDirection = NormalizeAngle(yaw - NormalizeAngle(heading));
}

void SunController::CheckIfTooDark() {
  ARCalibrationManager* ar = Calibration();
  if (!ar) return;
  // With AR off the watchdog's own re-check timing asks again.
  if (!ar->IsAREnabled()) return;
  Location::ContentManager* content = ar->contentManager.Get();
  const bool freePlacement = content && content->isCurrentStationUsingFreePlacement();
  // An id that is not empty means a warning is already up or on its way, so repeated messages do
  // not stack toasts.
  if (isBrightEnoughOutside || freePlacement || !ar->IsCalibrated() || !_tooDarkNotificationId.empty()) return;
  General::IInfoOverlay* toasts = ar->infoOverlay.Get();
  if (!toasts) return;
  // Holds the place until the toast reports its real id, so a second check in between asks for
  // nothing.
  _tooDarkNotificationId = "init";
  General::ToastTermRequest request;
  request.term = kTooDarkTerm;
  request.icon = "Moon";
  request.backgroundColor = "NotificationDarkColor";
  toasts->ShowTerm(request, [self = Weak<SunController>()](const std::string& id) {
    if (SunController* s = self.Get()) s->_tooDarkNotificationId = id;
  });
  // The next AR change (either way) takes the warning down.
  auto token = std::make_shared<Engine::EventToken>();
  *token = ar->OnARChanged().Subscribe([self = Weak<SunController>(), token](bool) {
    SunController* s = self.Get();
    ARCalibrationManager* a = s ? s->Calibration() : nullptr;
    if (s && a)
      if (General::IInfoOverlay* t = a->infoOverlay.Get()) t->RemoveToast(s->_tooDarkNotificationId, false);
    // Emptying the id allows the next dark check to warn again.
    if (s) s->_tooDarkNotificationId.clear();
    token->Remove();
  });
}

}  // namespace Mirvel::ARCalibration
