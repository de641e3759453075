/*
 * Stores the app's UI and AR states, passes focus changes on as events and fills in missing
 * preferences at start.
 */
#include "frame/AppStatus.h"

#include "engine/Log.h"
#include "engine/World.h"

namespace Mirvel::General {

void AppStatus::SetArState(ARState value) {
  const ARState old = _arState;
  // Stored before the event goes out, so a listener that reads arState() already sees the new
  // value.
  _arState = value;
  if (old != value) OnARStateUpdated.Raise(old, value);
}

void AppStatus::SetAppUIState(AppUIState value) {
  const AppUIState old = _appUIState;
  _appUIState = value;
  OnAppUIStateUpdated.Raise(old, value);
}

void AppStatus::OnApplicationFocus(bool hasFocus) {
  if (hasFocus)
    onFocus.Raise();
  else
    onUnfocus.Raise();
}

void AppStatus::Start() {
  Engine::PlayerPreferences& prefs = GetWorld().Prefs();
  const std::pair<const char*, int> seeds[] = {
      {firstStartKey, 1},       {locTutorialShownKey, 0},           {camOnboardingShownKey, 0},
      {homeOnboardingShownKey, 0}, {notificationSystemPromptShown, 0}, {showStartOnboardingKey, 1},
  };
  // Only absent keys are written, so saved choices survive a restart: a stored firstStart of 0
  // stays 0.
  for (const auto& [key, value] : seeds)
    if (!prefs.HasKey(key)) prefs.SetInt(key, value);

  if (prefs.GetInt(resetTourProgressKey, 0) == 1) {
    if (ITourProgress* progress = contentManager.Get()) {
      progress->ClearStationsVisitedDictionary();
      // Reset only after the clearing, so the request is served once and the next start keeps new
      // visits.
      prefs.SetInt(resetTourProgressKey, 0);
    } else {
      // Keep the request so that it is not lost; a later start clears the list.
      Engine::Log::Warning("reset_tour_progress is set but no tour progress is connected; the visited stations "
                           "are kept until a start that has one.");
    }
  }
}

}  // namespace Mirvel::General
