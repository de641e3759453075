// StatusChecker: the app's watchdog. Once a second (CheckStatus) it does at
// most one thing that is due: internet checks, the distance check, daylight
// checks and one look at the location permission (see the class comment).
// A component of the main scene; its ticks and delayed sends are owned by it
// and stop when it is destroyed. Times are frame-clock seconds.
// Thread rules: main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/Scheduler.h"

namespace Mirvel::General {

// Each tick tries, in this order, and ends at the first that applies:
// nothing during onboarding; the first internet check (when
// showNoInternetDetected is on); an internet re-check more than
// internetReCheckTime seconds after the last; once GPS is initialised,
// CheckDistanceTooFarMsg 2 s later (once, until the location subsystem clears
// checkedForDistance); the first daylight check (CheckDaylightMsg 0.1 s
// later); a daylight re-check every dayTimeReCheckTime seconds; and, for a
// persona with the map right, one look at the location permission 10 s after
// start (a notification when it was denied). So the distance, daylight and
// location steps wait for GPS, and a tick that re-checks the internet skips them.
class StatusChecker : public Engine::Component {
 public:
  static constexpr double kTickIntervalSeconds = 1.0;
  static constexpr double kDistanceCheckDelaySeconds = 2.0;
  static constexpr double kFirstDaylightDelaySeconds = 0.1;
  static constexpr double kLocationCheckWaitSeconds = 10.0;
  static constexpr const char* kNoGpsTitleTerm = "Popup.NoGPS.Message";
  static constexpr const char* kNotificationBackgroundColor = "NotificationInfoColor";
  static constexpr const char* kNoLocationIcon = "NoLocation";

  StatusChecker() = default;
  // A clone takes the settings; its times and flags start afresh.
  StatusChecker(const StatusChecker& other);

  double currentTime = 0;
  double lastInternetCheckTime = 0;
  double lastDayTimeCheckTime = 0;
  double lastLocationCheckTime = 0;
  double internetReCheckTime = 5;
  double dayTimeReCheckTime = 900;
  bool checkedForInternetOnStart = false;
  // Cleared by the location subsystem to ask for another distance check.
  bool checkedForDistance = false;
  bool checkedForDaylight = false;
  bool checkedForLocation = false;

  // One tick of the watchdog.
  void CheckStatus();

 protected:
  void Start() override;

 private:
  void RunInternetCheck();
  void CheckLocationAccess();

  Engine::ScheduleHandle tick_;
  bool daylightPending_ = false;
};

}  // namespace Mirvel::General
