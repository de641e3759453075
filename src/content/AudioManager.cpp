/*
 * Loads and plays one scene track at a time, and a separate intro clip on a node made for it. A
 * load ends in OnClipArrived, which puts the clip into the main source and raises the loaded event
 * that a waiting autoplay listens for. Buttons and autoplay go through the Send methods, which
 * hand the command to the guide controller if there is one and otherwise run it here.
 * isAudioStarted and isAudioForCurrentSceneLoaded carry the state between these steps, and delayed
 * callbacks reach the player through weak pointers.
 */
#include "content/AudioManager.h"

#include <cmath>
#include <utility>

#include "data/DatabaseManager.h"
#include "data/DecodedAudioClip.h"
#include "data/Personas.h"
#include "data/StationRecord.h"
#include "data/SceneRecord.h"
#include "data/UploadDownloadManager.h"
#include "data/UserManager.h"
#include "engine/AudioClip.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/IAnalytics.h"
#include "frame/Logger.h"
#include "location/ContentManager.h"
#include "platform/localization/LocalizationManager.h"

namespace Mirvel::Content {

using General::Logger;

namespace {

// The engine keeps its own copy of the samples; a source that delivered no
// decoded samples has no track to give.
std::shared_ptr<const Engine::AudioClip> ToEngineClip(const std::shared_ptr<Data::AudioClipAsset>& asset) {
  // The cast also gives null for a null asset, so callers can pass on a missing result without a
  // test of their own.
  auto decoded = std::dynamic_pointer_cast<Data::DecodedAudioClip>(asset);
  if (!decoded) return nullptr;
  return std::make_shared<const Engine::AudioClip>(decoded->name, decoded->channels, decoded->frequency,
                                                   decoded->data);
}

Platform::Localization::LocalizationManager& Localization(Engine::World& world) {
  return Platform::Localization::LocalizationManager::Of(world);
}

}  // namespace

// ---- lifecycle ----

void AudioManager::Start() {
  auto self = Weak<AudioManager>();
  if (General::IARSwitch* ar = ARSwitch()) {
    Listen(ar->OnARChanged(), [self](bool on) {
      if (auto* s = self.Get()) s->OnARChanged(on);
    });
  }
  Listen(Localization(GetWorld()).OnLocalize, [self] {
    if (auto* s = self.Get()) s->OnLanguageChanged();
  });
  // The database is asked for once, here, so databaseManager has to be set before Start for its
  // changes to be heard.
  if (Data::DatabaseManager* db = databaseManager ? databaseManager() : nullptr)
    Listen(db->OnDatabaseChanged, [self] {
      if (auto* s = self.Get()) {
        s->CancelAudioAutoplay();
        s->StopAllAudio();
      }
    });
  if (MediaManager* media = MediaManager::Instance())
    Listen(media->OnPauseTriggered, [self](int id) {
      if (auto* s = self.Get()) s->OnMediaPause(id);
    });
}

void AudioManager::OnDestroy() {
  loadedStepToken_.Remove();
  ResetAutoplay();
  GetWorld().Tweens().Kill(introFade_);
  GetWorld().Tweens().Kill(volumeFade_);
}

General::IARSwitch* AudioManager::ARSwitch() const {
  // A switch set on the component wins over the registered one.
  if (arSwitch) return arSwitch.Get();
  return General::IARSwitch::Registered();
}

// ---- loading ----

void AudioManager::LoadAudioFromAddress(const std::string& address, std::function<void(bool)> done) {
  if (address.empty()) {
    // The source is left empty, so it no longer counts as loaded either.
    ClearTrack();
    isAudioStarted = false;
    isAudioForCurrentSceneLoaded = false;
    Logger::LogToUI(Logger::LogType::Scenes, kEmptyAddressMessage);
    if (done) done(false);
    return;
  }
  // This has to come before the next line and before ClearTrack: the position is filed under the
  // previous address and read from the source that still holds its track. Leaving A at 12.5 s for
  // B stores 12.5 under A, and the next load of A picks it up.
  RememberPosition();
  previousAudioResourcePath = address;
  isAudioForCurrentSceneLoaded = false;
  // The track that plays on is kept while its own address is loaded again,
  // so the reload does not cut the sound.
  if (!(isAudioStarted && PlaysTrackOf(address))) ClearTrack();
  const std::uint64_t request = ++loadRequest_;
  auto self = Weak<AudioManager>();
  Data::UploadDownloadManager::LoadAsset<Data::AudioClipAsset>(
      address,
      [self, request, address, done](std::shared_ptr<Data::AssetDownloadResult> result) {
        if (auto* s = self.Get()) s->OnClipArrived(request, address, result ? result->audioClip : nullptr, done);
      },
      [self, request, address, done](Data::UploadDownloadHandlerStatus, const Data::UploadDownloadError&) {
        if (auto* s = self.Get()) s->OnClipFailed(request, address, done);
      },
      {}, Anchor().Flag());
}

void AudioManager::OnClipArrived(std::uint64_t request, const std::string& address,
                                 const std::shared_ptr<Data::AudioClipAsset>& asset,
                                 const std::function<void(bool)>& done) {
  // A newer load has taken over, so this answer may touch neither the source nor the flags; its
  // caller still gets its one callback.
  if (request != loadRequest_) {
    if (done) done(false);
    return;
  }
  Engine::AudioSource* main = Main();
  // Tested again on arrival, because the track may have stopped or been replaced while the load
  // ran. If it still plays, the new clip is dropped and the sound goes on.
  if (isAudioStarted && PlaysTrackOf(address)) {
    // Playing on: a position saved for it would be stale by its next load.
    audioPausePositions.erase(address);
    OnPlayStateChanged.Raise(true);
  } else {
    std::shared_ptr<const Engine::AudioClip> clip = ToEngineClip(asset);
    // A clip without decoded samples counts as a failed load. OnClipFailed calls done, so this
    // path must return at once.
    if (!clip || !main) return OnClipFailed(request, address, done);
    main->Pause();
    isAudioStarted = false;
    OnPlayStateChanged.Raise(false);
    main->SetClip(clip);
    // Moved only after SetClip has used it. PlaysTrackOf compares this pointer with the source's
    // clip, so both have to name the same object.
    clip_ = std::move(clip);
    clipAddress_ = address;
    OnAudioTimeChanged.Raise(main->Time());
    if (auto saved = audioPausePositions.find(address); saved != audioPausePositions.end()) {
      const float position = saved->second;
      // The source is started and paused before the saved position is set, which also raises the
      // media pause for other players. isAudioStarted stays false, so the track waits at that
      // position for a play command.
      PlayStep(main);
      main->Pause();
      main->SetTime(position);
      audioPausePositions.erase(address);
      OnAudioTimeChanged.Raise(main->Time());
    } else {
      main->SetTime(0.0);
    }
  }
  // Set before the event is raised, so that a listener asking for the flag already finds the track
  // loaded.
  isAudioForCurrentSceneLoaded = true;
  OnAudioForCurrentSceneHasLoaded.Raise();
  if (done) done(true);
}

void AudioManager::OnClipFailed(std::uint64_t request, const std::string& address,
                                const std::function<void(bool)>& done) {
  // Only the latest load may clear the started state and report the error; an overtaken one just
  // answers false.
  if (request == loadRequest_) {
    isAudioStarted = false;
    Logger::LogToUI(Logger::LogType::Scenes, "Error: Couldn't open audio file at " + address + "!");
  }
  if (done) done(false);
}

void AudioManager::RememberPosition() {
  Engine::AudioSource* main = Main();
  if (!previousAudioResourcePath || !main) return;
  const double position = main->Time();
  // A position of 0 is not stored, so it does not send the next load down the path that starts and
  // pauses the source.
  if (position > 0.0) audioPausePositions[*previousAudioResourcePath] = static_cast<float>(position);
}

// Source, clip_ and clipAddress_ are emptied together, since PlaysTrackOf relies on all three
// agreeing.
void AudioManager::ClearTrack() {
  if (Engine::AudioSource* main = Main()) main->SetClip(nullptr);
  clip_.reset();
  clipAddress_.clear();
}

bool AudioManager::PlaysTrackOf(const std::string& address) const {
  Engine::AudioSource* main = Main();
  // The clip comparison catches a source that was given another clip from outside, where the
  // address alone would still match.
  return main && clip_ && main->Clip() == clip_ && clipAddress_ == address && main->IsPlaying();
}

// Unlike the reaction to AR going off, this saves no position and raises no play-state event.
void AudioManager::UnloadSceneAudio() {
  ClearTrack();
  isAudioForCurrentSceneLoaded = false;
  isAudioStarted = false;
}

bool AudioManager::HasClip() const {
  Engine::AudioSource* main = Main();
  return main && main->Clip() != nullptr;
}

double AudioManager::Time() const {
  Engine::AudioSource* main = Main();
  return main ? main->Time() : 0.0;
}

double AudioManager::TrackLength() const {
  Engine::AudioSource* main = Main();
  return main && main->Clip() ? main->Clip()->Length() : 0.0;
}

// ---- playing ----

void AudioManager::PlayStep(Engine::AudioSource* source) {
  if (!source) return;
  // Raised before Play so that other media can fall silent first. OnMediaPause ignores this
  // player's own id, otherwise the call would stop the track it is about to start.
  if (MediaManager* media = MediaManager::Instance()) media->TriggerGlobalPause(InstanceId());
  source->Play();
}

// Sets isAudioStarted without looking for a clip. SendPlayAndSeek checks HasClip first; other
// callers have to see to it themselves.
void AudioManager::PlayAudio() {
  PlayStep(Main());
  isAudioStarted = true;
  OnPlayStateChanged.Raise(true);
}

// Raises no play-state event; OnAudioPlayButton and StopAllAudio raise it themselves after sending
// the pause.
void AudioManager::PauseAudio() {
  if (!isAudioStarted) return;
  if (Engine::AudioSource* main = Main()) main->Pause();
  isAudioStarted = false;
}

void AudioManager::SeekAudio(float seconds) {
  if (Engine::AudioSource* main = Main()) main->SetTime(seconds);
}

void AudioManager::OnAudioPlayButton() {
  if (isAudioStarted) {
    SendPause();
    OnPlayStateChanged.Raise(false);
  } else {
    SendPlayAndSeek();
    OnPlayStateChanged.Raise(true);
  }
  if (INextSceneNudge* nudge = nextSceneNudge.Get()) nudge->CancelNudge();
  CancelAudioAutoplay();
  // If the command starts nothing, the event above has announced playing too early, and the watch
  // takes it back at its first check a second later.
  if (IsActiveAndEnabled()) (void)StartRoutine(PlayStateWatch());
}

// Polls once a second, so the end is reported up to a second late: a track that stops after 3.4 s
// is noticed at the check at about 4 s.
Engine::Routine AudioManager::PlayStateWatch() {
  co_await Engine::Wait::Seconds(kWatchSeconds);
  for (;;) {
    Engine::AudioSource* main = Main();
    if (!main || !main->IsPlaying()) break;
    co_await Engine::Wait::Seconds(kWatchSeconds);
  }
  OnPlayStateChanged.Raise(false);
}

void AudioManager::SkipSeconds(float seconds) {
  Engine::AudioSource* main = Main();
  if (!main || !main->Clip()) return;
  const double t = main->Time();
  const double s = seconds;
  // The length is only compared, never divided by: an empty track (length 0)
  // simply counts as passed.
  const double length = main->Clip()->Length();
  // Going back by 10 takes 25 s to 15 s, and 4 s to 0 instead of a negative time.
  if (s > 0.0) {
    if (t < s) main->SetTime(0.0);
    else if (t > s) main->SetTime(t - s);
  } else if (s < 0.0) {
    // s is negative here, so t - s is the later position. In a track of 100 s a skip of -10 takes
    // 50 to 60, while 95 would give 105, so the track rewinds to 0 and the pause goes out as a
    // guided-tour command.
    if (t - s > length) {
      main->SetTime(0.0);
      SendPause();
    } else if (t - s < length) {
      main->SetTime(t - s);
    }
  }
}

void AudioManager::OnAudioSeekBackButton() {
  SendRewind(kSeekButtonSeconds);
  if (auto* analytics = General::IAnalytics::Registered(GetWorld()))
    analytics->SendAnalyticsEvent(kSeekBackwardEvent, "");
}

void AudioManager::OnAudioSeekForwardButton() {
  // Negated because SkipSeconds reads a negative value as a move forward.
  SendRewind(-kSeekButtonSeconds);
  if (auto* analytics = General::IAnalytics::Registered(GetWorld()))
    analytics->SendAnalyticsEvent(kSeekForwardEvent, "");
}

void AudioManager::FadeInVolume(float seconds) {
  Engine::AudioSource* main = Main();
  if (!main) return;
  // A fade still running would write the volume in the same frames as the new one. The handle kept
  // below also lets OnDestroy end it.
  GetWorld().Tweens().Kill(volumeFade_);
  main->SetVolume(0.0f);
  Engine::WeakPtr<Engine::AudioSource> weak = mainAudioSource;
  volumeFade_ = GetWorld()
                    .Tweens()
                    .Float(0.0f, 1.0f, seconds, [weak](float v) {
                      if (auto* s = weak.Get()) s->SetVolume(v);
                    })
                    .SetEase(Engine::Ease::Linear)
                    .SetTarget(main->Anchor().Flag())
                    .Handle();
}

// ---- guided-tour commands (run here at once without the controller) ----

void AudioManager::SendPause() {
  if (IAudioGuideSync* sync = guideSync.Get()) return sync->SyncedPauseAudio();
  PauseAudio();
}

void AudioManager::SendPlayAndSeek() {
  if (IAudioGuideSync* sync = guideSync.Get()) return sync->SyncedPlayAndSeekAudio();
  if (!HasClip()) return;
  // The source's own time is read and set again, so playing goes on from where it stands.
  SeekAudio(static_cast<float>(Time()));
  PlayAudio();
}

void AudioManager::SendRewind(float seconds) {
  if (IAudioGuideSync* sync = guideSync.Get()) return sync->SyncedRewindAudio(seconds);
  // A value within 0.1 of zero, of either sign, becomes 15 s back. The controller above gets the
  // value as it was passed in.
  SkipSeconds(std::fabs(seconds) <= 0.1f ? kDefaultRewindSeconds : seconds);
}

int AudioManager::ConnectedPeers() {
  IAudioGuideSync* sync = guideSync.Get();
  return sync ? sync->GetConnectedPeerCount() : 0;
}

// ---- autoplay ----

void AudioManager::StartAudioAutoplay() {
  auto settings = General::ActiveProjectConfiguration::Current();
  Location::ContentManager* progress = contentManager.Get();
  if (!settings || !settings->autoPlaySceneAudio) return;
  if (!progress || !progress->currentScene || !progress->currentScene->autoPlayAudio) return;
  // With more than one connected peer, no device starts the track by itself when the project uses
  // guide sync.
  if (settings->useMultipeerGuideSync && ConnectedPeers() > 1) return;
  if (hasAutoPlayed) return;

  auto self = Weak<AudioManager>();
  // The whole method runs again after 2.5 s, so the conditions above are tested afresh. An intro
  // of 6 s leads to tries at 0, 2.5, 5 and 7.5 s, and the last one goes on.
  if (IntroPlays()) {
    (void)GetWorld().GetScheduler().After(
        kAutoplayRetrySeconds,
        [self] {
          if (auto* s = self.Get()) s->StartAudioAutoplay();
        },
        Anchor().Flag());
    return;
  }
  if (isAudioForCurrentSceneLoaded) {
    LoadedStep();
  } else {
    // Dropping an earlier subscription first keeps LoadedStep from running twice for one load.
    loadedStepToken_.Remove();
    loadedStepToken_ = OnAudioForCurrentSceneHasLoaded.Subscribe([self] {
      if (auto* s = self.Get()) s->LoadedStep();
    });
  }
  // Set even while the track is still loading, so further calls return early until the scene or AR
  // changes.
  hasAutoPlayed = true;
  sceneResetToken_.Remove();
  arResetToken_.Remove();
  auto reset = [self] {
    if (auto* s = self.Get()) s->ResetAutoplay();
  };
  sceneResetToken_ = progress->OnCurrentSceneChanged.Subscribe(reset);
  if (General::IARSwitch* ar = ARSwitch()) arResetToken_ = ar->OnARChanged().Subscribe([reset](bool) { reset(); });
}

void AudioManager::LoadedStep() {
  Engine::AudioSource* main = Main();
  // OnAudioPlayButton toggles, so calling it for a track that already plays would pause it.
  if (!main || !main->IsPlaying()) {
    auto self = Weak<AudioManager>();
    (void)GetWorld().GetScheduler().After(
        kAutoplayDelaySeconds,
        [self] {
          if (auto* s = self.Get()) s->OnAudioPlayButton();
        },
        Anchor().Flag());
  }
  // Makes the subscription a one-time one: later loads do not start by themselves until
  // StartAudioAutoplay asks again.
  loadedStepToken_.Remove();
}

void AudioManager::CancelAudioAutoplay() { loadedStepToken_.Remove(); }

// Both subscriptions go together, so whichever change comes first ends the wait for the other.
void AudioManager::ResetAutoplay() {
  sceneResetToken_.Remove();
  arResetToken_.Remove();
  hasAutoPlayed = false;
}

// ---- intro audio ----

bool AudioManager::IntroPlays() const {
  Engine::AudioSource* intro = introAudioSource.Get();
  return intro && intro->IsPlaying();
}

void AudioManager::PlayIntroAudio() {
  auto settings = General::ActiveProjectConfiguration::Current();
  if (!settings || !settings->playIntroAudio) return;
  Data::DatabaseManager* db = databaseManager ? databaseManager() : nullptr;
  Location::ContentManager* progress = contentManager.Get();
  if (!db || !progress) return;
  std::shared_ptr<Data::StationRecord> first;
  for (const auto& station : db->stations())
    if (station && station->active) {
      first = station;
      break;
    }
  // The intro belongs to the first active station in the list: if the first is inactive and the
  // next two are active, only the second one's intro can play, and only while it is the current
  // station.
  if (!first || !progress->currentStation || progress->currentStation->stationID != first->stationID) return;
  std::optional<std::string> path = first->introAudio.GetAssetPath(Localization(GetWorld()).CurrentLanguageCode());
  if (!path) return;
  auto self = Weak<AudioManager>();
  Data::UploadDownloadManager::LoadAsset<Data::AudioClipAsset>(
      *path,
      [self](std::shared_ptr<Data::AssetDownloadResult> result) {
        if (auto* s = self.Get()) s->OnIntroClip(result ? result->audioClip : nullptr);
      },
      [](Data::UploadDownloadHandlerStatus, const Data::UploadDownloadError&) {}, {}, Anchor().Flag());
}

void AudioManager::OnIntroClip(const std::shared_ptr<Data::AudioClipAsset>& asset) {
  std::shared_ptr<const Engine::AudioClip> clip = ToEngineClip(asset);
  // Checked after the load because things may have changed meanwhile: another intro may have
  // begun, or the component may have been disabled.
  if (!clip || IntroPlays() || !IsActiveAndEnabled()) return;
  Engine::Node* node = GetWorld().CreateNode(kIntroNodeName);
  auto* intro = node->AddComponent<Engine::AudioSource>();
  // The source must not start by itself; IntroRoutine starts it through PlayStep, which raises the
  // media pause first.
  intro->playOnAwake = false;
  intro->SetClip(std::move(clip));
  introAudioSource = intro->Weak<Engine::AudioSource>();
  Logger::LogToUI(Logger::LogType::Scenes,
                  "Playing " + Localization(GetWorld()).CurrentLanguage() + " intro audio");
  (void)StartRoutine(IntroRoutine(introAudioSource));
}

Engine::Routine AudioManager::IntroRoutine(Engine::WeakPtr<Engine::AudioSource> intro) {
  PlayStep(intro.Get());
  for (;;) {
    // Fetched anew after every wait, since the node may have been destroyed between frames.
    Engine::AudioSource* source = intro.Get();
    if (!source) co_return;
    Engine::AudioSource* main = Main();
    // The scene track's media pause carries this player's own id and is ignored by OnMediaPause,
    // so this test is what makes the intro give way. An intro that has ended or been stopped
    // leaves the loop here too.
    if ((main && main->IsPlaying()) || !source->IsPlaying()) break;
    co_await Engine::Wait::NextFrame();
  }
  Engine::AudioSource* source = intro.Get();
  if (!source) co_return;
  Engine::WeakPtr<Engine::Node> node = source->GetNode().Weak();
  GetWorld()
      .Tweens()
      .Float(source->Volume(), 0.0f, kIntroFadeSeconds,
             [intro](float v) {
               if (auto* s = intro.Get()) s->SetVolume(v);
             })
      .SetEase(Engine::Ease::Linear)
      .SetTarget(source->GetNode().Anchor().Flag())
      .OnComplete([node] {
        // The intro's node was made for this one clip, so it is removed once the fade is over.
        if (Engine::Node* n = node.Get()) n->GetWorld().Destroy(n);
      });
}

void AudioManager::StopIntroAudio() {
  Engine::AudioSource* intro = introAudioSource.Get();
  if (!intro || !intro->IsPlaying()) return;
  GetWorld().Tweens().Kill(introFade_);
  Engine::WeakPtr<Engine::AudioSource> weak = introAudioSource;
  introFade_ = GetWorld()
                   .Tweens()
                   .Float(intro->Volume(), 0.0f, kIntroFadeSeconds,
                          [weak](float v) {
                            if (auto* s = weak.Get()) s->SetVolume(v);
                          })
                   .SetEase(Engine::Ease::Linear)
                   .SetTarget(intro->GetNode().Anchor().Flag())
                   .OnComplete([weak] {
                     if (auto* s = weak.Get()) s->Stop();
                   })
                   .Handle();
}

void AudioManager::StopAllAudio() {
  StopIntroAudio();
  CancelAudioAutoplay();
  std::shared_ptr<Data::Persona> persona = Data::UserManager::CurrentPersona();
  // A guest's stop is not sent as a guided-tour command and stays on this device. With no persona
  // the cast gives null and the pause is sent.
  if (!dynamic_cast<const Data::Guest*>(persona.get())) SendPause();
  isAudioStarted = false;
  // Pauses the source directly as well, which covers the guest case and does not depend on the
  // controller having run the command.
  if (Engine::AudioSource* main = Main()) main->Pause();
  OnPlayStateChanged.Raise(false);
}

// ---- reactions ----

void AudioManager::OnARChanged(bool on) {
  if (on) {
    // Once AR has been on in a run, no intro audio plays any more.
    if (auto settings = General::ActiveProjectConfiguration::Current()) settings->playIntroAudio = false;
    return;
  }
  // The position has to be read before ClearTrack takes the clip out of the source.
  RememberPosition();
  StopAllAudio();
  ClearTrack();
  isAudioForCurrentSceneLoaded = false;
}

void AudioManager::OnLanguageChanged() {
  if (!IntroPlays()) return;
  // Stopped at once and not faded, because OnIntroClip drops the new language's clip while an
  // intro still plays. The old node is removed by its own IntroRoutine.
  introAudioSource.Get()->Stop();
  PlayIntroAudio();
}

void AudioManager::OnMediaPause(int id) {
  Logger::LogToConsole("Global pause received by " + std::to_string(InstanceId()));
  // PlayStep raises this event with the player's own id; reacting to it would stop the source
  // being started.
  if (id == InstanceId()) return;
  CancelAudioAutoplay();
  StopAllAudio();
}

}  // namespace Mirvel::Content
