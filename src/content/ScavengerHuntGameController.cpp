#include "content/ScavengerHuntGameController.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "ar/calibration/ARCalibrationManager.h"
#include "ar/scene/ARSceneManager.h"
#include "ar/scene/DirectionIndicator.h"
#include "content/ContentNotificationTrigger.h"
#include "content/ScavengerHuntProgressbar.h"
#include "content/ScavengerHuntSpawnPoint.h"
#include "engine/CloneMap.h"
#include "engine/Node.h"
#include "engine/SpriteRenderer.h"
#include "engine/World.h"
#include "frame/IToastService.h"
#include "frame/Logger.h"
#include "frame/WeakRegistration.h"
#include "location/LocationCollaborators.h"
#include "platform/ar/ARPlane.h"
#include "ui/PoiSelectorComponent.h"

namespace Mirvel::Content {

namespace {

void LogLogic(const std::string& line) { General::Logger::LogToUI(General::Logger::LogType::Logic, line); }

std::shared_ptr<Engine::Texture2D> SpriteTextureBelow(Engine::Node& node) {
  auto* renderer = node.GetComponentInChildren<Engine::SpriteRenderer>(true);
  if (!renderer) return nullptr;
  std::shared_ptr<Engine::Sprite> sprite = renderer->GetSprite();
  return sprite ? sprite->Texture() : nullptr;
}

std::mt19937& Random() {
  static thread_local std::mt19937 random{std::random_device{}()};
  return random;
}

}  // namespace

ScavengerHuntGameController::ScavengerHuntGameController(const ScavengerHuntGameController& other)
    : Engine::Component(other),
      editModeRepresentationObject(other.editModeRepresentationObject),
      delayGameStart(other.delayGameStart),
      maxVistaReplaceDistance(other.maxVistaReplaceDistance),
      numberAtRandomizeSpawns(other.numberAtRandomizeSpawns),
      helpCountdownInSecounds(other.helpCountdownInSecounds),
      areaDistanceWarning(other.areaDistanceWarning),
      areaWarningMessageTerm(other.areaWarningMessageTerm),
      visualGuideObject(other.visualGuideObject),
      openWebsiteAfterFinishCollecting(other.openWebsiteAfterFinishCollecting),
      footprintHintNotification(other.footprintHintNotification),
      directionHintNotification(other.directionHintNotification),
      forceTargetNearbyObject(other.forceTargetNearbyObject),
      useCountdownTimer(other.useCountdownTimer),
      countdown(other.countdown),
      eventBeforeCountdownEnded(other.eventBeforeCountdownEnded),
      stopTimerAfterCountdown(other.stopTimerAfterCountdown),
      showWinWebsite(other.showWinWebsite),
      enablePuzzleIconHelper(other.enablePuzzleIconHelper),
      enableVignetteHelper(other.enableVignetteHelper),
      guideUserToTarget(other.guideUserToTarget),
      showTutorial(other.showTutorial) {}

void ScavengerHuntGameController::OnCloned(const Engine::CloneMap& map) {
  editModeRepresentationObject = map.Map(editModeRepresentationObject);
  visualGuideObject = map.Map(visualGuideObject);
  footprintHintNotification = map.Map(footprintHintNotification);
  directionHintNotification = map.Map(directionHintNotification);
  forceTargetNearbyObject = map.Map(forceTargetNearbyObject);
}

ScavengerHuntGameController* ScavengerHuntGameController::ActiveInstance(Engine::World& world) {
  return General::internal::RegisteredWeak<ScavengerHuntGameController>(world);
}

ScavengerHuntProgressbar* ScavengerHuntGameController::Hud() const {
  return ScavengerHuntProgressbar::Registered(GetWorld());
}

float ScavengerHuntGameController::SecondsPlayed() const {
  return static_cast<float>(GetWorld().GetClock().Time() - playStart_);
}

int ScavengerHuntGameController::RunningRoutineCount() const {
  int count = 0;
  for (const Engine::ScheduleHandle& h : routines_) count += GetWorld().GetScheduler().IsActive(h) ? 1 : 0;
  return count;
}

void ScavengerHuntGameController::ToggleBackToMap(bool show) {
  if (auto* selector = General::internal::RegisteredWeak<UI::PoiSelectorComponent>(GetWorld()))
    selector->ToggleBackToMapButton(show);
}

// ---- enabling ----

void ScavengerHuntGameController::OnEnable() {
  ScavengerHuntGameController* active = ActiveInstance(GetWorld());
  if (active && active != this) return;
  General::internal::RegisterWeak(GetWorld(), Weak<ScavengerHuntGameController>());
  if (Engine::Event<>* shown = Kit::EditToolbarShown()) {
    if (Kit::IsEditMode()) {
      EnterEditMode();
    } else {
      if (Engine::Node* marker = editModeRepresentationObject.Get()) marker->SetActive(false);
      auto self = Weak<ScavengerHuntGameController>();
      editExit_ = GetWorld().GetScheduler().After(kEditExitDelaySeconds, [self] {
        if (ScavengerHuntGameController* me = self.Get()) me->LeaveEditMode();
      }, Anchor().Flag());
    }
    toolbarToken_ = shown->Subscribe([self = Weak<ScavengerHuntGameController>()] {
      if (ScavengerHuntGameController* me = self.Get()) me->EnterEditMode();
    });
    if (Engine::Event<>* hidden = Kit::EditToolbarHidden())
      toolbarHiddenToken_ = hidden->Subscribe([self = Weak<ScavengerHuntGameController>()] {
        ScavengerHuntGameController* me = self.Get();
        if (me && me->inEditMode_) me->LeaveEditMode();
      });
  }
  ARScene::DirectionIndicator::HideDirectionIndicator(GetWorld());
  ToggleBackToMap(false);
}

void ScavengerHuntGameController::OnDisable() {
  toolbarToken_.Remove();
  toolbarHiddenToken_.Remove();
  // An inert controller leaves the running hunt's pieces and HUD alone.
  if (ActiveInstance(GetWorld()) != this) return;
  StopGame();
  lastFind_ = 0;
  currentTime_ = 0;
  totalDuration_ = -1;
  GetWorld().GetScheduler().Abort(editExit_);
  General::internal::RegisterWeak(GetWorld(), Engine::WeakPtr<ScavengerHuntGameController>());
  ResetGame(false);
  ToggleBackToMap(true);
}

void ScavengerHuntGameController::EnterEditMode() {
  inEditMode_ = true;
  if (Engine::Node* marker = editModeRepresentationObject.Get()) marker->SetActive(true);
  if (Engine::Node* vista = vista_.Get()) vista->SetActive(true);
  vista_ = {};
  ResetGame(false);
}

void ScavengerHuntGameController::LeaveEditMode() {
  inEditMode_ = false;
  editExit_ = {};
  if (Engine::Node* marker = editModeRepresentationObject.Get()) marker->SetActive(false);
  if (!vista_) ChooseVistaObject();
  if (Engine::Node* vista = vista_.Get()) vista->SetActive(false);
  StartGame();
}

void ScavengerHuntGameController::ChooseVistaObject() {
  if (Engine::Node* forced = forceTargetNearbyObject.Get()) {
    vista_ = forced->Weak();
    return;
  }
  Engine::Node* root = Kit::CurrentSceneRoot();
  if (!root) return;
  Engine::Node* best = nullptr;
  float bestDistance = 0;
  const glm::vec3 here = GetNode().Position();
  for (Engine::Node* child : root->Children()) {
    if (child == &GetNode() || child->GetComponent<ScavengerHuntSpawnPoint>()) continue;
    const float d = glm::length(child->Position() - here);
    if (d > maxVistaReplaceDistance) continue;
    // The later child wins a tie.
    if (!best || d <= bestDistance) {
      best = child;
      bestDistance = d;
    }
  }
  if (best) vista_ = best->Weak();
}

// ---- the game ----

void ScavengerHuntGameController::StartGame() {
  if (delayGameStart > 0.0f) {
    SetAllSpawnPointsActive(false);
    GatherSpawnPoints(false, true);
    Engine::Scheduler& scheduler = GetWorld().GetScheduler();
    scheduler.Abort(delayedStart_);
    auto self = Weak<ScavengerHuntGameController>();
    delayedStart_ = scheduler.After(delayGameStart, [self] {
      if (ScavengerHuntGameController* me = self.Get()) me->StartGame();
    }, Anchor().Flag());
    rememberedDelay_ = delayGameStart;
    delayGameStart = -1.0f;
    return;
  }
  delayedStart_ = {};
  // Without an edit toolbar nothing leaves edit mode, where the vista is chosen.
  if (!vista_ && !Kit::EditToolbarShown()) ChooseVistaObject();
  ResetGame(true);
  ToggleBackToMap(false);
  onGameStart.Raise(0.0f);
}

void ScavengerHuntGameController::ResetTimer() {
  currentTime_ = 0;
  totalDuration_ = -1;
  playStart_ = GetWorld().GetClock().Time();
  if (ScavengerHuntProgressbar* hud = Hud()) hud->SetTimeText("00:00");
}

void ScavengerHuntGameController::SetAllSpawnPointsActive(bool active) {
  for (const auto& point : spawnPoints_)
    if (ScavengerHuntSpawnPoint* p = point.Get()) p->GetNode().SetActive(active);
}

void ScavengerHuntGameController::DisablePuzzleSpawns() { SetAllSpawnPointsActive(false); }

void ScavengerHuntGameController::AbortRoutines() {
  for (Engine::ScheduleHandle& h : routines_) StopRoutine(h);
}

void ScavengerHuntGameController::ResetGame(bool restart) {
  ResetTimer();
  if (randomized_) {
    SetAllSpawnPointsActive(true);
    randomized_ = false;
  }
  GatherSpawnPoints(restart, false);
  if (Engine::Node* vista = vista_.Get()) vista->SetActive(false);
  if (!restart) {
    StopGame();
    return;
  }
  if (ScavengerHuntProgressbar* hud = Hud()) {
    hud->ResetUI();
    hud->UpdateProgress(normalFound_, normalInPlay_, 0.0f);
    hud->ResetAndShow(showTutorial);
  }
  if (running_ || !GetNode().ActiveInHierarchy() || !IsActiveAndEnabled()) return;
  running_ = true;
  detecting_ = true;
  // One set of routines: any left from an earlier game ends here.
  AbortRoutines();
  routines_[0] = StartRoutine(TimerRoutine());
  routines_[1] = StartRoutine(NearbyRoutine());
  routines_[2] = StartRoutine(DistanceAndFacingRoutine());
  routines_[3] = StartRoutine(HelpRoutine());
}

void ScavengerHuntGameController::StopGame() {
  running_ = false;
  detecting_ = false;
  AbortRoutines();
  Engine::Scheduler& scheduler = GetWorld().GetScheduler();
  scheduler.Abort(editExit_);
  if (ScavengerHuntProgressbar* hud = Hud()) hud->ResetAndHide();
  if (rememberedDelay_ > 0.0f) {
    delayGameStart = rememberedDelay_;
    rememberedDelay_ = -1.0f;
  }
  scheduler.Abort(delayedStart_);
  if (areaWarningShown_)
    if (General::IToastService* toasts = General::IToastService::Registered()) toasts->RemoveToast(areaWarningToastId_, true);
  areaWarningShown_ = false;
}

void ScavengerHuntGameController::GatherSpawnPoints(bool allowRandomize, bool disableAll) {
  Engine::Node* root = Kit::CurrentSceneRoot();
  if (!root) return;
  spawnPoints_.clear();
  const auto found = root->GetComponentsInChildren<ScavengerHuntSpawnPoint>(true);
  for (ScavengerHuntSpawnPoint* p : found) spawnPoints_.push_back(p->Weak<ScavengerHuntSpawnPoint>());
  if (disableAll) {
    SetAllSpawnPointsActive(false);
    return;
  }
  normalInPlay_ = normalFound_ = specialInPlay_ = specialFound_ = 0;
  std::vector<ScavengerHuntSpawnPoint*> normal;
  for (const auto& weak : spawnPoints_) {
    ScavengerHuntSpawnPoint* p = weak.Get();
    if (!p) continue;
    p->GetNode().SetActive(true);
    p->ResetForNewGame();
    if (p->isSpecialObject) {
      ++specialInPlay_;
    } else {
      Engine::Node* vista = vista_.Get();
      if (vista)
        if (auto texture = SpriteTextureBelow(*vista); texture && p->GetNode().GetComponentInChildren<Engine::SpriteRenderer>(true))
          p->SetMaterialTexture(texture);
      ++normalInPlay_;
      normal.push_back(p);
    }
    p->SetScavengerHuntGameController(this);
  }
  if (allowRandomize && numberAtRandomizeSpawns >= 0 && static_cast<int>(normal.size()) >= numberAtRandomizeSpawns &&
      !normal.empty()) {
    const std::size_t k = normal.size() / 2;
    for (std::size_t i = 0; i < k; ++i) {
      std::uniform_int_distribution<std::size_t> pick(0, normal.size() - 1);
      const std::size_t at = pick(Random());
      normal[at]->GetNode().SetActive(false);
      normal.erase(normal.begin() + static_cast<std::ptrdiff_t>(at));
    }
    randomized_ = true;
    normalInPlay_ -= static_cast<int>(k);
  }
  onSpawnpointsFound.Raise(static_cast<float>(normalInPlay_));
}

void ScavengerHuntGameController::OnSpawnPointPlaced(bool isSpecialObject) {
  if (isSpecialObject) {
    ++specialInPlay_;
    onSpecialPuzzleFound.Raise(static_cast<float>(specialInPlay_));
  } else {
    ++normalInPlay_;
    onSpawnpointsFound.Raise(static_cast<float>(normalInPlay_));
  }
}

void ScavengerHuntGameController::OnPuzzleCollected(bool isSpecialObject) {
  ScavengerHuntProgressbar* hud = Hud();
  if (isSpecialObject) {
    ++specialFound_;
    if (hud) hud->UpdateSpecialItemText(specialFound_);
  } else {
    ++normalFound_;
    onPuzzleStateChanged.Raise(static_cast<float>(normalInPlay_ - normalFound_));
    if (normalFound_ == normalInPlay_)
      if (Engine::Node* vista = vista_.Get()) {
        ARScene::DirectionIndicator::ShowDirectionIndicator(GetWorld(), vista);
        vista->SetActive(true);
      }
    const float progress = normalInPlay_ > 0 ? static_cast<float>(normalFound_) / normalInPlay_ * 100.0f : 0.0f;
    if ((hud = Hud())) hud->UpdateProgress(normalFound_, normalInPlay_, progress);
    if (progress > 99.0f) {
      running_ = false;
      onGameEnd.Raise(100.0f);
      Engine::Node* vista = vista_.Get();
      if (vista && guideUserToTarget && ARScene::ARSceneManager::isInstantiated())
        if (Location::IGuidingLine* line = ARScene::ARSceneManager::Instance()->guidingLine.Get()) {
          line->SetTarget(vista->Weak(), kGuideTriggerDistance, {});
          detecting_ = false;
          totalDuration_ = SecondsPlayed();
        }
    }
    lastFind_ = SecondsPlayed();
  }
  if (normalFound_ >= normalInPlay_ && specialFound_ >= specialInPlay_) {
    detecting_ = false;
    if (showWinWebsite) {
      General::Logger::LogToConsole("Scavenger hunt congratulation message: time: " + std::to_string(currentTime_) +
                                    ", special: " + std::to_string(specialFound_));
      if (openWebsiteAfterFinishCollecting)
        if ((hud = Hud())) hud->ShowCongratulationMessage(SecondsPlayed(), specialFound_);
    }
  }
  if (Engine::Node* guide = visualGuideObject.Get()) guide->SetActive(false);
  visualGuideShown_ = false;
  LogLogic("Scavenger hunt state: Normal Placed: " + std::to_string(normalInPlay_) +
           " Normal Found: " + std::to_string(normalFound_) + " Special Placed: " + std::to_string(specialInPlay_) +
           " Special Found: " + std::to_string(specialFound_));
}

void ScavengerHuntGameController::ShowCongratulationWebsite() {
  if (showWinWebsite && !running_ && totalDuration_ > 0.0f)
    if (ScavengerHuntProgressbar* hud = Hud()) hud->ShowCongratulationMessage(totalDuration_, specialFound_);
  ToggleBackToMap(true);
}

Engine::Node* ScavengerHuntGameController::GetNearbyPuzzle(float distance) const {
  // Looked up on every call: an AR restart makes a new camera.
  Engine::Node* camera = Kit::ARCameraNode();
  if (!camera) return nullptr;
  Engine::Node* best = nullptr;
  float bestDistance = distance;
  for (const auto& weak : spawnPoints_) {
    ScavengerHuntSpawnPoint* p = weak.Get();
    if (!p || !p->IsPuzzleListening() || !p->GetNode().ActiveInHierarchy()) continue;
    const float d = glm::length(p->GetNode().Position() - camera->Position());
    if (d < bestDistance) {
      best = &p->GetNode();
      bestDistance = d;
    }
  }
  return best;
}

// ---- routines ----

Engine::Routine ScavengerHuntGameController::TimerRoutine() {
  auto self = Weak<ScavengerHuntGameController>();
  if (ScavengerHuntGameController* me = self.Get()) {
    me->playStart_ = me->GetWorld().GetClock().Time();
    me->currentTime_ = me->useCountdownTimer ? me->countdown : 0.0f;
    me->totalDuration_ = -1;
    me->lastFind_ = 0;
    me->countdownEndArmed_ = me->countdownBeforeArmed_ = true;
  }
  while (true) {
    ScavengerHuntGameController* me = self.Get();
    if (!me || !me->running_) co_return;
    // From the clock, not step by step: steps that slip never add up.
    const float played = me->SecondsPlayed();
    me->currentTime_ = me->useCountdownTimer ? me->countdown - std::floor(played + 1e-4f) : played;
    if (ScavengerHuntProgressbar* hud = me->Hud()) {
      hud->UpdateTimeText(me->currentTime_);
      if (me->useCountdownTimer) {
        if (me->countdownEndArmed_ && me->currentTime_ <= 0.0f) {
          me->countdownEndArmed_ = false;
          me->onCountdownTimerEnds.Raise(0.0f);
          if (!(me = self.Get())) co_return;
          if (me->stopTimerAfterCountdown) me->running_ = false;
          me->detecting_ = false;
          me->DisablePuzzleSpawns();
        }
        if (me->countdownBeforeArmed_ && me->currentTime_ <= me->eventBeforeCountdownEnded) {
          me->countdownBeforeArmed_ = false;
          me->onCountdownBeforeEnded.Raise(0.0f);
          if (!(me = self.Get())) co_return;
        }
      }
    }
    if (!me->running_) co_return;
    co_await Engine::Wait::Seconds(1.0);
  }
}

Engine::Routine ScavengerHuntGameController::NearbyRoutine() {
  auto self = Weak<ScavengerHuntGameController>();
  while (true) {
    ScavengerHuntGameController* me = self.Get();
    if (!me || !me->detecting_) co_return;
    Engine::Node* near = me->GetNearbyPuzzle(kNearbySearchMetres);
    me->nearest_ = near ? near->Weak() : Engine::WeakPtr<Engine::Node>();
    co_await Engine::Wait::Seconds(kNearbySearchSeconds);
  }
}

Engine::Routine ScavengerHuntGameController::DistanceAndFacingRoutine() {
  auto self = Weak<ScavengerHuntGameController>();
  while (true) {
    ScavengerHuntGameController* me = self.Get();
    if (!me || !me->detecting_) co_return;
    Engine::Node* camera = Kit::ARCameraNode();
    Engine::Node* piece = me->nearest_.Get();
    if (!camera || !piece) {
      co_await Engine::Wait::Seconds(2.0);
      continue;
    }
    const glm::vec3 toPiece = piece->Position() - camera->Position();
    const float d = glm::length(toPiece);
    const glm::vec3 dir = d < 0.00001f ? glm::vec3(0.0f) : toPiece / d;
    const float dot = glm::dot(dir, camera->Forward());
    General::IToastService* toasts = General::IToastService::Registered();
    if (d > me->areaDistanceWarning) {
      if (toasts && !me->areaWarningShown_) {
        General::ToastTermRequest request;
        request.term = me->areaWarningMessageTerm;
        me->areaWarningShown_ = true;
        toasts->ShowTerm(request, [self](const std::string& id) {
          if (ScavengerHuntGameController* m = self.Get()) m->areaWarningToastId_ = id;
        });
      }
      co_await Engine::Wait::Seconds(1.0);
      continue;
    }
    if (me->areaWarningShown_ && toasts) {
      toasts->RemoveToast(me->areaWarningToastId_, false);
      me->areaWarningShown_ = false;
    }
    if (ScavengerHuntProgressbar* hud = me->Hud())
      hud->AnimatePuzzleIcon(dot, me->enablePuzzleIconHelper, me->enableVignetteHelper);
    co_await Engine::Wait::Seconds(std::clamp(1.2f - dot, 0.3f, 2.0f) + 0.05f);
  }
}

Engine::Routine ScavengerHuntGameController::HelpRoutine() {
  auto self = Weak<ScavengerHuntGameController>();
  while (true) {
    ScavengerHuntGameController* me = self.Get();
    if (!me || !me->running_) co_return;
    // Idle time from the clock: in count-down mode the shown time runs backwards.
    const float idle = me->SecondsPlayed() - me->lastFind_;
    ContentNotificationTrigger* footprint = me->footprintHintNotification.Get();
    ContentNotificationTrigger* direction = me->directionHintNotification.Get();
    if (idle >= me->helpCountdownInSecounds) {
      me->ShowVisualGuide();
      if (footprint && direction) {
        if (me->GetNearbyPuzzle(kHintNearMetres)) co_return;
        direction->HideInfoOverlay();
        footprint->ShowInfoOverlay();
      }
    } else if (idle >= me->helpCountdownInSecounds * 0.5f && direction) {
      if (me->GetNearbyPuzzle(kHintNearMetres)) co_return;
      direction->ShowInfoOverlay();
    }
    co_await Engine::Wait::Seconds(1.0);
  }
}

void ScavengerHuntGameController::ShowVisualGuide() {
  Engine::Node* guide = visualGuideObject.Get();
  Engine::Node* piece = nearest_.Get();
  Engine::Node* camera = Kit::ARCameraNode();
  if (!guide || !piece || !camera || visualGuideShown_) return;
  float height = 0.0f;
  if (ARCalibration::ARCalibrationManager::isInstantiated())
    if (auto* calibration = ARCalibration::ARCalibrationManager::Instance())
      if (Platform::AR::ARPlane* plane = calibration->lowestGroundPlane.Get()) height = plane->Center().y + 0.05f;
  const glm::vec3 at(camera->Position().x, height, camera->Position().z);
  guide->SetPosition(at);
  const glm::vec3 look(piece->Position().x - at.x, 0.0f, piece->Position().z - at.z);
  if (glm::length(look) > 0.00001f) guide->SetRotation(glm::quatLookAt(glm::normalize(look), glm::vec3(0, 1, 0)));
  guide->SetActive(true);
  visualGuideShown_ = true;
  auto self = Weak<ScavengerHuntGameController>();
  guideHide_ = GetWorld().GetScheduler().After(kVisualGuideSeconds, [self] {
    ScavengerHuntGameController* me = self.Get();
    if (!me) return;
    if (Engine::Node* g = me->visualGuideObject.Get()) g->SetActive(false);
    me->visualGuideShown_ = false;
  }, Anchor().Flag());
}

}  // namespace Mirvel::Content
