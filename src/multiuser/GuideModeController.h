// GuideModeController: turns a device into a guide's or a creator's device
// by persona (at start and on every persona change), owns the tour-started
// state with its event and the guide's start button, and offers one sender
// per guided-tour action (the Synced* operations) to the map, the panels,
// the audio row and AR calibration. It stores the guide's station in the
// player preferences and can restore a state saved less than 5 minutes ago,
// switches the AR debugging visuals, and reads two hidden corner gestures
// (five quick taps each), one of which toggles the promotion mode that hides
// the overlays for filming.
//
// Guarantees: every write of isTourStarted raises OnTourStateChanged, also
// an unchanged one; the start button's 1-s check runs only while guide mode
// is on and at most one at a time; each collaborator that is unset or gone
// gets the neutral behaviour of GuidedTourCollaborators.h.
// Owner: one component of the main scene for the run. Thread rules: main
// thread only; the check and the delayed tour start run on the world's
// scheduler and die with the component.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "ar/calibration/ARCalibrationCollaborators.h"
#include "ar/scene/GuidingLineCollaborators.h"
#include "ar/scene/SceneCollaborators.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Scheduler.h"
#include "engine/WeakPtr.h"
#include "location/PreviewPanelCollaborators.h"
#include "multiuser/GuidedTourCollaborators.h"

namespace Mirvel::Data {
class DatabaseManager;
}
namespace Mirvel::Engine {
class Canvas;
class Node;
}  // namespace Mirvel::Engine
namespace Mirvel::Location {
class ContentManager;
}

namespace Mirvel::Multiuser {

class MultipeerManager;
class TourCommandInterpreter;

class GuideModeController : public Engine::Component,
                            public ARCalibration::IARGuideTools,
                            public Location::IStationCommandChannel,
                            public ARScene::ISceneGuideSync,
                            public ARScene::IGuidingLineTour {
 public:
  // Player-preference keys; stored installations rely on these exact names.
  static constexpr const char* kCurrentStationKey = "guide_state_current_station";
  static constexpr const char* kCurrentSceneKey = "guide_state_current_scene";
  static constexpr const char* kLastSetKey = "guide_state_last_set";
  static constexpr const char* kStationStartedKey = "guide_state_station_started";
  static constexpr std::int64_t kRestoreMaxAgeMillis = 299'999;
  static constexpr double kStartButtonCheckSeconds = 1.0;
  static constexpr double kRestoredTourStartSeconds = 1.0;
  static constexpr std::int64_t kQuickTapMillis = 500;
  static constexpr float kAdminCornerPixels = 250.0f;
  static constexpr float kPromotionCornerPixels = 150.0f;

  // ---- set by the scene builder ----
  std::vector<Engine::WeakPtr<Engine::Canvas>> dontHideInPromotionMode;
  Engine::WeakPtr<IStartTourButton> startTourButton;
  Engine::WeakPtr<MultipeerManager> multipeerManager;  // none: nothing is sent
  Engine::WeakPtr<TourCommandInterpreter> interpreter;  // none: no replies
  Engine::WeakPtr<Location::ContentManager> contentManager;
  std::function<Data::DatabaseManager*()> databaseManager;
  // The content origin: the parent of every AR scene root.
  Engine::WeakPtr<Engine::Node> objectsOrigin;
  // Every overlay canvas of the loaded scenes (gone ones are pruned from it).
  std::function<std::vector<Engine::WeakPtr<Engine::Canvas>>*()> allSceneCanvases;
  Engine::WeakPtr<IGuideAR> arCalibration;
  Engine::WeakPtr<IGuideScenes> scenes;
  Engine::WeakPtr<IGuideIdleScreen> idleScreen;
  Engine::WeakPtr<IGuideLivestream> livestream;
  Engine::WeakPtr<IARDebugVisuals> debugVisuals;
  Engine::WeakPtr<IGuideModeScreen> screen;
  bool showDebugUI = false;

  // ---- state ----
  bool isGuideModeEnabled = false;
  Engine::Event<> OnTourStateChanged;
  bool hidingPlanes = false;
  bool hidingPointClouds = false;
  Engine::ScheduleHandle connectionCountLabelSetter;
  std::int32_t swTouchCounter = 0;
  std::int64_t lastSwTouchTime = 0;  // local wall clock, milliseconds
  std::int32_t seTouchCounter = 0;
  std::int64_t lastSeTouchTime = 0;

  bool isTourStarted() const { return _isTourStarted; }
  // The guiding line's view of the tour: it leads nobody before the start.
  bool IsTourStarted() const override { return _isTourStarted; }
  // Stores and raises OnTourStateChanged, on every write.
  void SetIsTourStarted(bool started);

  void EnableGuideMode(bool enable);
  void EnableCreatorMode();
  void HideDynamicButtons();

  // ---- senders (reliable; run here too unless noted) ----
  // Nothing for an empty id; stores the station and the moment.
  void SyncedSetCurrentStation(const std::string& stationId) override;
  void SyncedNextScene();
  void SyncedPrevScene();
  void SyncedPlayAndSeekAudio();
  void SyncedPauseAudio();
  void SyncedRewindAudio(float seconds);
  // Nothing on a Guest.
  void SyncedStartTour();
  // Nothing on a Guest; with guide sync and AR on the start button comes back.
  void SyncedStopStation() override;
  void SyncIsCalibrated() override;
  void SyncedHello() override;
  // Not run here; nothing with guide sync off.
  void SyncedShowIdleScreen(bool state) override;

  // ---- AR debugging visuals (nothing while AR is off) ----
  void ShowPlanes(bool show) override;
  void HidePointClouds();
  void ShowPointClouds();
  void ShowCoordinateSystemArrows(bool show);

  void OnCalibrationSucceeded() override;
  // Screen pixels, origin at the bottom left.
  void OnFingerDown(glm::vec2 screenPosition);
  void TogglePromotionMode();
  // Restores a state saved less than 5 minutes ago and sends it to the group.
  void RestoreSavedGuideState();

  // ---- for other subsystems ----
  int ConnectedPeerCount() const override;
  bool IsLivestreamModeEnabled() const override;
  void HideStartTourButton() override { HideDynamicButtons(); }
  // No object manipulation exists yet.
  void CloseObjectManipulation() override {}
  float DefaultSyncDelay() const override;
  void SendShowFullScreenMedia(const std::string& mediaPath, float delaySeconds) override;
  void AskForGuideMediaState() override;

 protected:
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  void ApplyPersonaModes();
  void CheckStartButton();
  void SyncedChangeScene(bool next);
  void OnARChanged(bool on);
  void OnAdminStateChanged();
  void OnSecondCalibrationSuccess();
  bool CountQuickTap(std::int32_t& counter, std::int64_t& lastTime, std::int64_t now);
  void ShowStartButton();
  bool IsAREnabled() const;
  bool IsSyncOn() const;
  std::int64_t NowUnixMillis() const;

  bool _isTourStarted = false;
  Engine::EventToken fingerToken_;
  Engine::EventToken adminToken_;
};

}  // namespace Mirvel::Multiuser
