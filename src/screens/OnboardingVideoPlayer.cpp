/*
 * Drives one engine video player from three kinds of source and turns its reports into bridge
 * calls. PlayClip and PlayStorage start at once, while PlayUrl goes through SetAddress, a
 * connection check and, for a web address, a download before playback. These steps answer later,
 * so each carries the generation_ it was asked under and gives up when that has changed. Once
 * OnStarted's delay has passed, Update watches the playback time. Check, download, player and
 * stall failures of an address meet in NoInternetAvailable, which stops playback but keeps the
 * address for RetryStreaming.
 */
#include "screens/OnboardingVideoPlayer.h"

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/VideoClip.h"
#include "engine/VideoPlayer.h"
#include "engine/World.h"
#include "frame/InternetChecker.h"
#include "platform/net/IHttpClient.h"
#include "platform/net/NetServices.h"
#include "screens/OnboardingEventsHandler.h"
#include "screens/OnboardingScreenMedia.h"

namespace Mirvel::Screens {

// The match is case-sensitive: an address with its scheme in capitals is treated as a file path.
bool OnboardingVideoPlayer::IsWebAddress(const std::string& address) {
  return address.starts_with("http://") || address.starts_with("https://");
}

// Takes off exactly the 7 characters of the prefix, so the path's leading slash stays; other text
// comes back unchanged.
std::string OnboardingVideoPlayer::LocalPathOf(const std::string& address) {
  constexpr std::string_view kFileScheme = "file://";
  return address.starts_with(kFileScheme) ? address.substr(kFileScheme.size()) : address;
}

void OnboardingVideoPlayer::Awake() {
  Engine::VideoPlayer* video = Player();
  if (!video) video = GetNode().AddComponent<Engine::VideoPlayer>();
  player = video->Weak<Engine::VideoPlayer>();
  video->playOnAwake = false;
  video->isLooping = false;
  ApplyMute();
  auto weak = Weak<OnboardingVideoPlayer>();
  Listen(video->OnStarted, [weak] {
    if (OnboardingVideoPlayer* self = weak.Get()) self->OnStarted();
  });
  Listen(video->OnErrorReceived, [weak](const std::string& message) {
    if (OnboardingVideoPlayer* self = weak.Get()) self->OnError(message);
  });
  Listen(video->OnLoopPointReached, [weak] {
    if (OnboardingVideoPlayer* self = weak.Get()) self->OnEndReached();
  });
}

void OnboardingVideoPlayer::OnDestroy() {
  fetch_.Reset();
  GetWorld().GetScheduler().Abort(startedCall_);
}

Engine::VideoPlayer* OnboardingVideoPlayer::Player() {
  if (Engine::VideoPlayer* video = player.Get()) return video;
  return GetNode().GetComponent<Engine::VideoPlayer>();
}

OnboardingEventsHandler* OnboardingVideoPlayer::Bridge() {
  if (!eventsHandler.Get())
    if (auto* bridge = GetNode().GetComponentInChildren<OnboardingEventsHandler>(true))
      eventsHandler = bridge->Weak<OnboardingEventsHandler>();
  return eventsHandler.Get();
}

// Stored files count here too, as SetAddress gives them the Url kind, and so does a finished
// download.
bool OnboardingVideoPlayer::IsAddressSource() {
  Engine::VideoPlayer* video = Player();
  return video && video->Source() == Engine::VideoSourceKind::Url && !video->Url().empty();
}

void OnboardingVideoPlayer::ApplyMute() {
  Engine::VideoPlayer* video = Player();
  if (video && video->ControlledAudioTrackCount() > 0) video->EnableAudioTrack(0, !OnboardingScreenMedia::IsMuted());
}

// ---------------------------------------------------------------- playing

void OnboardingVideoPlayer::PlayClip(const std::shared_ptr<const Engine::VideoClip>& clip, bool loop) {
  Engine::VideoPlayer* video = Player();
  if (!video || !clip) return;
  // Makes a pending check or download answer for the earlier address stale, so it cannot start
  // over this clip.
  ++generation_;
  video->Stop();
  video->SetSource(Engine::VideoSourceKind::Clip);
  video->SetClip(clip);
  video->isLooping = loop;
  video->Play();
}

void OnboardingVideoPlayer::SetAddress(const std::string& address, bool loop) {
  Engine::VideoPlayer* video = Player();
  if (!video) return;
  ++generation_;
  fetch_.Reset();
  // Kept apart from the player's Url, which FetchThenPlay replaces with the downloaded file; a
  // retry needs the web address again. Empty means there is nothing to fetch.
  streamAddress_ = IsWebAddress(address) ? address : std::string();
  video->Stop();
  video->SetSource(Engine::VideoSourceKind::Url);
  video->SetUrl(IsWebAddress(address) ? address : LocalPathOf(address));
  video->isLooping = loop;
}

void OnboardingVideoPlayer::PlayUrl(const std::string& address, bool loop) {
  if (address.empty()) return;
  SetAddress(address, loop);
  CheckConnectionThenPlay();
}

void OnboardingVideoPlayer::PlayStorage(const std::string& path, bool loop) {
  if (path.empty()) return;
  SetAddress(path, loop);
  if (Engine::VideoPlayer* video = Player()) video->Play();
}

void OnboardingVideoPlayer::RetryStreaming() { CheckConnectionThenPlay(); }

void OnboardingVideoPlayer::CheckConnectionThenPlay() {
  if (!Player()) return;
  const std::uint64_t asked = generation_;
  auto weak = Weak<OnboardingVideoPlayer>();
  auto answer = [weak, asked](bool connected) {
    OnboardingVideoPlayer* self = weak.Get();
    if (!self || self->generation_ != asked) return;
    if (!connected) return self->NoInternetAvailable();
    // A retry does not change the source, so it may find a clip or no address at all; then nothing
    // plays.
    if (!self->IsAddressSource()) return;
    if (!self->streamAddress_.empty()) return self->FetchThenPlay();
    if (Engine::VideoPlayer* video = self->Player()) video->Play();
  };
  if (checkInternet) return checkInternet(std::move(answer));
  General::InternetChecker* checker = General::InternetChecker::Instance();
  // No checker counts as no connection, so the answer is given at once and the bridge is told
  // there is no internet.
  if (!checker) return answer(false);
  checker->CheckInternetHTTP(std::move(answer), Anchor().Flag());
}

void OnboardingVideoPlayer::FetchThenPlay() {
  const std::uint64_t asked = generation_;
  const std::filesystem::path file = GetWorld().DataFolder() / kStreamFile;
  Platform::Net::HttpRequest request;
  request.url = streamAddress_;
  request.downloadPath = file;
  request.owner = Anchor().Flag();
  auto weak = Weak<OnboardingVideoPlayer>();
  fetch_ = Platform::Net::NetServices::Of(GetWorld()).Http()->Send(
      std::move(request), [weak, asked, file](Platform::Net::HttpResponse answer) {
        OnboardingVideoPlayer* self = weak.Get();
        if (!self || self->generation_ != asked) return;
        self->fetch_ = {};
        // Needs both a completed transfer and a 2xx status: 206 passes, 304 and 404 do not.
        if (!answer.Succeeded() || answer.statusCode < 200 || answer.statusCode >= 300)
          return self->NoInternetAvailable();
        if (Engine::VideoPlayer* video = self->Player()) {
          // The source kind stays Url, so an error or a stall in the file still leads to
          // NoInternetAvailable.
          video->SetUrl(file.string());
          video->Play();
        }
      });
}

void OnboardingVideoPlayer::ReplayVideo() {
  if (Engine::VideoPlayer* video = Player()) video->Play();
}

void OnboardingVideoPlayer::ToggleVideoAudio() {
  if (!Player()) return;
  OnboardingScreenMedia::SetMuted(!OnboardingScreenMedia::IsMuted());
  ApplyMute();
  if (OnboardingEventsHandler* bridge = Bridge()) bridge->SetMuteButtonStatus();
}

void OnboardingVideoPlayer::NoInternetAvailable() {
  StopVideoPlayer();
  if (OnboardingEventsHandler* bridge = Bridge()) bridge->NoInternetAvailable();
}

void OnboardingVideoPlayer::StopVideoPlayer() {
  // The new generation drops a check that is still out, for which no handle is kept. The delayed
  // start report is aborted below so that VideoStarted cannot follow VideoStopped.
  ++generation_;
  fetch_.Reset();
  EndWatch();
  GetWorld().GetScheduler().Abort(startedCall_);
  if (OnboardingEventsHandler* bridge = Bridge()) bridge->VideoStopped();
  if (Engine::VideoPlayer* video = Player()) video->Stop();
}

// ---------------------------------------------------------------- the player's reports

void OnboardingVideoPlayer::OnStarted() {
  // A second start within the 0.2 s replaces the first report, so the bridge hears of one start.
  GetWorld().GetScheduler().Abort(startedCall_);
  auto weak = Weak<OnboardingVideoPlayer>();
  startedCall_ = GetWorld().GetScheduler().After(
      kStartedDelay,
      [weak] {
        OnboardingVideoPlayer* self = weak.Get();
        if (!self) return;
        self->startedCall_ = {};
        Engine::VideoPlayer* video = self->Player();
        if (OnboardingEventsHandler* bridge = self->Bridge())
          bridge->VideoStarted(self->renderTextureForVideo ? self->renderTextureForVideo
                                                           : (video ? video->Texture() : nullptr));
        if (!self->watching_) {
          self->watching_ = true;
          self->stalledFrames_ = 0;
          self->lastTime_ = 0;
        }
      },
      Anchor().Flag());
}

void OnboardingVideoPlayer::OnError(const std::string& message) {
  if (IsAddressSource()) return NoInternetAvailable();
  Engine::Log::Error("Video error: " + message);
}

void OnboardingVideoPlayer::OnEndReached() {
  Engine::VideoPlayer* video = Player();
  // Read before the bridge is told, since its listeners may change the player. A looping video
  // stays watched across its restart.
  const bool looping = video && video->isLooping;
  if (watching_ && !looping) EndWatch();
  if (OnboardingEventsHandler* bridge = Bridge()) bridge->LoopPointReached(looping);
}

void OnboardingVideoPlayer::EndWatch() {
  watching_ = false;
  stalledFrames_ = 0;
}

// The watch: one comparison a frame while it runs.
void OnboardingVideoPlayer::Update() {
  if (!watching_) return;
  Engine::VideoPlayer* video = player.Get();
  if (!video) return EndWatch();
  if (video->IsPlaying()) {
    const double time = video->Time();
    // Jumping back to the start also counts as progress and clears the count, though only forward
    // movement is reported to the bridge. With lastTime_ at 9.9 and time at 0.1, the count becomes
    // 0 and VideoIsPlaying is not called.
    if (time != lastTime_ || time == video->Length()) {
      stalledFrames_ = 0;
      if (time > lastTime_)
        if (OnboardingEventsHandler* bridge = Bridge()) bridge->VideoIsPlaying(video);
    } else {
      // The bridge gets the count before it grows: the first stalled frame reports 0, and the
      // 500th reports 499 and then reaches the limit. A clip never enters the branch below, so its
      // count goes on growing.
      if (OnboardingEventsHandler* bridge = Bridge()) bridge->VideoIsNotPlaying(stalledFrames_);
      if (++stalledFrames_ >= kStallFrames && IsAddressSource()) {
        stalledFrames_ = 0;
        return NoInternetAvailable();
      }
    }
  }
  // A handler may have stopped or replaced the player.
  if (Engine::VideoPlayer* still = player.Get()) lastTime_ = still->Time();
}

}  // namespace Mirvel::Screens
