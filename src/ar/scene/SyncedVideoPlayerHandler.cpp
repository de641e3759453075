// Synchronized play, pause and seek of one video player.

#include "ar/scene/SyncedVideoPlayerHandler.h"

#include <algorithm>
#include <utility>

#include "ar/calibration/MarkerCollaborators.h"
#include "ar/scene/ARSceneManager.h"
#include "data/Personas.h"
#include "data/SceneObjectRecord.h"
#include "data/UserManager.h"
#include "engine/VideoPlayer.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/Logger.h"
#include "frame/WeakRegistration.h"
#include "platform/localization/LocalizationManager.h"
#include "ui/IPopupWindow.h"

namespace Mirvel::ARScene {

namespace {
using Logger = General::Logger;
}  // namespace

// A null record is replaced by a fresh one, so _sceneObjectRecord is never null and later code
// reads objectID unchecked. world_ is a raw pointer the destructor still uses, so the world must
// outlive the handler; it is null only without both a player and a current world.
SyncedVideoPlayerHandler::SyncedVideoPlayerHandler(Engine::VideoPlayer* videoPlayer,
                                                   std::shared_ptr<Data::SceneObjectRecord> record)
    : world_(videoPlayer ? &videoPlayer->GetWorld() : Engine::World::Current()),
      _sceneObjectRecord(record ? std::move(record) : std::make_shared<Data::SceneObjectRecord>()) {
  if (videoPlayer) {
    _videoPlayer = videoPlayer->Weak<Engine::VideoPlayer>();
    // Weak: an owner may destroy the handler from a handler of the same raise.
    Engine::WeakPtr<SyncedVideoPlayerHandler> self = Weak();
    loopPointToken_ = videoPlayer->OnLoopPointReached.Subscribe([self] {
      if (SyncedVideoPlayerHandler* h = self.Get()) h->OnVideoPlayerLoopPointReached();
    });
  }
  if (!world_) return;
  // Listeners attach only to the channel registered at this moment, while Send and CalibratedPeers
  // look it up at each call. The channel must therefore be registered before the handler is made,
  // or its commands are not heard here.
  ISyncedVideoChannel* channel = ISyncedVideoChannel::Registered(World());
  if (!channel) return;
  auto listen = [this, channel](SyncedVideoCommandType type, void (SyncedVideoPlayerHandler::*method)(
                                                                 const SyncedVideoCommand&)) {
    Engine::WeakPtr<SyncedVideoPlayerHandler> self = Weak();
    commandTokens_.push_back(channel->AddCommandListener(type, [self, method](const SyncedVideoCommand& c) {
      if (SyncedVideoPlayerHandler* h = self.Get()) (h->*method)(c);
    }));
  };
  listen(SyncedVideoCommandType::seekVideoImmediately, &SyncedVideoPlayerHandler::OnCommandSeekVideoImmediately);
  listen(SyncedVideoCommandType::seekAndPlayVideo, &SyncedVideoPlayerHandler::OnCommandSeekAndPlayVideo);
  listen(SyncedVideoCommandType::seekAndPauseVideo, &SyncedVideoPlayerHandler::OnCommandSeekAndPauseVideo);
  listen(SyncedVideoCommandType::validateVideoState, &SyncedVideoPlayerHandler::OnCommandValidateVideoState);
}

// The anchor is invalidated first, so weak pointers to the handler already read as gone while the
// tokens and scheduled calls are taken down.
SyncedVideoPlayerHandler::~SyncedVideoPlayerHandler() {
  anchor_.Invalidate();
  for (Engine::EventToken& token : commandTokens_) token.Remove();
  loopPointToken_.Remove();
  firstFrameToken_.Remove();
  peerValidateToken_.Remove();
  if (!world_) return;
  Engine::Scheduler& scheduler = World().GetScheduler();
  scheduler.Abort(timeoutRun);
  scheduler.Abort(_syncPlayTimer);
  for (Engine::ScheduleHandle& call : calls_) scheduler.Abort(call);
}

// ---- state ----

Engine::VideoPlayer* SyncedVideoPlayerHandler::GetVideoPlayer() const { return _videoPlayer.Get(); }

bool SyncedVideoPlayerHandler::IsPlaying() const {
  Engine::VideoPlayer* player = _videoPlayer.Get();
  return player && player->IsPlaying();
}

// 0 without a world or channel. Callers test for at most 1, which covers both that case and a
// device that is alone in the tour.
int SyncedVideoPlayerHandler::CalibratedPeers() const {
  ISyncedVideoChannel* channel = world_ ? ISyncedVideoChannel::Registered(World()) : nullptr;
  return channel ? channel->GetCalibratedPeerCount() : 0;
}

// A missing persona casts to null and so counts as not being the guide.
bool SyncedVideoPlayerHandler::IsGuide() const {
  return dynamic_cast<const Data::Guide*>(Data::UserManager::CurrentPersona().get()) != nullptr;
}

bool SyncedVideoPlayerHandler::GuideSyncOn() const {
  auto settings = General::ActiveProjectConfiguration::Current();
  return settings && settings->useMultipeerGuideSync;
}

// Unix time rather than app time, because the start instant in seekAndPlayVideo is computed on one
// device and compared with this clock on another.
std::int64_t SyncedVideoPlayerHandler::UtcMillisNow() const { return World().GetClock().UnixMillisNow(); }

void SyncedVideoPlayerHandler::Report(PlayState state) { OnPlayStateChanged.Raise(state); }

// objectID goes into stringParam, which is what Accepts matches on the receiving side. fromPeer is
// left empty here.
void SyncedVideoPlayerHandler::Send(SyncedVideoCommandType type, float floatParam, std::int64_t numParam, float delay,
                                    bool dontRunOnSelf, const std::string& toPeer, bool reliably) {
  ISyncedVideoChannel* channel = ISyncedVideoChannel::Registered(World());
  if (!channel) return;
  SyncedVideoCommand param;
  param.command = type;
  param.stringParam = _sceneObjectRecord->objectID;
  param.floatParam = floatParam;
  param.numParam = numParam;
  channel->SendSyncedCommand(type, param, delay, dontRunOnSelf, toPeer, reliably);
}

// ---- play ----

void SyncedVideoPlayerHandler::Play() {
  Engine::VideoPlayer* player = _videoPlayer.Get();
  if (!player) return;
  // With no peers, a player that already plays skips this block and returns at the next check, so
  // nothing is reported twice.
  if (CalibratedPeers() <= 1 && !player->IsPlaying()) {
    player->Play();
    if (player->IsPrepared()) {
      Report(PlayState::Playing);
      return;
    }
    // Finished handles are dropped before a new one is added, so calls_ holds little more than
    // what the destructor still has to abort.
    std::erase_if(calls_, [this](Engine::ScheduleHandle h) { return !World().GetScheduler().IsActive(h); });
    calls_.push_back(World().GetScheduler().StartRoutine(ReportPlayingWhenPrepared(), anchor_.Flag()));
    return;
  }
  if (player->IsPlaying() || isValidating) return;
  Engine::WeakPtr<SyncedVideoPlayerHandler> self = Weak();
  Report(PlayState::Validating);
  // The report may have let an owner drop the player or the handler.
  if (!self) return;
  player = _videoPlayer.Get();
  if (!player) return;
  player->sendFrameReadyEvents = true;
  // Drops the subscription of an earlier Play whose first frame has not come yet, so
  // OnFirstSyncFrame runs once.
  firstFrameToken_.Remove();
  firstFrameToken_ = player->OnFrameReady.Subscribe([self](std::int64_t) {
    if (SyncedVideoPlayerHandler* h = self.Get()) h->OnFirstSyncFrame();
  });
  player->Play();
}

Engine::Routine SyncedVideoPlayerHandler::ReportPlayingWhenPrepared() {
  Engine::WeakPtr<Engine::VideoPlayer> player = _videoPlayer;
  co_await Engine::Wait::Until([player] { return !player || player->IsPrepared(); });
  Report(PlayState::Playing);
}

// Runs on the first frame of a synchronized start and unsubscribes at once, since later frames
// must not restart the validation. The pause has to come before ValidateAndPrepare: PauseSending
// does nothing while a validation runs, so in the other order the player would play on.
void SyncedVideoPlayerHandler::OnFirstSyncFrame() {
  firstFrameToken_.Remove();
  if (Engine::VideoPlayer* player = _videoPlayer.Get()) player->sendFrameReadyEvents = false;
  // Without delay: a delayed pause would land after a quickly confirmed
  // seekAndPlayVideo and cancel the start it schedules on every device.
  Engine::WeakPtr<SyncedVideoPlayerHandler> self = Weak();
  PauseSending(0.0f);
  if (!self) return;
  ValidateAndPrepare([this](Results result, std::int64_t longest) { OnStartValidated(result, longest); });
}

// Second half of a synchronized start. Success also arrives with 0 when nobody had to be asked,
// which puts the start just the fixed lead ahead.
void SyncedVideoPlayerHandler::OnStartValidated(Results result, std::int64_t longestMillis) {
  if (result == Results::Failure) {
    ++_playAttempts;
    // Failures 1 to 10 schedule another Play; the 11th falls through to the popup. The count is
    // not reset by a successful start.
    if (_playAttempts <= kMaxPlayAttempts) {
      Logger::LogToUI(Logger::LogType::Scenes, "Synced video start not confirmed, retrying: " +
                                                   _sceneObjectRecord->objectID);
      std::erase_if(calls_, [this](Engine::ScheduleHandle h) { return !World().GetScheduler().IsActive(h); });
      calls_.push_back(World().GetScheduler().After(kRetrySeconds, [this] { Play(); }, anchor_.Flag()));
      return;
    }
    ShowFailurePopup();
    Report(PlayState::Paused);
    return;
  }
  Engine::VideoPlayer* player = _videoPlayer.Get();
  const float time = player ? static_cast<float>(player->Time()) : 0.0f;
  // With a longest answer of 120 ms the common start lies 120 + 250 = 370 ms ahead. The command
  // also runs on this device, and that copy starts the local player, so it follows the same path
  // as the peers.
  Send(SyncedVideoCommandType::seekAndPlayVideo, time, UtcMillisNow() + longestMillis + kStartLeadMillis, 0.0f,
       false, "", true);
  Report(PlayState::Playing);
}

void SyncedVideoPlayerHandler::ShowFailurePopup() {
  Logger::LogToUI(Logger::LogType::Scenes, "Synced video could not be started: " + _sceneObjectRecord->objectID);
  General::IPopupWindow* popup = SyncedVideoPopup::Registered(World());
  if (!popup) return;
  const auto& terms = Platform::Localization::LocalizationManager::Of(World());
  std::vector<General::PromptButton> buttons;
  buttons.emplace_back(terms.GetTranslationOrTerm(kOkayTerm));
  popup->Show(terms.GetTranslationOrTerm(kFailedTitleTerm), terms.GetTranslationOrTerm(kFailedMessageTerm),
              std::move(buttons), General::Icon::Warning);
}

// ---- validation ----

void SyncedVideoPlayerHandler::ValidateAndPrepare(ValidateDone onComplete) {
  // A caller that comes while another validation runs gets Success at once, and the running one
  // keeps its own callback and counts.
  if (isValidating || !IsGuide() || timeoutRun.IsSet() || CalibratedPeers() <= 1) {
    if (onComplete) onComplete(Results::Success, 0);
    return;
  }
  // All state of the request is set before the send, because an answer may arrive inside it and is
  // accepted only when isValidating and requestInstant_ already fit.
  isValidating = true;
  validateDone_ = std::move(onComplete);
  _peerValidateCount = 0;
  _longestPeerValidateTime = 0;
  answeredPeers_.clear();
  peerValidateToken_.Remove();
  peerValidateToken_ = onPeerValidate.Subscribe([this](std::int64_t t) { OnPeerValidate(t); });
  requestInstant_ = UtcMillisNow();
  // The instant doubles as the request's identity, echoed by each answer. The command is not run
  // on this device, so it never confirms to itself.
  Send(SyncedVideoCommandType::validateVideoState, 0.0f, requestInstant_, 0.0f, true, "", true);
  // An answer may have completed the validation inside the send.
  if (!isValidating) return;
  // Started only while answers are still awaited. A timer left behind by a finished validation
  // would later report a failure and make further starts skip the question.
  timeoutRun = World().GetScheduler().After(kValidationTimeoutSeconds, [this] { OnValidationTimeout(); },
                                            anchor_.Flag());
}

// With three calibrated devices two answers are expected: after 80 ms and 140 ms the validation
// succeeds with 140. The expected number is read anew at each answer, so peers joining or leaving
// meanwhile change it; it is never below 1.
void SyncedVideoPlayerHandler::OnPeerValidate(std::int64_t timeSinceRequest) {
  ++_peerValidateCount;
  // Every answer counts towards the longest, not only the last one.
  _longestPeerValidateTime = std::max(_longestPeerValidateTime, timeSinceRequest);
  // The calibrated count includes this device, which does not answer itself.
  const int expected = std::max(1, CalibratedPeers() - 1);
  if (_peerValidateCount < expected) return;
  World().GetScheduler().Abort(timeoutRun);
  FinishValidation(Results::Success, _longestPeerValidateTime);
}

void SyncedVideoPlayerHandler::OnValidationTimeout() {
  // The handle stays: the retry, and every later start of this handler,
  // starts without asking again. A peer that could not confirm now (a guest
  // still walking to the scene, or one without this clip) would fail every
  // retry too, and the video would never play.
  FinishValidation(Results::Failure, 0);
}

// Common end of both outcomes. The state is cleared and the callback moved out before it is
// called, so the callback may pause, seek or begin another validation without meeting leftovers of
// this one.
void SyncedVideoPlayerHandler::FinishValidation(Results result, std::int64_t longestMillis) {
  isValidating = false;
  _peerValidateCount = 0;
  answeredPeers_.clear();
  peerValidateToken_.Remove();
  ValidateDone done = std::move(validateDone_);
  // A moved-from std::function has an unspecified value, so it is emptied explicitly.
  validateDone_ = {};
  if (done) done(result, longestMillis);
}

// ---- pause and seek ----

void SyncedVideoPlayerHandler::Pause() { PauseSending(kPauseCommandDelaySeconds); }

// Only a guide with peers tells the others; any other device pauses just its own player. The frame
// is read after the pause, so the command names the frame on which the player stopped.
void SyncedVideoPlayerHandler::PauseSending(float commandDelay) {
  Engine::VideoPlayer* player = _videoPlayer.Get();
  if (isValidating || !player) return;
  if (!player->IsPlaying()) return;
  player->Pause();
  if (CalibratedPeers() > 1 && IsGuide())
    Send(SyncedVideoCommandType::seekAndPauseVideo, 0.0f, player->Frame(), commandDelay, false, "", true);
  Report(PlayState::Paused);
}

void SyncedVideoPlayerHandler::Seek(float time, std::function<void()> onSeekComplete) {
  Engine::VideoPlayer* player = _videoPlayer.Get();
  if (!player) return;
  if (isValidating && GuideSyncOn()) return;
  const bool wasPlaying = player->IsPlaying();
  // Without peers the seek leaves a prepared player's play state alone.
  if (CalibratedPeers() <= 1) {
    if (player->IsPrepared()) {
      player->SetTime(time);
      if (onSeekComplete) onSeekComplete();
    } else {
      PrepareAndSetTime(time, wasPlaying, std::move(onSeekComplete));
    }
    return;
  }
  if (IsGuide()) {
    // Nothing is set on the player here: the command also runs on this device and moves it through
    // OnCommandSeekVideoImmediately. Unlike the handler's other commands it is not sent reliably.
    Send(SyncedVideoCommandType::seekVideoImmediately, time, 0, 0.0f, false, "", false);
    return;
  }
  if (!player->IsPrepared() || !player->CanSetTime()) {
    PrepareAndSetTime(time, wasPlaying, std::move(onSeekComplete));
    return;
  }
  player->SetTime(time);
  if (wasPlaying) player->Pause();
  if (onSeekComplete) onSeekComplete();
}

void SyncedVideoPlayerHandler::PrepareAndSetTime(float time, bool wasPlaying, std::function<void()> onSeekComplete) {
  std::erase_if(calls_, [this](Engine::ScheduleHandle h) { return !World().GetScheduler().IsActive(h); });
  calls_.push_back(World().GetScheduler().StartRoutine(
      PrepareAndSetTimeRoutine(time, wasPlaying, std::move(onSeekComplete)), anchor_.Flag()));
}

// Starts the player as the means of getting it ready, waits until it can take a time, then pauses
// it again if it was not playing before. The player is fetched anew after the wait, as it may be
// gone by then; in that case onSeekComplete is not called.
Engine::Routine SyncedVideoPlayerHandler::PrepareAndSetTimeRoutine(float time, bool wasPlaying,
                                                                  std::function<void()> onSeekComplete) {
  Engine::WeakPtr<Engine::VideoPlayer> weak = _videoPlayer;
  if (Engine::VideoPlayer* player = weak.Get()) player->Play();
  co_await Engine::Wait::Until([weak] { return !weak || weak->IsPrepared() || weak->CanSetTime(); });
  Engine::VideoPlayer* player = weak.Get();
  if (!player) co_return;
  player->SetTime(time);
  if (!wasPlaying) player->Pause();
  if (onSeekComplete) onSeekComplete();
}

// ---- commands ----

bool SyncedVideoPlayerHandler::Accepts(const SyncedVideoCommand& command) const {
  // An empty ID matches nothing, so records without one cannot drive each other's videos.
  if (command.stringParam.empty() || command.stringParam != _sceneObjectRecord->objectID) return false;
  // This device's own command follows its own play, pause or seek: the
  // player is shown wherever it is (a station's intro video plays before
  // any scene is shown or calibrated, a guide may seek while the scene is
  // hidden).
  if (command.fromPeer.empty()) return true;
  // From here on the command came from another device. A missing scene manager or calibration
  // state counts as a refusal.
  if (!ARSceneManager::isInstantiated()) return false;
  ARSceneManager* scenes = ARSceneManager::Instance();
  if (!scenes || !scenes->isCurrentSceneVisible) return false;
  const ARCalibration::IMarkerCalibrationState* calibration = ARCalibration::IMarkerCalibrationState::Registered();
  return calibration && calibration->IsCalibrated();
}

void SyncedVideoPlayerHandler::OnCommandSeekVideoImmediately(const SyncedVideoCommand& command) {
  if (!Accepts(command)) return;
  // A start still pending from seekAndPlayVideo would otherwise set the player going after this
  // seek.
  World().GetScheduler().Abort(_syncPlayTimer);
  Engine::VideoPlayer* player = _videoPlayer.Get();
  if (!player) return;
  if (player->IsPrepared() && player->CanSetTime()) {
    player->SetTime(command.floatParam);
    if (player->IsPlaying()) player->Pause();
    return;
  }
  if (isValidating && GuideSyncOn()) return;
  // No callback is passed, as no local caller waits for a heard seek.
  PrepareAndSetTime(command.floatParam, player->IsPlaying(), {});
}

// numParam is the start instant in Unix milliseconds, floatParam the position in the video. If the
// instant is 320 ms ahead, the player is moved now and starts in 0.32 s.
void SyncedVideoPlayerHandler::OnCommandSeekAndPlayVideo(const SyncedVideoCommand& command) {
  if (!Accepts(command)) return;
  Engine::Scheduler& scheduler = World().GetScheduler();
  scheduler.Abort(_syncPlayTimer);
  Engine::VideoPlayer* player = _videoPlayer.Get();
  if (!player) return;
  player->SetTime(command.floatParam);
  const std::int64_t waitMillis = command.numParam - UtcMillisNow();
  // The command came at or after its instant: play at once, from the given position and without
  // skipping the time lost.
  if (waitMillis <= 0) {
    player->Play();
    return;
  }
  Engine::WeakPtr<Engine::VideoPlayer> weak = _videoPlayer;
  // Unscaled, because the instant is wall clock time and a changed app time scale would shift the
  // start. The handle is kept so that a later seek, pause or start can cancel it.
  _syncPlayTimer = scheduler.After(
      static_cast<double>(waitMillis) / 1000.0,
      [weak] {
        if (Engine::VideoPlayer* p = weak.Get()) p->Play();
      },
      anchor_.Flag(), Engine::TimeMode::Unscaled);
}

// numParam is a frame number here, not an instant. The pending start is aborted first, or it would
// undo the pause.
void SyncedVideoPlayerHandler::OnCommandSeekAndPauseVideo(const SyncedVideoCommand& command) {
  if (!Accepts(command)) return;
  World().GetScheduler().Abort(_syncPlayTimer);
  Engine::VideoPlayer* player = _videoPlayer.Get();
  if (!player) return;
  player->SetFrame(command.numParam);
  player->Pause();
}

void SyncedVideoPlayerHandler::OnCommandValidateVideoState(const SyncedVideoCommand& command) {
  // Answers skip Accepts, so the asker counts them even while its own scene is hidden.
  if (command.floatParam == kValidateAnswerMarker) {
    // An answer to our request: only the running request's, once per peer.
    if (!isValidating || command.stringParam != _sceneObjectRecord->objectID) return;
    // A late answer to an earlier request echoes another instant and is ignored.
    if (command.numParam != requestInstant_) return;
    if (!answeredPeers_.insert(command.fromPeer).second) return;
    // Both instants come from this device's clock, so the result is the full round trip and needs
    // no agreement with the peer's clock: asked at 1000, answered at 1140 gives 140. A clock set
    // back meanwhile gives 0 instead of a negative time.
    onPeerValidate.Raise(std::max<std::int64_t>(0, UtcMillisNow() - requestInstant_));
    return;
  }
  // A request: confirm that this device shows the video and get it ready.
  if (!Accepts(command)) return;
  // Without a player no answer goes out, and the asker learns of it only through its time-out.
  Engine::VideoPlayer* player = _videoPlayer.Get();
  if (!player) return;
  // The answer follows directly, so it confirms that preparing was requested, not that it has
  // finished.
  player->Prepare();
  Send(SyncedVideoCommandType::validateVideoState, kValidateAnswerMarker, command.numParam, 0.0f, true,
       command.fromPeer, true);
}

// A looping player passes this point on each round and goes on. Otherwise Stopped is reported
// before the player is stopped, and both handler and player are looked up again, since a listener
// may have destroyed either.
void SyncedVideoPlayerHandler::OnVideoPlayerLoopPointReached() {
  Engine::VideoPlayer* player = _videoPlayer.Get();
  if (!player || player->isLooping) return;
  Engine::WeakPtr<SyncedVideoPlayerHandler> self = Weak();
  Report(PlayState::Stopped);
  if (!self) return;
  if (Engine::VideoPlayer* p = _videoPlayer.Get()) p->Stop();
}

// ---- registrations ----

void ISyncedVideoChannel::Register(Engine::World& world, Engine::WeakPtr<ISyncedVideoChannel> channel) {
  General::internal::RegisterWeak(world, std::move(channel));
}
ISyncedVideoChannel* ISyncedVideoChannel::Registered(Engine::World& world) {
  return General::internal::RegisteredWeak<ISyncedVideoChannel>(world);
}
void SyncedVideoPopup::Register(Engine::World& world, Engine::WeakPtr<General::IPopupWindow> popup) {
  General::internal::RegisterWeak(world, std::move(popup));
}
// The lookup goes by the interface type and the world, so this is the world's one IPopupWindow
// entry in this registry, not one kept for videos alone.
General::IPopupWindow* SyncedVideoPopup::Registered(Engine::World& world) {
  return General::internal::RegisteredWeak<General::IPopupWindow>(world);
}

}  // namespace Mirvel::ARScene
