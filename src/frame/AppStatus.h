// AppStatus: app-wide state that many screens react to: the UI state
// (start-up, onboarding, map, AR), the AR state, internet reachability, the
// app's focus events and a few player-preference keys. When it starts it
// seeds the preferences onboarding reads.
//
// One per world, reached as AppStatus::Instance(). State changes raise events
// with the old and the new value: the UI state on every write, the AR state
// only when it changes.
//
// Thread rules: main thread only.
#pragma once

#include "engine/Event.h"
#include "engine/WeakPtr.h"
#include "frame/ITourProgress.h"
#include "frame/Singleton.h"

namespace Mirvel::General {

class StatusChecker;

class AppStatus : public Helpers::Singleton<AppStatus> {
 public:
  enum class AppUIState : int { init = 0, onboarding = 1, map = 2, AR = 3 };
  enum class ARState : int { init = 0, calibrated = 1, directingToScene = 2, sceneVisible = 3 };

  Engine::Event<ARState, ARState> OnARStateUpdated;
  Engine::Event<AppUIState, AppUIState> OnAppUIStateUpdated;

  static constexpr const char* firstStartKey = "firstStart";
  static constexpr const char* lastCamKey = "lastCam";
  static constexpr const char* locTutorialShownKey = "locTutorialShown";
  static constexpr const char* camOnboardingShownKey = "camOnboardingShown";
  static constexpr const char* homeOnboardingShownKey = "homeOnboardingShown";
  static constexpr const char* showStartOnboardingKey = "showStartOnboarding";
  static constexpr const char* notificationSystemPromptShown = "notificationSystemPromptShown";
  static constexpr const char* paparazzoEnabledKey = "paparazzo_mode_enabled";
  static constexpr const char* resetTourProgressKey = "reset_tour_progress";
  static constexpr const char* cloudAnchorsAngleRangeKey = "cloud_anchors_angle_range";

  // Written only by the internet check.
  bool internetAvailable = false;
  Engine::Event<> onFocus;
  Engine::Event<> onUnfocus;
  // Set in the scene.
  Engine::WeakPtr<StatusChecker> statusChecker;
  // The tour progress whose visited stations "reset_tour_progress" clears; set
  // by the main scene.
  Engine::WeakPtr<ITourProgress> contentManager;

  ARState arState() const { return _arState; }
  // Raises OnARStateUpdated(old, new) only when the value changes.
  void SetArState(ARState value);
  AppUIState appUIState() const { return _appUIState; }
  // Raises OnAppUIStateUpdated(old, new) on every write, also an unchanged one.
  void SetAppUIState(AppUIState value);

  // Administrator mode is not available in this app: IsAdmin reads false and
  // writing it changes nothing, so OnAdminStateChanged is never raised.
  bool IsAdmin() const { return _isAdmin; }
  void SetIsAdmin(bool) {}
  Engine::Event<> OnAdminStateChanged;

 protected:
  void Start() override;
  void OnApplicationFocus(bool hasFocus) override;

 private:
  ARState _arState = ARState::init;
  AppUIState _appUIState = AppUIState::init;
  bool _isAdmin = false;
};

}  // namespace Mirvel::General
