// ScavengerHuntGameController: runs one scavenger hunt in an AR scene. It
// gathers the ScavengerHuntSpawnPoints under the current scene root (halving
// a large set at random), counts normal and special finds, runs the timer
// (counting up, or down from `countdown`), points the HUD's pulse at the
// nearest piece, warns beyond `areaDistanceWarning`, gives hints after idle
// time, and at the end shows the vista object, guides the visitor to it and
// opens the result page.
//
// At most one controller per world runs: the first one enabled; further ones
// stay inert until it is disabled. Following the edit toolbar it stops in
// edit mode and starts 1 s after it; without a toolbar only StartGame starts
// a game. All times come from the world clock; a start ends the routines of
// an earlier game, so one set runs at a time.
// Owner: its node in a content template. Thread rules: main thread only.
#pragma once

#include <string>
#include <vector>

#include "content/InteractivePrefab.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Scheduler.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class CloneMap;
class Node;
}  // namespace Mirvel::Engine

namespace Mirvel::Content {

class ContentNotificationTrigger;
class ScavengerHuntProgressbar;
class ScavengerHuntSpawnPoint;

class ScavengerHuntGameController : public Engine::Component, public IInteractivePrefab {
 public:
  static constexpr double kEditExitDelaySeconds = 1.0;
  static constexpr float kNearbySearchMetres = 20.0f;
  static constexpr double kNearbySearchSeconds = 2.0;
  static constexpr float kHintNearMetres = 2.0f;
  static constexpr double kVisualGuideSeconds = 4.4;
  static constexpr float kGuideTriggerDistance = 0.75f;

  ScavengerHuntGameController() = default;
  ScavengerHuntGameController(const ScavengerHuntGameController& other);

  // ---- settings ----
  Engine::WeakPtr<Engine::Node> editModeRepresentationObject;
  float delayGameStart = 0.0f;
  float maxVistaReplaceDistance = 10.0f;
  int numberAtRandomizeSpawns = 8;
  float helpCountdownInSecounds = 30.0f;
  float areaDistanceWarning = 15.0f;
  std::string areaWarningMessageTerm;
  Engine::WeakPtr<Engine::Node> visualGuideObject;
  bool openWebsiteAfterFinishCollecting = true;
  Engine::WeakPtr<ContentNotificationTrigger> footprintHintNotification;
  Engine::WeakPtr<ContentNotificationTrigger> directionHintNotification;
  Engine::WeakPtr<Engine::Node> forceTargetNearbyObject;
  bool useCountdownTimer = false;
  float countdown = 60.0f;
  float eventBeforeCountdownEnded = 10.0f;
  bool stopTimerAfterCountdown = false;
  bool showWinWebsite = true;
  bool enablePuzzleIconHelper = true;
  bool enableVignetteHelper = true;
  bool guideUserToTarget = true;
  bool showTutorial = true;

  ContentProgressEvent onGameStart;
  ContentProgressEvent onSpawnpointsFound;
  ContentProgressEvent onSpecialPuzzleFound;
  ContentProgressEvent onPuzzleStateChanged;
  ContentProgressEvent onCountdownBeforeEnded;
  ContentProgressEvent onCountdownTimerEnds;
  ContentProgressEvent onGameEnd;

  void StartGame();
  void ResetGame(bool restart);
  void StopGame();
  void ResetTimer();
  void OnSpawnPointPlaced(bool isSpecialObject);
  void OnPuzzleCollected(bool isSpecialObject);
  void ShowCongratulationWebsite();
  void DisablePuzzleDetection() { detecting_ = false; }
  void DisablePuzzleSpawns();
  // The nearest listening piece strictly closer to the AR camera than `distance`.
  Engine::Node* GetNearbyPuzzle(float distance) const;
  void PreparePrefab() override {}

  // The running controller of the world, if any.
  static ScavengerHuntGameController* ActiveInstance(Engine::World& world);

  // ---- state ----
  bool IsGameRunning() const { return running_; }
  bool IsDetecting() const { return detecting_; }
  bool IsInEditMode() const { return inEditMode_; }
  int NormalInPlay() const { return normalInPlay_; }
  int NormalFound() const { return normalFound_; }
  int SpecialInPlay() const { return specialInPlay_; }
  int SpecialFound() const { return specialFound_; }
  // Seconds shown: elapsed, or left of the countdown.
  float CurrentTime() const { return currentTime_; }
  // Seconds played from the start to the last normal find; -1 until then.
  float TotalDuration() const { return totalDuration_; }
  float SecondsPlayed() const;
  Engine::Node* VistaObject() const { return vista_.Get(); }
  Engine::Node* NearestPiece() const { return nearest_.Get(); }
  const std::vector<Engine::WeakPtr<ScavengerHuntSpawnPoint>>& SpawnPoints() const { return spawnPoints_; }
  // Routines of games running now (one set for a game).
  int RunningRoutineCount() const;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnCloned(const Engine::CloneMap& map) override;

 private:
  void EnterEditMode();
  void LeaveEditMode();
  void ChooseVistaObject();
  void GatherSpawnPoints(bool allowRandomize, bool disableAll);
  void SetAllSpawnPointsActive(bool active);
  void AbortRoutines();
  void ShowVisualGuide();
  void ToggleBackToMap(bool show);
  ScavengerHuntProgressbar* Hud() const;
  Engine::Routine TimerRoutine();
  Engine::Routine NearbyRoutine();
  Engine::Routine DistanceAndFacingRoutine();
  Engine::Routine HelpRoutine();

  std::vector<Engine::WeakPtr<ScavengerHuntSpawnPoint>> spawnPoints_;
  int normalInPlay_ = 0, normalFound_ = 0, specialInPlay_ = 0, specialFound_ = 0;
  double playStart_ = 0;
  float currentTime_ = 0;
  float totalDuration_ = -1;
  float lastFind_ = 0;
  bool randomized_ = false;
  bool running_ = false;
  bool detecting_ = false;
  bool visualGuideShown_ = false;
  bool areaWarningShown_ = false;
  bool inEditMode_ = false;
  bool countdownEndArmed_ = false;
  bool countdownBeforeArmed_ = false;
  float rememberedDelay_ = -1;
  Engine::WeakPtr<Engine::Node> vista_;
  Engine::WeakPtr<Engine::Node> nearest_;
  std::string areaWarningToastId_;
  Engine::ScheduleHandle delayedStart_;
  Engine::ScheduleHandle editExit_;
  Engine::ScheduleHandle guideHide_;
  Engine::ScheduleHandle routines_[4];
  Engine::EventToken toolbarToken_;
  Engine::EventToken toolbarHiddenToken_;
};

}  // namespace Mirvel::Content
