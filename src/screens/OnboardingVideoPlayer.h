// OnboardingVideoPlayer: the onboarding's one video player for every page:
// it plays a clip built into the app, a stored file or a streamed address,
// and tells the pages through the event bridge what the video does
// (started, stopped, advancing, stalled, at its end, the sound toggled, no
// internet for an address).
//
// An address is played only after an internet check (InternetChecker's HTTP
// probe); without a connection, after a player error on an address, or when
// an address stalls for kStallFrames frames in a row, the player stops and
// the bridge's NoInternetAvailable brings up the retry panel. RetryStreaming
// checks again and plays on success. The decoder reads local files only, so
// a web address is fetched after the check through the app's HTTP client
// (and with it the device's network) into kStreamFile in the data folder,
// which then plays; a failed or refused fetch is handled as no internet. A
// text without "http://" or "https://" at its start is a file address:
// played from its local path, still after the check. An answer that arrives after the video was stopped or replaced
// is dropped, so a page left while offline is never played again.
//
// The watch (from kStartedDelay after the player started) compares the
// playback time frame by frame: a time that differs from the last seen one,
// or stands at the video's very end, is progress; a paused or stopped player
// counts nothing.
// Owner: the onboarding controller's node (the controller reaches it as its
// IOnboardingVideo). Thread rules: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/Component.h"
#include "engine/Scheduler.h"
#include "engine/WeakPtr.h"
#include "platform/net/HttpRequestHandle.h"
#include "screens/OnboardingCollaborators.h"

namespace Mirvel::Engine {
class Texture2D;
class VideoPlayer;
}  // namespace Mirvel::Engine

namespace Mirvel::Screens {

class OnboardingEventsHandler;

class OnboardingVideoPlayer : public Engine::Component, public IOnboardingVideo {
 public:
  static constexpr int kStallFrames = 500;
  static constexpr double kStartedDelay = 0.2;
  // Where a streamed address's bytes are kept while they play.
  static constexpr const char* kStreamFile = "OnboardingStream.mp4";

  // Set in the scene; when unset, the node's player (one is added when it
  // has none) and the first bridge among the node's children.
  Engine::WeakPtr<Engine::VideoPlayer> player;
  Engine::WeakPtr<OnboardingEventsHandler> eventsHandler;
  // The picture the pages show; when unset, the player's own.
  std::shared_ptr<Engine::Texture2D> renderTextureForVideo;
  // Answers once whether the internet is reachable; when unset,
  // InternetChecker's HTTP probe.
  std::function<void(std::function<void(bool)>)> checkInternet;

  bool IsWatching() const { return watching_; }
  int StalledFrames() const { return stalledFrames_; }
  // A text with the web scheme at its start.
  static bool IsWebAddress(const std::string& address);
  // A file address's local path ("file://" taken off).
  static std::string LocalPathOf(const std::string& address);

  void ReplayVideo() override;
  void ToggleVideoAudio() override;
  void StopVideoPlayer() override;
  void RetryStreaming() override;
  void PlayClip(const std::shared_ptr<const Engine::VideoClip>& clip, bool loop) override;
  void PlayUrl(const std::string& address, bool loop) override;
  void PlayStorage(const std::string& path, bool loop) override;

 protected:
  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  Engine::VideoPlayer* Player();
  OnboardingEventsHandler* Bridge();
  // Stops the player and sets the address (or the file's path) as its source.
  void SetAddress(const std::string& address, bool loop);
  void CheckConnectionThenPlay();
  void FetchThenPlay();
  void NoInternetAvailable();
  void OnStarted();
  void OnError(const std::string& message);
  void OnEndReached();
  void EndWatch();
  bool IsAddressSource();
  void ApplyMute();

  bool watching_ = false;
  int stalledFrames_ = 0;
  double lastTime_ = 0;
  // Grows with every new source and every stop; a check's answer for an
  // older one is dropped.
  std::uint64_t generation_ = 0;
  // The web address being streamed (the player's source is then its file).
  std::string streamAddress_;
  Platform::Net::HttpRequestHandle fetch_;
  Engine::ScheduleHandle startedCall_;
};

}  // namespace Mirvel::Screens
