// AudioManager: the player of scene audio. The main audio source plays the
// current scene's track, loaded by asset address through the content-source
// chain; the player remembers per address where a track was left (one use
// per entry), starts a scene's track by itself when the project and the
// scene ask for it, plays a station's intro audio after onboarding, and turns
// its play, pause and skip buttons into guided-tour commands so that every
// device plays the same position at the same moment.
//
// States of the scene track: empty (no track in the main source), loaded
// (isAudioForCurrentSceneLoaded, not started) and started (isAudioStarted).
// Every source the player starts first raises the media pause with its own
// instance id. The reactions to AR, language, database and media-pause
// changes are subscribed in Start and kept until the player is destroyed.
// Guarantees: a load's callback runs once (a load overtaken by a newer one
// answers false and leaves the source alone); missing sources and
// collaborators make the affected step do nothing (see MediaCollaborators.h).
// Owner: a component of the main scene, for the whole run. Thread rules:
// main thread only; clips arrive on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "content/MediaCollaborators.h"
#include "content/MediaManager.h"
#include "engine/AudioSource.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Routine.h"
#include "engine/Tween.h"
#include "engine/WeakPtr.h"
#include "frame/IARSwitch.h"

namespace Mirvel::Data {
class AudioClipAsset;
class DatabaseManager;
}  // namespace Mirvel::Data
namespace Mirvel::Location {
class ContentManager;
}

namespace Mirvel::Content {

class AudioManager : public Engine::Component {
 public:
  static constexpr const char* kIntroNodeName = "IntroAudioSource";
  static constexpr const char* kEmptyAddressMessage = "Error: Audio Asset Address is null or empty.";
  static constexpr const char* kSeekBackwardEvent = "audio_seek_backward";
  static constexpr const char* kSeekForwardEvent = "audio_seek_forward";
  static constexpr float kSeekButtonSeconds = 10.0f;
  static constexpr float kDefaultRewindSeconds = 15.0f;
  static constexpr double kWatchSeconds = 1.0;
  static constexpr double kAutoplayRetrySeconds = 2.5;
  static constexpr double kAutoplayDelaySeconds = 0.1;
  static constexpr double kIntroFadeSeconds = 0.5;

  // ---- set by the scene builder ----
  Engine::WeakPtr<Engine::AudioSource> mainAudioSource;
  Engine::WeakPtr<Location::ContentManager> contentManager;
  std::function<Data::DatabaseManager*()> databaseManager;
  Engine::WeakPtr<IAudioGuideSync> guideSync;
  Engine::WeakPtr<INextSceneNudge> nextSceneNudge;
  // None: the world's registered AR switch (read in Start).
  Engine::WeakPtr<General::IARSwitch> arSwitch;

  // ---- state others read and write ----
  std::optional<std::string> previousAudioResourcePath;
  std::map<std::string, float> audioPausePositions;
  Engine::WeakPtr<Engine::AudioSource> introAudioSource;
  bool isAudioStarted = false;
  bool hasAutoPlayed = false;
  bool isAudioForCurrentSceneLoaded = false;

  Engine::Event<bool> OnPlayStateChanged;
  // The position in seconds after a track was put into the main source.
  Engine::Event<double> OnAudioTimeChanged;
  Engine::Event<> OnAudioForCurrentSceneHasLoaded;

  int InstanceId() const { return instanceId_.Value(); }

  // Loads the track at `address` into the main source; `done` (may be empty)
  // hears whether it worked, once, possibly inside the call.
  void LoadAudioFromAddress(const std::string& address, std::function<void(bool)> done = {});
  // Play or pause through the guide-mode controller, then a play-state watch.
  void OnAudioPlayButton();
  void OnAudioSeekBackButton();
  void OnAudioSeekForwardButton();
  // Positive moves back, negative moves forward (an end passed rewinds to 0
  // and pauses every device).
  void SkipSeconds(float seconds);
  void SeekAudio(float seconds);
  void PlayAudio();
  // The guided-tour pause as it runs on a device: pauses the main source and
  // clears isAudioStarted, only while it is set.
  void PauseAudio();
  void StartAudioAutoplay();
  void CancelAudioAutoplay();
  void PlayIntroAudio();
  void StopIntroAudio();
  void StopAllAudio();

  // ---- for the audio row and the guided-tour interpreter ----
  bool HasClip() const;
  // Seconds into the track and its length; 0 without a track.
  double Time() const;
  double TrackLength() const;
  // The audio row goes: the track leaves the source, loaded and started clear.
  void UnloadSceneAudio();
  // Main source volume from 0 to 1 over `seconds`.
  void FadeInVolume(float seconds);

 protected:
  void Start() override;
  void OnDestroy() override;

 private:
  Engine::AudioSource* Main() const { return mainAudioSource.Get(); }
  General::IARSwitch* ARSwitch() const;
  void PlayStep(Engine::AudioSource* source);
  void SendPause();
  void SendPlayAndSeek();
  void SendRewind(float seconds);
  int ConnectedPeers();
  void RememberPosition();
  void ClearTrack();
  bool PlaysTrackOf(const std::string& address) const;
  void OnClipArrived(std::uint64_t request, const std::string& address, const std::shared_ptr<Data::AudioClipAsset>& asset,
                     const std::function<void(bool)>& done);
  void OnClipFailed(std::uint64_t request, const std::string& address, const std::function<void(bool)>& done);
  void LoadedStep();
  void ResetAutoplay();
  bool IntroPlays() const;
  void OnIntroClip(const std::shared_ptr<Data::AudioClipAsset>& asset);
  void OnARChanged(bool on);
  void OnLanguageChanged();
  void OnMediaPause(int id);
  Engine::Routine PlayStateWatch();
  Engine::Routine IntroRoutine(Engine::WeakPtr<Engine::AudioSource> intro);

  MediaInstanceId instanceId_;
  // Every load gets a number; the answer of an overtaken one changes nothing.
  std::uint64_t loadRequest_ = 0;
  // The address whose track the main source holds, empty when none.
  std::string clipAddress_;
  std::shared_ptr<const Engine::AudioClip> clip_;
  Engine::EventToken loadedStepToken_;
  Engine::EventToken sceneResetToken_;
  Engine::EventToken arResetToken_;
  Engine::TweenHandle introFade_;
  Engine::TweenHandle volumeFade_;
};

}  // namespace Mirvel::Content
