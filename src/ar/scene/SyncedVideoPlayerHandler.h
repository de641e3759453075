// SyncedVideoPlayerHandler: the one way scene videos, the fullscreen viewer
// and language-dependent content play, pause and seek a video player. With
// at most one calibrated peer (this device counts as one) it acts locally.
// With more it keeps the devices of a guided tour in step through the
// guided-tour channel (SyncedVideoCollaborators.h), naming the video by the
// record's objectID: a guide's seek becomes seekVideoImmediately, a guide's
// pause seekAndPauseVideo with the frame (0.6 s ahead), and a play a
// synchronized start (first frame, pause, told to the peers at once, the
// guide asks them to confirm and waits up to 2 s, then seekAndPlayVideo with
// a common start instant 250 ms plus the longest answer ahead).
//
// Confirmations: a device that hears validateVideoState for its video
// answers the asking peer with the same command, floatParam 1 and the
// request's instant echoed in numParam. The asker counts one answer per peer
// for the running request; it completes once every other calibrated device
// answered. A start that is not confirmed within 2 s is retried 0.5 s later,
// and after that time-out every start of the handler goes ahead without
// asking (a peer that cannot confirm now would fail each retry too). The
// popup for the 11th failed start stays as a last resort.
//
// Heard commands act only for this video, on a device that shows the
// current scene and is calibrated; this device's own commands (an empty
// sender) act always, so its own play, pause and seek reach its player.
//
// Example: the video object makes one handler per loaded video, binds its
// play button to Play / Pause and switches its icon on OnPlayStateChanged.
//
// Owner: the component that made it (shared_ptr); others keep Weak(). The
// player is held weakly: without one every operation does nothing. Its
// command listeners live from construction to destruction.
// Thread rules: main thread only; the start of a received seekAndPlayVideo
// runs on the wall clock (unscaled time), every other wait on app time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ar/scene/AbstractSceneObjectBehaviour.h"
#include "ar/scene/PlayState.h"
#include "ar/scene/SyncedVideoCollaborators.h"
#include "engine/Event.h"
#include "engine/Routine.h"
#include "engine/Scheduler.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Data {
class SceneObjectRecord;
}
namespace Mirvel::Engine {
class VideoPlayer;
class World;
}  // namespace Mirvel::Engine

namespace Mirvel::ARScene {

class SyncedVideoPlayerHandler {
 public:
  using Results = AbstractSceneObjectBehaviour::Results;
  // The validation's outcome and its longest answer time in milliseconds.
  using ValidateDone = std::function<void(Results result, std::int64_t longestMillis)>;

  static constexpr double kValidationTimeoutSeconds = 2.0;
  static constexpr double kRetrySeconds = 0.5;
  static constexpr int kMaxPlayAttempts = 10;
  static constexpr std::int64_t kStartLeadMillis = 250;
  static constexpr float kPauseCommandDelaySeconds = 0.6f;
  static constexpr float kValidateAnswerMarker = kValidateVideoAnswerMarker;
  static constexpr const char* kFailedTitleTerm = "Popup.Error.FailedToPlayVideo.Title";
  static constexpr const char* kFailedMessageTerm = "Popup.Error.FailedToPlayVideo.Message";
  static constexpr const char* kOkayTerm = "Button.Okay";

  // Registers the listeners of seekVideoImmediately, seekAndPlayVideo,
  // seekAndPauseVideo and validateVideoState and of the player's loop point.
  SyncedVideoPlayerHandler(Engine::VideoPlayer* videoPlayer, std::shared_ptr<Data::SceneObjectRecord> record);
  ~SyncedVideoPlayerHandler();
  SyncedVideoPlayerHandler(const SyncedVideoPlayerHandler&) = delete;
  SyncedVideoPlayerHandler& operator=(const SyncedVideoPlayerHandler&) = delete;

