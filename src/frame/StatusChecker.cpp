/*
 * Runs a chain of checks from one repeating scheduler tick, in which a step that is due ends the
 * tick and leaves the later steps to another one. Start stamps the times from the frame clock and
 * schedules CheckStatus, which measures the waits against those stamps and lets the one-time steps
 * through by their checkedFor flags. Outcomes leave as bus messages, a call to the internet
 * checker or a notification. The services are looked up at the moment of use, and a missing one is
 * passed over.
 */
#include "frame/StatusChecker.h"

#include <memory>

#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/AppStatus.h"
#include "frame/ILocationStatus.h"
#include "frame/INotificationService.h"
#include "frame/IPersonaRights.h"
#include "frame/ITermTranslator.h"
#include "frame/InternetChecker.h"
#include "frame/Logger.h"
#include "frame/MessageTypes.h"
#include "frame/Messages.h"

namespace Mirvel::General {

namespace {

// Without an active configuration the answer is the default member value of a new
// ProjectConfiguration, so that default is not written a second time here.
bool ShowNoInternetDetected() {
  const std::shared_ptr<ProjectConfiguration> settings = ActiveProjectConfiguration::Current();
  return settings ? settings->showNoInternetDetected : ProjectConfiguration{}.showNoInternetDetected;
}

bool IsGPSInitialized() {
  ILocationStatus* location = ILocationStatus::Registered();
  return location && location->IsGPSInitialized();
}

}  // namespace

// tick_ is left out as well: the clone gets its own tick from its own Start instead of sharing the
// source's handle.
StatusChecker::StatusChecker(const StatusChecker& other)
    : Component(other), internetReCheckTime(other.internetReCheckTime), dayTimeReCheckTime(other.dayTimeReCheckTime) {}

void StatusChecker::Start() {
  const double now = GetWorld().GetClock().Time();
  // Waits count from here, not from zero. With a re-check time of 5, a tick exactly 5 s later
  // still fails the strict comparison and the next one passes.
  currentTime = now;
  lastInternetCheckTime = now;
  lastDayTimeCheckTime = now;
  lastLocationCheckTime = now;
  tick_ = GetWorld().GetScheduler().Every(
      kTickIntervalSeconds, [this] { CheckStatus(); }, kTickIntervalSeconds, Anchor().Flag());
  Own(tick_);
}

void StatusChecker::CheckStatus() {
  currentTime = GetWorld().GetClock().Time();
  AppStatus* status = AppStatus::Instance();
  if (!status || status->appUIState() == AppStatus::AppUIState::onboarding) return;

  // While the setting is off the flag stays false, so switching it on later still brings this
  // check. The timed re-check below does not ask the setting.
  if (!checkedForInternetOnStart && ShowNoInternetDetected()) {
    Logger::LogToConsole("check internet on start");
    lastInternetCheckTime = currentTime;
    RunInternetCheck();
    checkedForInternetOnStart = true;
    return;
  }

  if (currentTime - lastInternetCheckTime > internetReCheckTime) {
    // Stamped when the check is requested, so the interval does not depend on how long an answer
    // takes.
    lastInternetCheckTime = currentTime;
    RunInternetCheck();
    return;
  }

  if (!checkedForDistance) {
    if (IsGPSInitialized()) {
      Own(GetWorld().GetScheduler().After(
          kDistanceCheckDelaySeconds,
          [] { MessageBus::Messages::Get<MessageBus::CheckDistanceTooFarMsg>().Send(); }, Anchor().Flag()));
      // Set when the message is scheduled, not when it is sent; otherwise the ticks during the 2 s
      // delay would schedule more of them.
      checkedForDistance = true;
    }
    return;
  }

  if (!checkedForDaylight) {
    // One delayed first check, however often the tick comes round before it runs.
    if (!daylightPending_) {
      daylightPending_ = true;
      Own(GetWorld().GetScheduler().After(
          kFirstDaylightDelaySeconds,
          [this] {
            daylightPending_ = false;
            MessageBus::Messages::Get<MessageBus::CheckDaylightMsg>().Send();
            // Until this runs, ticks end at the return below. lastDayTimeCheckTime keeps its value
            // from Start, so the first daylight re-check is timed from there.
            checkedForDaylight = true;
          },
          Anchor().Flag()));
    }
    return;
  }

  if (currentTime - lastDayTimeCheckTime > dayTimeReCheckTime) {
    Logger::LogToConsole("check daytime");
    lastDayTimeCheckTime = currentTime;
    MessageBus::Messages::Get<MessageBus::CheckDaylightMsg>().Send();
    return;
  }

  CheckLocationAccess();
}

void StatusChecker::RunInternetCheck() {
  if (InternetChecker* checker = InternetChecker::Instance()) checker->InternetCheck();
}

// Settles once permission is denied or the service runs. In any other state the flag stays false
// and the next tick that gets this far looks again.
void StatusChecker::CheckLocationAccess() {
  if (checkedForLocation) return;
  IPersonaRights* rights = IPersonaRights::Registered();
  if (!rights || !rights->CurrentPersonaHasMapRight()) return;
  if (!(currentTime - lastLocationCheckTime > kLocationCheckWaitSeconds)) return;
  ILocationStatus* location = ILocationStatus::Registered();
  if (!location) return;
  if (location->IsLocationPermissionDenied()) {
    if (INotificationService* notifications = INotificationService::Registered()) {
      NotificationRequest request;
      request.title = ITermTranslator::Translate(kNoGpsTitleTerm);
      request.message = "";
      request.backgroundColor = kNotificationBackgroundColor;
      request.icon = kNoLocationIcon;
      request.closeOnLostFocus = false;
      request.autoHide = false;
      notifications->CreateNotification(request);
    }
    checkedForLocation = true;
  } else if (location->IsLocationServiceRunning()) {
    checkedForLocation = true;
  }
}

}  // namespace Mirvel::General
