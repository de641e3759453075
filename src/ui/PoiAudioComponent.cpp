/*
 * Drives the scene audio row from the environment's events. Start connects the listeners, then
 * loads at once or hides the row until the AR scene becomes visible. A finished load refreshes the
 * fill and may schedule an automatic start; a failed one schedules another try. The buttons only
 * ask the environment to toggle or skip, and the row's icon and progress follow from the play
 * state and time events it sends back. Callbacks hold a weak pointer to the row, since they can
 * fire after it is destroyed.
 */
#include "ui/PoiAudioComponent.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/AppStatus.h"
#include "frame/Logger.h"
#include "ui/IPoiSceneRowsEnvironment.h"
#include "ui/PoiRow.h"

namespace Mirvel::UI {

namespace {

using ARState = General::AppStatus::ARState;
using General::Logger;

// May be null, and is looked up on each use instead of being kept, so callers have to test the
// result.
IPoiSceneRowsEnvironment* Env(Engine::Component& c) { return IPoiSceneRowsEnvironment::Registered(c.GetWorld()); }

Engine::Image* ChildImage(Engine::Button* button) {
  if (!button) return nullptr;
  // Starts at the children, so an image on the button's own node is not taken for the icon.
  for (Engine::Node* child : button->GetNode().Children())
    if (auto* image = child->GetComponentInChildren<Engine::Image>(true)) return image;
  return nullptr;
}

bool IsSceneVisible() {
  auto* status = General::AppStatus::Instance();
  return status && status->arState() == ARState::sceneVisible;
}

}  // namespace

std::string PoiAudioComponent::FormatRemaining(double seconds, bool withMinus) {
  // Fractions are dropped: 187.9 becomes 187 and prints as 3:07, while 3725 holds a full hour and
  // prints as 01h 02:05. Negative and non-finite values count as 0; converting a non-finite value
  // to an integer would be undefined.
  const long long total = std::isfinite(seconds) && seconds > 0.0 ? static_cast<long long>(std::floor(seconds)) : 0;
  const long long hours = total / 3600;
  const long long minutes = (total / 60) % 60;
  const long long secs = total % 60;
  char buffer[48];
  const char* sign = withMinus ? "-" : "";
  if (hours >= 1)
    std::snprintf(buffer, sizeof buffer, "%s%02lldh %02lld:%02lld", sign, hours, minutes, secs);
  else
    std::snprintf(buffer, sizeof buffer, "%s%lld:%02lld", sign, minutes, secs);
  return buffer;
}

bool PoiAudioComponent::SceneVisibleOrOnboarding() const {
  auto* env = IPoiSceneRowsEnvironment::Registered(GetWorld());
  return IsSceneVisible() || (env && env->IsOnboardingVisible());
}

void PoiAudioComponent::Start() {
  if (audioPath.empty())
    if (auto* row = GetNode().GetComponent<PoiRow>(); row && row->kind == PoiRow::Kind::Audio && !row->texts.empty())
      audioPath = row->texts.front();

  auto self = Weak<PoiAudioComponent>();
  auto* env = Env(*this);
  if (env) {
    if (auto* played = env->PlayStateChanged())
      Listen(*played, [self](bool playing) {
        if (auto* s = self.Get()) s->OnPlayStateChanged(playing);
      });
    if (auto* time = env->AudioTimeChanged())
      Listen(*time, [self](double) {
        if (auto* s = self.Get()) s->OnAudioTimeChanged();
      });
  }
  if (auto* b = playButton.Get()) Listen(b->OnClick(), [self] { if (auto* s = self.Get()) s->OnPlayButton(); });
  if (auto* b = forwardButton.Get()) Listen(b->OnClick(), [self] { if (auto* s = self.Get()) s->OnForwardButton(); });
  if (auto* b = backwardsButton.Get())
    Listen(b->OnClick(), [self] { if (auto* s = self.Get()) s->OnBackwardsButton(); });
  SetFillFromSource();
  if (env)
    if (auto* changed = env->CurrentSceneChanged())
      Listen(*changed, [self] {
        if (auto* s = self.Get(); s && !s->IsDestroying()) s->GetWorld().Destroy(&s->GetNode());
      });

  if (SceneVisibleOrOnboarding()) {
    LoadAudio();
    return;
  }
  // Loading waits for the scene: the clip is of no use before it is seen.
  GetNode().SetActive(false);
  // This subscription has to outlast the row's inactive state, since it is what activates the row
  // again.
  if (auto* status = General::AppStatus::Instance())
    arStateToken_ = status->OnARStateUpdated.Subscribe([self](ARState, ARState now) {
      auto* s = self.Get();
      if (!s || now != ARState::sceneVisible) return;
      // The wait ends at the first visible scene, so later state changes do not load again. The
      // lines after this use only the local s, not the lambda's captures.
      s->arStateToken_.Remove();
      s->GetNode().SetActive(true);
      s->LoadAudio();
    });
}

void PoiAudioComponent::LoadAudio() {
  if (IsDestroying()) return;
  auto* env = Env(*this);
  if (!env) return;
  auto self = Weak<PoiAudioComponent>();
  env->LoadAudioFromAddress(audioPath, [self](bool loaded) {
    if (auto* s = self.Get(); s && !s->IsDestroying()) s->OnLoaded(loaded);
  });
}

void PoiAudioComponent::OnLoaded(bool loaded) {
  if (!loaded) {
    Logger::LogToUI(Logger::LogType::Scenes, "Failed to load scene audio.. Retrying");
    // Drops an earlier retry so that at most one is pending. The new one goes back through
    // LoadAudio, so another failure ends up here again.
    GetWorld().GetScheduler().Abort(retry_);
    auto self = Weak<PoiAudioComponent>();
    retry_ = GetWorld().GetScheduler().After(kRetrySeconds, [self] {
      if (auto* s = self.Get()) s->LoadAudio();
    }, Anchor().Flag());
    return;
  }
  Logger::LogToUI(Logger::LogType::Scenes, "Loaded scene audio.");
  SetFillFromSource();
  MaybeAutoPlay();
}

void PoiAudioComponent::MaybeAutoPlay() {
  auto* env = Env(*this);
  auto settings = General::ActiveProjectConfiguration::Current();
  if (!env || !settings || !settings->autoPlaySceneAudio || env->IsGuideSyncedWithOthers()) return;
  auto scene = env->CurrentScene();
  // A scene that opts out of automatic audio is overruled while onboarding is visible; having no
  // current scene does not block playback.
  if (scene && !scene->autoPlayAudio && !env->IsOnboardingVisible()) return;
  // On the world's scheduler rather than a routine of the row: a row that is
  // hidden meanwhile still gets its chance, checked when the second is up.
  auto self = Weak<PoiAudioComponent>();
  (void)GetWorld().GetScheduler().After(kAutoPlayDelaySeconds, [self] {
    // The handle was discarded, so OnDestroy cannot abort this call; these checks cover a row that
    // is gone or a scene no longer visible.
    auto* s = self.Get();
    if (!s || s->IsDestroying() || !s->SceneVisibleOrOnboarding()) return;
    auto* e = Env(*s);
    // OnPlayButton toggles, so calling it after the user has already started the audio would work
    // against them.
    if (e && !e->IsAudioStarted()) s->OnPlayButton();
  });
}

void PoiAudioComponent::OnPlayButton() {
  if (auto* env = Env(*this)) env->TogglePlay();
}

void PoiAudioComponent::OnForwardButton() {
  if (auto* env = Env(*this)) env->SkipAudio(kSkipSeconds);
}

void PoiAudioComponent::OnBackwardsButton() {
  if (auto* env = Env(*this)) env->SkipAudio(-kSkipSeconds);
}

void PoiAudioComponent::SetFillFromSource() {
  auto* bar = progressBar.Get();
  if (!bar) return;
  auto* env = Env(*this);
  auto position = env ? env->MainSourcePosition() : std::nullopt;
  // A position 30 s into a 120 s clip gives 0.25. An unknown position or a zero length empties the
  // bar, which also avoids dividing by zero.
  bar->SetFillAmount(position && position->length > 0.0
                         ? static_cast<float>(std::clamp(position->time / position->length, 0.0, 1.0))
                         : 0.0f);
}

void PoiAudioComponent::OnPlayStateChanged(bool playing) {
  if (auto* image = ChildImage(playButton.Get())) image->SetSprite(playing ? pauseSprite : playSprite);
  auto& scheduler = GetWorld().GetScheduler();
  if (!playing) {
    StopRoutine(progressRoutine_);
    return;
  }
  // A second play event must not start another routine while one runs. A routine that ended by
  // itself is no longer active, so a later play event starts a new one.
  if (!scheduler.IsActive(progressRoutine_) && IsActiveAndEnabled()) progressRoutine_ = StartRoutine(ProgressRoutine());
}

Engine::Routine PoiAudioComponent::ProgressRoutine() {
  while (ProgressStep()) co_await Engine::Wait::Seconds(1.0);
}

bool PoiAudioComponent::ProgressStep() {
  auto* env = Env(*this);
  auto position = env ? env->MainSourcePosition() : std::nullopt;
  auto* bar = progressBar.Get();
  Engine::Button* play = playButton.Get();
  Engine::Node* spinner = spinningIcon.Get();
  // Returning false ends the routine, so the spinner stays until a later play event starts a new
  // one that finds a position.
  if (!position || !bar) {
    if (play) play->GetNode().SetActive(false);
    if (spinner) spinner->SetActive(true);
    return false;
  }
  if (play) play->GetNode().SetActive(true);
  if (spinner) spinner->SetActive(false);
  SetFillFromSource();
  if (auto* text = audioRemainingTimeText.Get()) text->SetText(FormatRemaining(position->length - position->time, true));
  return true;
}

void PoiAudioComponent::OnAudioTimeChanged() {
  auto* env = Env(*this);
  auto position = env ? env->MainSourcePosition() : std::nullopt;
  // Without a position the last fill and text stay as they are.
  if (!position) return;
  SetFillFromSource();
  if (auto* text = audioRemainingTimeText.Get()) text->SetText(FormatRemaining(position->length - position->time, false));
}

void PoiAudioComponent::RefreshData() {
  auto* env = Env(*this);
  if (audioPath.empty() || !env || !env->HasAudioPlayer()) return;
  // The empty callback means the outcome of this load does not reach OnLoaded, so it leads to
  // neither a retry nor an automatic start.
  env->LoadAudioFromAddress(audioPath, {});
  auto position = env->MainSourcePosition();
  auto* text = audioRemainingTimeText.Get();
  if (!position || !text) return;
  SetFillFromSource();
  text->SetText(FormatRemaining(position->length - position->time, true));
}

void PoiAudioComponent::OnDestroy() {
  StopAllRoutines();
  // A pending retry is dropped before the unload, so it cannot ask for the clip again afterwards.
  GetWorld().GetScheduler().Abort(retry_);
  arStateToken_.Remove();
  if (auto* env = Env(*this); env && env->HasAudioPlayer()) env->UnloadSceneAudio();
  PoiComponentBase::OnDestroy();
}

}  // namespace Mirvel::UI
