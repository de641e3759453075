/*
 * Shows one language's variant of a piece of content: a video on a plane or in the fullscreen
 * viewer, a set of nodes, or both. Enabling subscribes to outside events, then OnLocalize picks
 * the variant and builds a synced player around the video player. That player's state changes come
 * back through OnPlayStateChanged, which sets buttons, picture and controls. Measuring, fading,
 * hiding controls and fullscreen run over several frames, so they hold weak handles and look their
 * objects up again after each wait. Disabling stops the routines and forgets the language, so the
 * next enable sets the variant up anew.
 */
#include "content/ContentLocalization.h"

#include <cmath>
#include <utility>

#include "ar/calibration/ARCalibrationManager.h"
#include "ar/scene/ARSceneManager.h"
#include "ar/scene/SyncedVideoCollaborators.h"
#include "ar/scene/SyncedVideoPlayerHandler.h"
#include "ar/scene/VideoObjectCollaborators.h"
#include "content/CaptureViewLink.h"
#include "content/FullscreenMediaController.h"
#include "content/VideoObjectServices.h"
#include "data/Access.h"
#include "data/Personas.h"
#include "data/SceneObjectRecord.h"
#include "data/UserManager.h"
#include "engine/Canvas.h"
#include "engine/CanvasGroup.h"
#include "engine/CloneMap.h"
#include "engine/Material.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/Renderer.h"
#include "engine/Texture2D.h"
#include "engine/VideoPlayer.h"
#include "engine/World.h"
#include "frame/Logger.h"
#include "platform/localization/LocalizationManager.h"
#include "ui/AbstractViewController.h"