  // Locally: plays, and reports Playing once the player is prepared. With
  // peers: reports Validating and starts the synchronized start; nothing
  // while the player plays or a validation runs.
  void Play();
  // Reports Paused when it paused a playing player; nothing while a
  // validation runs or when the player does not play.
  void Pause();
  // onSeekComplete runs once the player shows `time`; never when a guide
  // with peers sends the seek (its own player follows the command).
  void Seek(float time, std::function<void()> onSeekComplete = {});
  bool IsPlaying() const;
  const std::shared_ptr<Data::SceneObjectRecord>& GetObjectRecord() const { return _sceneObjectRecord; }
  // None once the player is gone.
  Engine::VideoPlayer* GetVideoPlayer() const;
  bool IsValidating() const { return isValidating; }
  // Failed synchronized starts over the handler's life.
  int PlayAttempts() const { return _playAttempts; }

  // Raised with each new state; handlers may call back into the handler.
  Engine::Event<PlayState> OnPlayStateChanged;

  // Success with 0 at once unless this guide has peers to ask, no
  // validation runs and none has timed out before; else asks them and
  // reports once, on the last answer (Success, longest answer) or after 2 s
  // (Failure, 0).
  void ValidateAndPrepare(ValidateDone onComplete);

  Engine::WeakPtr<SyncedVideoPlayerHandler> Weak() { return {this, anchor_.Flag()}; }

 private:
  Engine::World& World() const { return *world_; }
  int CalibratedPeers() const;
  bool IsGuide() const;
  bool GuideSyncOn() const;
  std::int64_t UtcMillisNow() const;
  void Report(PlayState state);
  void Send(SyncedVideoCommandType type, float floatParam, std::int64_t numParam, float delay, bool dontRunOnSelf,
            const std::string& toPeer, bool reliably);

  void PauseSending(float commandDelay);
  void OnFirstSyncFrame();
  void OnStartValidated(Results result, std::int64_t longestMillis);
  void OnPeerValidate(std::int64_t timeSinceRequest);
  void OnValidationTimeout();
  void FinishValidation(Results result, std::int64_t longestMillis);
  void ShowFailurePopup();

  void PrepareAndSetTime(float time, bool wasPlaying, std::function<void()> onSeekComplete);
  Engine::Routine PrepareAndSetTimeRoutine(float time, bool wasPlaying, std::function<void()> onSeekComplete);
  Engine::Routine ReportPlayingWhenPrepared();

  // The checks every heard command passes: this video, the current scene
  // shown, the device calibrated.
  bool Accepts(const SyncedVideoCommand& command) const;
  void OnCommandSeekVideoImmediately(const SyncedVideoCommand& command);
  void OnCommandSeekAndPlayVideo(const SyncedVideoCommand& command);
  void OnCommandSeekAndPauseVideo(const SyncedVideoCommand& command);
  void OnCommandValidateVideoState(const SyncedVideoCommand& command);
  void OnVideoPlayerLoopPointReached();

  Engine::WeakAnchor anchor_;
  Engine::World* world_;
  Engine::WeakPtr<Engine::VideoPlayer> _videoPlayer;
  std::shared_ptr<Data::SceneObjectRecord> _sceneObjectRecord;
  int _playAttempts = 0;
  Engine::Event<std::int64_t> onPeerValidate;
  int _peerValidateCount = 0;
  std::int64_t _longestPeerValidateTime = 0;
  bool isValidating = false;
  Engine::ScheduleHandle timeoutRun;
  Engine::ScheduleHandle _syncPlayTimer;

  std::int64_t requestInstant_ = 0;
  std::set<std::string> answeredPeers_;
  ValidateDone validateDone_;
  Engine::EventToken peerValidateToken_;
  Engine::EventToken firstFrameToken_;
  Engine::EventToken loopPointToken_;
  std::vector<Engine::EventToken> commandTokens_;
  std::vector<Engine::ScheduleHandle> calls_;
};

}  // namespace Mirvel::ARScene