namespace Mirvel::Content {

namespace {

ARScene::IVideoObjectServices* Services(Engine::World& world) { return ARScene::IVideoObjectServices::Registered(world); }

// A dynamic_cast of a null pointer gives null, so having no current persona counts as not being a
// guide.
bool IsGuide() { return dynamic_cast<const Data::Guide*>(Data::UserManager::CurrentPersona().get()) != nullptr; }

}  // namespace

// Takes the settings but no run state: tokens, routines, the synced player and the media id start
// fresh. The handles copied here still point into the source until OnCloned maps them.
ContentLocalization::ContentLocalization(const ContentLocalization& other)
    : AbstractSceneObjectBehaviour(other),
      videoPlayer(other.videoPlayer),
      playOnActivation(other.playOnActivation),
      videoLoop(other.videoLoop),
      canFade(other.canFade),
      onlyFullscreen(other.onlyFullscreen),
      ignoreGlobalPause(other.ignoreGlobalPause),
      videoControls(other.videoControls),
      playButton(other.playButton),
      pauseButton(other.pauseButton),
      videoPlane(other.videoPlane),
      uiCanvas(other.uiCanvas),
      localizedContent(other.localizedContent),
      videoThumbnail(other.videoThumbnail) {}

ContentLocalization::~ContentLocalization() = default;

void ContentLocalization::OnCloned(const Engine::CloneMap& map) {
  videoPlayer = map.Map(videoPlayer);
  videoControls = map.Map(videoControls);
  playButton = map.Map(playButton);
  pauseButton = map.Map(pauseButton);
  videoPlane = map.Map(videoPlane);
  uiCanvas = map.Map(uiCanvas);
  for (ContentLocalizationData& entry : localizedContent)
    for (auto& node : entry.prefabs) node = map.Map(node);
}

// ---- lifecycle ----

void ContentLocalization::Awake() {
  startScale_ = glm::vec3(1.0f);
  // The id tells this object's own media pause from those of others, see OnGlobalPauseTriggered.
  if (ARScene::IVideoObjectServices* services = Services(GetWorld())) mediaInstanceId_ = services->NewMediaInstanceId();
}

void ContentLocalization::OnEnable() {
  if (onlyFullscreen) {
    if (Engine::Renderer* plane = videoPlane.Get()) plane->SetEnabled(false);
    if (Engine::Canvas* canvas = uiCanvas.Get()) canvas->GetNode().SetActive(false);
  }
  if (!playOnActivation) SetFirstFrame();
  StartPrefab();
  RestartAspectRatio();
}

void ContentLocalization::OnDisable() {
  StopPrefab();
  StopAllRoutines();
  AbortAspectRatio();
  StopRoutine(textureWatch_);
  StopRoutine(hideControls_);
  StopRoutine(fullscreen_);
  // The retry is a scheduler callback, not a routine, so it is aborted through the scheduler.
  GetWorld().GetScheduler().Abort(firstFrameRetry_);
}

void ContentLocalization::OnDestroy() {
  Engine::TweenManager& tweens = GetWorld().Tweens();
  tweens.Kill(tintFade_);
  tweens.Kill(controlsFade_);
  Unsubscribe();
  // These four subscriptions outlast OnDisable, unlike the ones Unsubscribe drops, so they end
  // here.
  for (Engine::EventToken* token : {&playStateToken_, &frameToken_, &calibrationToken_, &fullscreenClosingToken_})
    token->Remove();
  syncedPlayer_.reset();
  AbstractSceneObjectBehaviour::OnDestroy();
}

// ---- scene-object hooks ----

void ContentLocalization::DownloadContent(OnComplete onComplete, OnProgress onProgress) {
  // There is nothing to fetch, so full progress and success are reported at once, before the setup
  // below.
  if (onProgress) onProgress(1.0f);
  if (onComplete) onComplete(Results::Success);
  if (Engine::VideoPlayer* player = videoPlayer.Get()) player->GetNode().SetLocalScale(glm::vec3(1.0f));
  startScale_ = glm::vec3(1.0f);
  if (ARCalibration::ARCalibrationManager::isInstantiated())
    if (ARCalibration::ARCalibrationManager* calibration = ARCalibration::ARCalibrationManager::Instance()) {
      calibrationToken_.Remove();
      // Works once: the first successful calibration drops the token and measures the picture
      // again. Removing the old token first keeps a repeated download from leaving two listeners.
      calibrationToken_ = calibration->OnCalibrationSuccess().Subscribe([self = Weak<ContentLocalization>()] {
        ContentLocalization* me = self.Get();
        if (!me) return;
        me->calibrationToken_.Remove();
        if (me->GetNode().ActiveSelf()) me->RestartAspectRatio();
      });
    }
  // The controls can fade only once their canvas group is found here; until then ShowUI and
  // ForceHideUI return without doing anything.
  if (Engine::Canvas* canvas = uiCanvas.Get())
    if (auto* group = canvas->GetNode().GetComponent<Engine::CanvasGroup>())
      controlsGroup_ = group->Weak<Engine::CanvasGroup>();
}

void ContentLocalization::OnAddedToScene() { SetTintAlpha(1.0f); }

void ContentLocalization::OnSceneActivated() {
  if (canFade) FadeIn();
  // Stops an earlier watch first, so that two never run side by side after repeated activations.
  StopRoutine(textureWatch_);
  if (IsActiveAndEnabled()) textureWatch_ = StartRoutine(TextureWatch());
}

void ContentLocalization::OnSceneDeactivated() {
  if (canFade) FadeOut();
  StopRoutine(textureWatch_);
}

// ---- kit operations ----

void ContentLocalization::StartPrefab() {
  // Drops the earlier subscriptions first, so calling this again on a running prefab does not
  // leave handlers behind. The method ends with OnLocalize because the language event only tells
  // of later changes.
  Unsubscribe();
  auto self = Weak<ContentLocalization>();
  languageToken_ = Platform::Localization::LocalizationManager::Of(GetWorld()).OnLocalize.Subscribe([self] {
    if (ContentLocalization* me = self.Get()) me->OnLocalize();
  });
  if (!ignoreGlobalPause)
    if (ARScene::IVideoObjectServices* services = Services(GetWorld()))
      pauseToken_ = services->MediaPause().Subscribe([self](int id) {
        if (ContentLocalization* me = self.Get()) me->OnGlobalPauseTriggered(id);
      });
  // The on-surface controls stay out of the visitor's photos and videos.
  if (UI::AbstractViewController* capture = CaptureViewLink::Of(GetWorld())) {
    captureShownToken_ = capture->OnViewWillBecomeVisible.Subscribe([self] {
      if (ContentLocalization* me = self.Get()) me->ForceHideUI();
    });
    captureHiddenToken_ = capture->OnViewWillBecomeInvisible.Subscribe([self] {
      if (ContentLocalization* me = self.Get()) me->ShowUI();
    });
  }
  OnLocalize();
}

void ContentLocalization::Unsubscribe() {
  languageToken_.Remove();
  pauseToken_.Remove();
  captureShownToken_.Remove();
  captureHiddenToken_.Remove();
}

void ContentLocalization::StopPrefab() {
  Unsubscribe();
  if (Engine::VideoPlayer* player = videoPlayer.Get(); player && player->IsPlaying()) {
    player->Stop();
    StopVideo();
  }
  // Without this, OnLocalize would return early on the next StartPrefab when the language is
  // unchanged, and the variant would not be set up again.
  lastLanguage_.reset();
}

// Sets the current variant up again while keeping the subscriptions. Clearing lastLanguage_ is
// what gets OnLocalize past its check for an unchanged language.
void ContentLocalization::ResetPrefab() {
  if (Engine::VideoPlayer* player = videoPlayer.Get(); player && player->IsPlaying()) {
    player->Stop();
    StopVideo();
  }
  lastLanguage_.reset();
  OnLocalize();
}

// ---- choosing the variant ----

void ContentLocalization::OnLocalize() {
  const std::string code = Platform::Localization::LocalizationManager::Of(GetWorld()).CurrentLanguageCode();
  // The language event may come without a change of code; going on would rebuild the synced player
  // and disturb a running video.
  if (lastLanguage_ && *lastLanguage_ == code) return;
  lastLanguage_ = code;
  // With no variants at all, the node switches itself off.
  if (localizedContent.empty()) {
    GetNode().SetActive(false);
    return;
  }
  const ContentLocalizationData* chosen = nullptr;
  for (const ContentLocalizationData& entry : localizedContent)
    if (entry.languageCode == code) {
      // If two entries carry the same code, the first one counts.
      chosen = &entry;
      break;
    }
  // The first entry is the fallback, both for a language without an entry and for an entry with
  // neither clip nor nodes. With entries "en" and "de", the code "fr" gives "en".
  if (!chosen || (!chosen->videoClip && chosen->prefabs.empty())) chosen = &localizedContent.front();
  // The entry may go with the list if a handler below edits it.
  const ContentLocalizationData variant = *chosen;

  if (Engine::VideoPlayer* player = videoPlayer.Get()) {
    if (variant.videoClip) {
      player->SetSource(Engine::VideoSourceKind::Clip);
      player->SetClip(variant.videoClip);
      player->isLooping = videoLoop;
      playStateToken_.Remove();
      // The previous player goes with its listeners.
      syncedPlayer_ = std::make_shared<ARScene::SyncedVideoPlayerHandler>(player, ObjectRecord);
      playStateToken_ = syncedPlayer_->OnPlayStateChanged.Subscribe([self = Weak<ContentLocalization>()](ARScene::PlayState s) {
        if (ContentLocalization* me = self.Get()) me->OnPlayStateChanged(s);
      });
      // Fullscreen comes first and needs syncedPlayer_, which is why the player is built above.
      // Otherwise the plane shows the running video, the thumbnail or the first frame, in that
      // order of choice.
      if (onlyFullscreen && playOnActivation) {
        EnterFullscreenMode();
      } else if (videoPlane) {
        if (playOnActivation) {
          PlaySyncedVideo();
          // The handle is read again because PlaySyncedVideo raises an event, and a handler may
          // have removed the player.
          if (Engine::VideoPlayer* p = videoPlayer.Get()) ShowOnPlane(p->Texture());
        } else if (videoThumbnail) {
          ShowThumbnail();
        } else {
          SetFirstFrame();
        }
      }
    } else {
      // A variant without a clip needs neither the player nor its controls.
      player->GetNode().SetActive(false);
      if (Engine::Node* controls = videoControls.Get()) controls->SetActive(false);
    }
  }
  for (const auto& node : variant.prefabs)
    if (Engine::Node* n = node.Get()) n->SetActive(true);
}

// ---- playing ----

void ContentLocalization::SetFirstFrame() {
  // Gets a still picture by playing until one frame is ready and then pausing. It plays the player
  // directly, not through PlaySyncedVideo, so a mere preview does not raise the media pause for
  // other objects.
  Engine::VideoPlayer* player = videoPlayer.Get();
  if (!player || !player->Clip()) return;
  if (!player->IsActiveAndEnabled()) {
    // A player below this node enables after it: try again next frame.
    if (IsActiveAndEnabled() && !GetWorld().GetScheduler().IsActive(firstFrameRetry_))
      firstFrameRetry_ = GetWorld().GetScheduler().NextFrame([self = Weak<ContentLocalization>()] {
        if (ContentLocalization* me = self.Get()) me->SetFirstFrame();
      }, Anchor().Flag());
    return;
  }
  // Already showing a frame, or on its way to one.
  if (player->IsPlaying() || player->IsPaused()) return;
  // frameToken_ is shared with PlayVideo: whichever subscribes last takes over the next frame, so
  // preview and playback never both react to it.
  frameToken_.Remove();
  frameToken_ = player->OnFrameReady.Subscribe([self = Weak<ContentLocalization>()](std::int64_t) {
    ContentLocalization* me = self.Get();
    if (!me) return;
    me->frameToken_.Remove();
    Engine::VideoPlayer* p = me->videoPlayer.Get();
    if (!p) return;
    // Only one frame is wanted, so the token and the frame events are both switched off again
    // before the pause.
    p->sendFrameReadyEvents = false;
    p->Pause();
    Engine::Renderer* plane = me->videoPlane.Get();
    if (plane && plane->OwnMaterial() && p->Texture()) {
      // The size is set from the texture before the picture goes on the plane, so it does not
      // first appear stretched.
      me->SetAspectRatioImmediately(p->Texture()->Width(), p->Texture()->Height());
      me->ShowOnPlane(p->Texture());
      me->FadeIn();
    }
  });
  player->sendFrameReadyEvents = true;
  player->Play();
}

// Starts in two steps: the bare player runs until its first frame, which puts a picture on the
// plane, then it is paused and started again through PlaySyncedVideo. The second start is the one
// that asks other media to pause.
void ContentLocalization::PlayVideo() {
  RestartAspectRatio();
  Engine::VideoPlayer* player = videoPlayer.Get();
  if (player) {
    frameToken_.Remove();
    // Frame events must be on before Play, or the handler below would not hear of the first frame.
    player->sendFrameReadyEvents = true;
    frameToken_ = player->OnFrameReady.Subscribe([self = Weak<ContentLocalization>()](std::int64_t) {
      ContentLocalization* me = self.Get();
      if (!me) return;
      me->frameToken_.Remove();
      Engine::VideoPlayer* p = me->videoPlayer.Get();
      if (!p) return;
      p->sendFrameReadyEvents = false;
      if (me->videoThumbnail)
        me->ShowThumbnail();
      else if (me->videoPlane)
        me->ShowOnPlane(p->Texture());
      p->Pause();
      me->PlaySyncedVideo();
    });
    player->Play();
  }
  if (onlyFullscreen) EnterFullscreenMode();
}

void ContentLocalization::PauseVideo() {
  if (syncedPlayer_) syncedPlayer_->Pause();
}

void ContentLocalization::StopVideo() {
  if (!syncedPlayer_) return;
  if (Engine::VideoPlayer* player = syncedPlayer_->GetVideoPlayer()) player->Stop();
}

void ContentLocalization::PlaySyncedVideo() {
  if (!syncedPlayer_) return;
  // Raised before playing, so that other objects pause first. This happens even with
  // ignoreGlobalPause set, which only keeps this object from listening.
  if (ARScene::IVideoObjectServices* services = Services(GetWorld())) services->MediaPause().Raise(mediaInstanceId_);
  syncedPlayer_->Play();
}

void ContentLocalization::OnGlobalPauseTriggered(int objectInstanceID) {
  General::Logger::LogToConsole("Global pause received by " + std::to_string(mediaInstanceId_));
  // The sender hears its own event too. If the object with id 7 starts, it raises 7 and skips the
  // pause, while an object with id 8 pauses.
  if (objectInstanceID != mediaInstanceId_) PauseVideo();
}

void ContentLocalization::OnPlayStateChanged(ARScene::PlayState state) {
  switch (state) {
    case ARScene::PlayState::Stopped:
      SetIsPlaying(false);
      // After a stop the plane goes back to its resting picture: the thumbnail if there is one,
      // else the first frame, fetched anew.
      if (videoThumbnail && videoPlane)
        ShowThumbnail();
      else
        SetFirstFrame();
      break;
    case ARScene::PlayState::Paused: SetIsPlaying(false); break;
    case ARScene::PlayState::Playing:
      if (videoPlane) {
        SetIsPlaying(true);
        if (Engine::VideoPlayer* p = videoPlayer.Get()) ShowOnPlane(p->Texture());
        RestartAspectRatio();
      }
      break;
    case ARScene::PlayState::Validating: break;
  }
  UI::AbstractViewController* capture = CaptureViewLink::Of(GetWorld());
  // Each state change brings the controls up, except while the capture view is open, where they
  // would end up in the visitor's picture.
  if (!capture || !capture->isVisible) ShowUI();
}

void ContentLocalization::SetIsPlaying(bool playing) {
  if (Engine::Node* play = playButton.Get()) play->SetActive(!playing);
  if (Engine::Node* pause = pauseButton.Get()) pause->SetActive(playing);
}

// ---- the plane ----

void ContentLocalization::ShowOnPlane(const std::shared_ptr<Engine::Texture2D>& texture) {
  Engine::Renderer* plane = videoPlane.Get();
  Engine::Material* material = plane ? plane->OwnMaterial() : nullptr;
  if (material && texture) material->SetMainTexture(texture);
}

void ContentLocalization::ShowThumbnail() {
  if (!videoThumbnail) return;
  ShowOnPlane(videoThumbnail);
  SetAspectRatioImmediately(videoThumbnail->Width(), videoThumbnail->Height());
}

void ContentLocalization::SetTintAlpha(float alpha) {
  Engine::Renderer* plane = videoPlane.Get();
  Engine::Material* material = plane ? plane->OwnMaterial() : nullptr;
  if (!material) return;
  // Reads the present colour so that only its alpha changes; a material without the tint property
  // starts from white.
  glm::vec4 colour = material->HasColor(kTintColor) ? material->GetColor(kTintColor) : glm::vec4(1.0f);
  colour.a = alpha;
  material->SetColor(kTintColor, colour);
}

void ContentLocalization::FadeTint(float to, double seconds) {
  Engine::Renderer* plane = videoPlane.Get();
  Engine::Material* material = plane ? plane->OwnMaterial() : nullptr;
  if (!material) return;
  Engine::TweenManager& tweens = GetWorld().Tweens();
  // Two running fades would both write the alpha, so the old one ends first. The new one starts
  // from the alpha reached so far: a fade out cut off at 0.4 fades back in from 0.4, without a
  // jump.
  tweens.Kill(tintFade_);
  const float from = material->HasColor(kTintColor) ? material->GetColor(kTintColor).a : 1.0f;
  tintFade_ = tweens
                  .Float(from, to, seconds,
                         [self = Weak<ContentLocalization>()](float a) {
                           if (ContentLocalization* me = self.Get()) me->SetTintAlpha(a);
                         })
                  .SetTarget(Anchor().Flag())
                  .Handle();
}

void ContentLocalization::FadeIn() { FadeTint(1.0f, kFadeInSeconds); }
void ContentLocalization::FadeOut() { FadeTint(0.0f, kFadeOutSeconds); }

// Checks every frame and hides the plane while its material has no texture, so the visitor sees no
// blank surface. Without a material the plane is left as it is.
Engine::Routine ContentLocalization::TextureWatch() {
  auto self = Weak<ContentLocalization>();
  while (ContentLocalization* me = self.Get()) {
    Engine::Renderer* plane = me->videoPlane.Get();
    if (Engine::Material* material = plane ? plane->OwnMaterial() : nullptr)
      plane->SetEnabled(material->MainTexture() != nullptr);
    co_await Engine::Wait::NextFrame();
  }
}

// ---- aspect ratio ----

void ContentLocalization::SetAspectRatioImmediately(int width, int height) {
  Engine::VideoPlayer* player = videoPlayer.Get();
  // Sizes of zero or less are turned away, which also keeps the division below from dividing by
  // zero.
  if (!player || width <= 0 || height <= 0) return;
  // Starts from startScale_, not from the node's present scale, so repeated calls do not add up.
  // Only the width changes: with a start scale of 1, a 1920 by 1080 picture gives x = 1.78 and y =
  // 1.
  glm::vec3 scale = startScale_;
  scale.x *= static_cast<float>(width) / static_cast<float>(height);
  player->GetNode().SetLocalScale(scale);
  if (Engine::Canvas* canvas = uiCanvas.Get())
    if (auto* rect = canvas->GetNode().GetComponent<Engine::RectTransform>())
      rect->SetSizeDelta(glm::vec2(scale.x, scale.y));
}

void ContentLocalization::AbortAspectRatio() {
  StopRoutine(aspectRatio_);
  // An aborted measurement would otherwise block every later one.
  measuring_ = false;
}

void ContentLocalization::RestartAspectRatio() {
  AbortAspectRatio();
  // A request made while disabled is not kept; OnEnable starts a measurement of its own.
  if (IsActiveAndEnabled()) aspectRatio_ = StartRoutine(SetAspectRatioWhenTextureIsAvailable());
}

// Waits until the node is active and the player has a source, asks the player to prepare, waits
// for a texture, then corrects for the pixel shape and sets the scale. It ends quietly if the
// component or the player goes away.
Engine::Routine ContentLocalization::SetAspectRatioWhenTextureIsAvailable() {
  auto self = Weak<ContentLocalization>();
  {
    ContentLocalization* me = self.Get();
    if (!me || !me->videoPlane || !me->videoPlayer) co_return;
  }
  while (true) {
    ContentLocalization* me = self.Get();
    if (!me) co_return;
    Engine::VideoPlayer* p = me->videoPlayer.Get();
    if (!p) co_return;
    // A clip or a URL will do as a source. measuring_ holds a second measurement back until the
    // first is done.
    const bool waiting = !me->GetNode().ActiveInHierarchy() || (!p->Clip() && p->Url().empty()) || me->measuring_;
    if (!waiting) break;
    co_await Engine::Wait::Seconds(kWaitStepSeconds);
  }
  if (ContentLocalization* me = self.Get()) {
    me->measuring_ = true;
    if (Engine::VideoPlayer* p = me->videoPlayer.Get()) p->Prepare();
  }
  while (true) {
    ContentLocalization* me = self.Get();
    Engine::VideoPlayer* p = me ? me->videoPlayer.Get() : nullptr;
    if (!p) {
      // Leaving the flag set here would make every later measurement wait until an abort clears
      // it.
      if (me) me->measuring_ = false;
      co_return;
    }
    if (p->Texture() || p->IsPrepared()) break;
    co_await Engine::Wait::NextFrame();
  }
  ContentLocalization* me = self.Get();
  Engine::VideoPlayer* p = me ? me->videoPlayer.Get() : nullptr;
  if (!me || !p) co_return;
  me->measuring_ = false;
  // Prepared without a picture: nothing to measure; the next restart measures again.
  if (!p->Texture()) co_return;
  double w = p->Texture()->Width();
  double h = p->Texture()->Height();
  if (p->PixelAspectRatioDenominator() != 0) {
    // Pixels may not be square. The correction always enlarges one side: 720 by 480 at 32:27
    // becomes 853 by 480, and at 8:9 it becomes 720 by 540. A ratio of zero or less changes
    // nothing.
    const double r = static_cast<double>(p->PixelAspectRatioNumerator()) / p->PixelAspectRatioDenominator();
    if (r > 1.0)
      w *= r;
    else if (r > 0.0)
      h /= r;
  }
  me->SetAspectRatioImmediately(static_cast<int>(std::nearbyint(w)), static_cast<int>(std::nearbyint(h)));
}

// ---- on-surface controls ----

Engine::CanvasGroup* ContentLocalization::ControlsGroup() const { return controlsGroup_.Get(); }

// Fades the controls from their present alpha. With usableAfter they take input only once the fade
// has run to its end, not when it is killed on the way.
void ContentLocalization::FadeControls(float to, bool usableAfter) {
  Engine::CanvasGroup* group = ControlsGroup();
  if (!group) return;
  isFading_ = true;
  Engine::TweenManager& tweens = GetWorld().Tweens();
  tweens.Kill(controlsFade_);
  auto self = Weak<ContentLocalization>();
  auto weakGroup = group->Weak<Engine::CanvasGroup>();
  controlsFade_ = tweens
                      .Float(group->Alpha(), to, kControlsFadeSeconds,
                             [weakGroup](float a) {
                               if (Engine::CanvasGroup* g = weakGroup.Get()) g->SetAlpha(a);
                             })
                      .OnComplete([self, weakGroup, usableAfter] {
                        if (ContentLocalization* me = self.Get()) me->isFading_ = false;
                        if (Engine::CanvasGroup* g = weakGroup.Get(); g && usableAfter) {
                          g->SetBlocksRaycasts(true);
                          g->SetInteractable(true);
                        }
                      })
                      .OnKill([self] {
                        if (ContentLocalization* me = self.Get()) me->isFading_ = false;
                      })
                      .SetTarget(Anchor().Flag())
                      .Handle();
}

void ContentLocalization::ShowUI() {
  // Needs a persona that may use the media controls. A call during a fade is dropped and does not
  // restart the hiding time either.
  if (!Data::UserManager::CurrentPersona()->Can(Data::Access::MediaControls) || !ControlsGroup() || isFading_) return;
  controlsShownAt_ = GetWorld().GetClock().Time();
  // One hide routine serves repeated calls. A later ShowUI only moves controlsShownAt_ on, and the
  // running routine reads it each frame, so the time counts from the last showing.
  if (!GetWorld().GetScheduler().IsActive(hideControls_) && GetNode().ActiveInHierarchy() && IsActiveAndEnabled())
    hideControls_ = StartRoutine(HideControlsRoutine());
  FadeControls(1.0f, true);
}

Engine::Routine ContentLocalization::HideControlsRoutine() {
  auto self = Weak<ContentLocalization>();
  while (true) {
    ContentLocalization* me = self.Get();
    if (!me) co_return;
    if (me->GetNode().ActiveInHierarchy() &&
        me->GetWorld().GetClock().Time() - me->controlsShownAt_ >= kControlsHideAfterSeconds) {
      // Cleared before hiding, so a ShowUI from here on finds no active routine and starts a new
      // one.
      me->hideControls_ = {};
      me->HideUI();
      co_return;
    }
    co_await Engine::Wait::NextFrame();
  }
}

void ContentLocalization::HideUI() {
  // The timed hiding applies only while the video plays; on a paused or stopped video the controls
  // stay up. The capture view calls ForceHideUI instead, which skips this check.
  if (Engine::VideoPlayer* player = videoPlayer.Get(); player && player->IsPlaying()) ForceHideUI();
}

void ContentLocalization::ForceHideUI() {
  Engine::CanvasGroup* group = ControlsGroup();
  // Already invisible controls need no fade.
  if (!group || group->Alpha() <= 0.0f) return;
  FadeControls(0.0f, false);
}

// ---- fullscreen ----

void ContentLocalization::EnterFullscreenMode() {
  // While the AR scenes are still being set up, a request for fullscreen is dropped, not kept for
  // later.
  const bool building = ARScene::ARSceneManager::isInstantiated() && ARScene::ARSceneManager::Instance() &&
                        ARScene::ARSceneManager::Instance()->areARscenesInitializing;
  if (isFullscreen_ || building || !syncedPlayer_) return;
  isFullscreen_ = true;
  EnterFullScreen.Raise(true);
  ARScene::IVideoObjectServices* services = Services(GetWorld());
  if (services) {
    // Subscribes before the viewer is shown, so that its closing cannot be missed.
    fullscreenClosingToken_.Remove();
    fullscreenClosingToken_ = services->OnFullscreenWillClose().Subscribe([self = Weak<ContentLocalization>()] {
      if (ContentLocalization* me = self.Get()) me->ResumeARVideo();
    });
    services->ShowFullscreenViewer();
  }
  Engine::VideoPlayer* player = syncedPlayer_->GetVideoPlayer();
  // Read before the routine below calls Play, which would hide whether the video had been running.
  const bool wasPlaying = player && player->IsPlaying();
  StopRoutine(fullscreen_);
  if (IsActiveAndEnabled()) fullscreen_ = StartRoutine(FullscreenRoutine(wasPlaying));
  // A guide also sends the command over the synced video channel, naming the object by its
  // record's id, or by empty text when it has no record.
  if (IsGuide())
    if (ARScene::ISyncedVideoChannel* channel = ARScene::ISyncedVideoChannel::Registered(GetWorld())) {
      ARScene::SyncedVideoCommand command;
      command.command = ARScene::SyncedVideoCommandType::showFullscreenARVideo;
      command.stringParam = ObjectRecord ? ObjectRecord->objectID.Text() : std::string();
      command.numParam = 1;
      command.floatParam = 0;
      channel->SendSyncedCommand(command.command, command, kFullscreenCommandDelay, false, {}, true);
    }
  if (playOnActivation && !(syncedPlayer_ && syncedPlayer_->IsPlaying())) PlaySyncedVideo();
}

Engine::Routine ContentLocalization::FullscreenRoutine(bool wasPlaying) {
  auto self = Weak<ContentLocalization>();
  // Looks the player up afresh on each use, as the component or its synced player may go away
  // during a wait.
  auto playerOf = [self]() -> Engine::VideoPlayer* {
    ContentLocalization* me = self.Get();
    return me && me->syncedPlayer_ ? me->syncedPlayer_->GetVideoPlayer() : nullptr;
  };
  if (Engine::VideoPlayer* p = playerOf()) p->Play();
  // Play is asked for again at each step until the player reports that it is prepared; only then
  // can the viewer be given the media.
  while (Engine::VideoPlayer* p = playerOf()) {
    if (p->IsPrepared()) break;
    p->Play();
    co_await Engine::Wait::Seconds(kWaitStepSeconds);
  }
  // Playing was only needed to get the player prepared, so a video that stood still before is
  // paused again.
  if (!wasPlaying)
    if (Engine::VideoPlayer* p = playerOf()) p->Pause();
  ContentLocalization* me = self.Get();
  if (!me || !me->syncedPlayer_) co_return;
  if (ARScene::IVideoObjectServices* services = Services(me->GetWorld()))
    services->SetFullscreenMedia(me->syncedPlayer_->Weak());
}

// Gives the clip straight to the viewer, without the synced player, isFullscreen_ or the
// fullscreen events that EnterFullscreenMode uses.
void ContentLocalization::PlayVideoInFullscreen() {
  Engine::VideoPlayer* player = videoPlayer.Get();
  if (!player || !player->Clip()) return;
  // Viewer() is reached through the concrete class, so with any other registered services, or
  // none, the cast gives null and nothing is shown.
  auto* services = dynamic_cast<VideoObjectServices*>(Services(GetWorld()));
  FullscreenMediaController* viewer = services ? services->Viewer() : nullptr;
  if (!viewer) return;
  viewer->PlayVideoClip(player->Clip());
  viewer->ShowView(true);
}

// Runs when the viewer is about to close and allows fullscreen to be entered again. A video meant
// only for fullscreen is paused; otherwise this leaves playback as it is and puts the texture back
// on the plane with a fresh measurement.
void ContentLocalization::ResumeARVideo() {
  isFullscreen_ = false;
  ExitFullScreen.Raise(false);
  fullscreenClosingToken_.Remove();
  if (onlyFullscreen) PauseVideo();
  if (videoPlane) {
    if (Engine::VideoPlayer* p = videoPlayer.Get()) ShowOnPlane(p->Texture());
    if (GetNode().ActiveInHierarchy()) RestartAspectRatio();
  }
}

}  // namespace Mirvel::Content
