/*
 * Shows a scene object's video on a surface, with playback controls that fade in and out and a
 * fullscreen mode. DownloadContent fetches the clip or file, OnLoaded gives it to the player and
 * creates the handler, and play, pause and seek from the controls go through that handler, whose
 * state changes come back to OnPlayStateChanged. The surface stays invisible until
 * SetAspectRatioImmediately has sized it. Much of the work finishes later, in waits, fades and
 * listeners, which look this object up again through a weak pointer because it can be gone by
 * then.
 */
#include "ar/scene/VideoPrefabBehaviour.h"

#include <cmath>
#include <utility>

#include "ar/scene/ARSceneManager.h"
#include "ar/scene/SceneAccess.h"
#include "ar/scene/SyncedVideoCollaborators.h"
#include "ar/scene/SyncedVideoPlayerHandler.h"
#include "ar/scene/VideoObjectCollaborators.h"
#include "ar/scene/VideoSources.h"
#include "data/Access.h"
#include "data/AssetDownloadResult.h"
#include "data/Personas.h"
#include "data/SceneObjectRecord.h"
#include "data/UploadDownloadManager.h"
#include "data/UserManager.h"
#include "engine/AudioSource.h"
#include "engine/BoxCollider.h"
#include "engine/Button.h"
#include "engine/Canvas.h"
#include "engine/CanvasGroup.h"
#include "engine/CloneMap.h"
#include "engine/Image.h"
#include "engine/Material.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/Renderer.h"
#include "engine/Texture2D.h"
#include "engine/VideoPlayer.h"
#include "engine/World.h"
#include "frame/WeakRegistration.h"

namespace Mirvel::ARScene {

namespace {

template <class P>
bool PersonaIs() {
  // A null persona gives false, and a class derived from P counts as P.
  return dynamic_cast<const P*>(Data::UserManager::CurrentPersona().get()) != nullptr;
}

IVideoObjectServices* Services(Engine::World& world) { return IVideoObjectServices::Registered(world); }

}  // namespace

void IVideoObjectServices::Register(Engine::World& world, Engine::WeakPtr<IVideoObjectServices> services) {
  General::internal::RegisterWeak(world, std::move(services));
}
IVideoObjectServices* IVideoObjectServices::Registered(Engine::World& world) {
  return General::internal::RegisteredWeak<IVideoObjectServices>(world);
}

// Takes over the authored references only. The handler, the tokens and the state of running fades
// and waits are not copied, so a clone does not share the original's playback. Until OnCloned
// runs, the copied node and component pointers still name the original's.
VideoPrefabBehaviour::VideoPrefabBehaviour(const VideoPrefabBehaviour& other)
    : AbstractSceneObjectBehaviour(other),
      _videoMaterial(other._videoMaterial),
      _transparentVideoMaterial(other._transparentVideoMaterial),
      uiCanvas(other.uiCanvas),
      playButtonIcon(other.playButtonIcon),
      playSprite(other.playSprite),
      pauseSprite(other.pauseSprite),
      front(other.front),
      frontRenderer(other.frontRenderer),
      videoPlayer(other.videoPlayer),
      fullscreenButton(other.fullscreenButton),
      audioSource(other.audioSource) {}

VideoPrefabBehaviour::~VideoPrefabBehaviour() = default;

// Turns each pointer into the hierarchy into its counterpart in the clone. Materials and sprites
// are left out because clones share them.
void VideoPrefabBehaviour::OnCloned(const Engine::CloneMap& map) {
  uiCanvas = map.Map(uiCanvas);
  playButtonIcon = map.Map(playButtonIcon);
  front = map.Map(front);
  frontRenderer = map.Map(frontRenderer);
  videoPlayer = map.Map(videoPlayer);
  fullscreenButton = map.Map(fullscreenButton);
  audioSource = map.Map(audioSource);
}

// ---- small tests ----

bool VideoPrefabBehaviour::HasMediaControls() const {
  return Data::UserManager::CurrentPersona()->Can(Data::Access::MediaControls);
}
bool VideoPrefabBehaviour::IsGuide() const { return PersonaIs<Data::Guide>(); }
bool VideoPrefabBehaviour::IsGuest() const { return PersonaIs<Data::Guest>(); }

bool VideoPrefabBehaviour::EditMode() const { return SceneAccess::IsEditMode(); }

Engine::VideoPlayer* VideoPrefabBehaviour::GetVideoPlayer() const { return videoPlayer.Get(); }

// ---- lifecycle ----

void VideoPrefabBehaviour::Awake() {
  if (auto* box = GetNode().GetComponent<Engine::BoxCollider>()) _boxCollider = box->Weak<Engine::BoxCollider>();
  if (Engine::Canvas* canvas = uiCanvas.Get()) {
    if (auto* rect = canvas->GetNode().GetComponent<Engine::RectTransform>())
      uiCanvasRectTransform = rect->Weak<Engine::RectTransform>();
    if (auto* group = canvas->GetNode().GetComponent<Engine::CanvasGroup>())
      uiCanvasGroup = group->Weak<Engine::CanvasGroup>();
  }
  Engine::Node* surface = front.Get();
  if (!frontRenderer && surface)
    if (auto* r = surface->GetComponent<Engine::Renderer>()) frontRenderer = r->Weak<Engine::Renderer>();

  // Showing the toolbar can go with a change of edit mode, so SetUIVisible tests that mode again
  // each time.
  if (ARSceneManager::isInstantiated())
    if (ARSceneManager* scenes = ARSceneManager::Instance(); scenes && scenes->editor)
      toolbarToken_ = scenes->editor->OnShowToolbar().Subscribe([self = Weak<VideoPrefabBehaviour>()] {
        if (VideoPrefabBehaviour* me = self.Get()) me->SetUIVisible();
      });

  // Invisible until the aspect ratio is known.
  if (Engine::Renderer* r = frontRenderer.Get()) r->SetEnabled(false);
  // Taken before any sizing. SetAspectRatioImmediately multiplies this value and not the current
  // scale, so repeated sizing does not add up.
  if (surface) _localScaleAtStart = surface->LocalScale();

  const bool controls = HasMediaControls();
  if (!controls) SetCanvasGroup(0.0f, false);
  if (Engine::Canvas* canvas = uiCanvas.Get()) canvas->GetNode().SetActive(controls);

  if (ISyncedVideoChannel* channel = ISyncedVideoChannel::Registered(GetWorld()))
    fullscreenCommandToken_ = channel->AddCommandListener(
        SyncedVideoCommandType::showFullscreenARVideo, [self = Weak<VideoPrefabBehaviour>()](const SyncedVideoCommand& c) {
          if (VideoPrefabBehaviour* me = self.Get()) me->OnShowFullscreenARVideo(c);
        });
  if (IVideoObjectServices* services = Services(GetWorld())) {
    mediaInstanceId_ = services->NewMediaInstanceId();
    mediaPauseToken_ = services->MediaPause().Subscribe([self = Weak<VideoPrefabBehaviour>()](int id) {
      VideoPrefabBehaviour* me = self.Get();
      // The player that starts raises the pause with its own id, and this test keeps it from
      // pausing itself.
      if (me && id != me->mediaInstanceId_) me->PauseSyncedVideo();
    });
  }
}

// Runs again at each activation: OnDisable hid the surface, and SetAspectRatio brings it back once
// the size is known. Before loading, the player has no source, so the first-frame and sizing steps
// return early; OnLoaded then calls SetFirstFrame itself.
void VideoPrefabBehaviour::OnEnable() {
  Engine::Node* surface = front.Get();
  if (!frontRenderer && surface)
    if (auto* r = surface->GetComponent<Engine::Renderer>()) frontRenderer = r->Weak<Engine::Renderer>();
  SetFirstFrame();
  SetUIVisible();
  SetAspectRatio();
}

void VideoPrefabBehaviour::OnDisable() {
  if (Engine::Renderer* r = frontRenderer.Get()) r->SetEnabled(false);
}

// Fades, waits, the autoplay call and the listeners are stopped first, so that none of them meets
// a half torn down object; the base class has its turn last.
void VideoPrefabBehaviour::OnDestroy() {
  Engine::TweenManager& tweens = GetWorld().Tweens();
  tweens.Kill(surfaceFade_);
  tweens.Kill(controlsFade_);
  Engine::Scheduler& scheduler = GetWorld().GetScheduler();
  scheduler.Abort(_waitForPreparedRoutine);
  scheduler.Abort(_aspectRatioWait);
  scheduler.Abort(autoplayCall_);
  scheduler.Abort(fullscreenRoutine_);
  _isSettingAspectRatio = false;
  for (Engine::EventToken* token : {&firstFrameToken_, &playStateToken_, &fullscreenClosingToken_, &toolbarToken_,
                                    &fullscreenCommandToken_, &mediaPauseToken_})
    token->Remove();
  // The handler takes its command listeners with it.
  _syncedVideoPlayerHandler.reset();
  AbstractSceneObjectBehaviour::OnDestroy();
}

// ---- loading ----

void VideoPrefabBehaviour::DownloadContent(OnComplete onComplete, OnProgress onProgress) {
  const std::shared_ptr<Data::SceneObjectRecord> record = ObjectRecord;
  isAlphaPackedVideo = record && record->isAlphaPackedVideo;
  // An object without a video has nothing to fetch: it reports full progress and success, so it
  // does not count as a failed load.
  if (!record || record->videoPath.empty()) {
    if (onProgress) onProgress(1.0f);
    if (onComplete) onComplete(Results::Success);
    return;
  }
  if (Engine::Node* surface = front.Get()) {
    if (!videoPlayer)
      if (auto* p = surface->GetComponent<Engine::VideoPlayer>()) videoPlayer = p->Weak<Engine::VideoPlayer>();
    if (!frontRenderer)
      if (auto* r = surface->GetComponent<Engine::Renderer>()) frontRenderer = r->Weak<Engine::Renderer>();
  }
  auto self = Weak<VideoPrefabBehaviour>();
  Own(OnPickedUp.Subscribe([self] {
    if (VideoPrefabBehaviour* me = self.Get()) me->_isPickedUp = true;
  }));
  Own(OnDropped.Subscribe([self] {
    VideoPrefabBehaviour* me = self.Get();
    if (!me) return;
    me->_isPickedUp = false;
    me->ShowUI();
    if (Engine::VideoPlayer* p = me->videoPlayer.Get(); p && p->IsPrepared()) {
      p->SetTime(0);
      p->Pause();
    }
  }));
  Data::UploadDownloadManager::LoadAsset(
      Data::AssetKind::VideoClip, record->videoPath,
      [self, onComplete, onProgress](std::shared_ptr<Data::AssetDownloadResult> result) {
        VideoPrefabBehaviour* me = self.Get();
        // A usable result has a clip or a non-empty path. If the object has gone in the meantime,
        // failure is still reported, so the caller is not left waiting.
        const bool usable = result && (result->videoClip || (result->videoPath && !result->videoPath->empty()));
        if (!me || !usable) {
          if (onProgress) onProgress(1.0f);
          if (onComplete) onComplete(Results::Failure);
          return;
        }
        me->OnLoaded(result, onComplete, onProgress);
      },
      [onComplete, onProgress](Data::UploadDownloadHandlerStatus, const Data::UploadDownloadError&) {
        if (onProgress) onProgress(1.0f);
        if (onComplete) onComplete(Results::Failure);
      },
      onProgress);
}

// Takes the result in a fixed order: material, source, audio, handler, first frame. The source
// must be in place before SetFirstFrame, which returns without one, and the state listener before
// anything plays through the handler.
void VideoPrefabBehaviour::OnLoaded(const std::shared_ptr<Data::AssetDownloadResult>& result,
                                    const OnComplete& onComplete, const OnProgress& /*onProgress*/) {
  // A record that says alpha-packed stays so: not every source knows the flag.
  isAlphaPackedVideo = (ObjectRecord && ObjectRecord->isAlphaPackedVideo) || result->isTransparentVideo;
  SetSurfaceMaterial(isAlphaPackedVideo ? _transparentVideoMaterial : _videoMaterial);
  // An alpha-packed frame is twice as wide as the picture it shows, so a collider 2 wide becomes 1
  // wide.
  if (isAlphaPackedVideo)
    if (Engine::BoxCollider* box = _boxCollider.Get()) box->size.x *= 0.5f;

  Engine::VideoPlayer* player = videoPlayer.Get();
  if (player) {
    if (result->videoClip) {
      player->SetSource(Engine::VideoSourceKind::Clip);
      player->SetClip(VideoSources::ClipOf(*result->videoClip));
    } else {
      player->SetSource(Engine::VideoSourceKind::Url);
      player->SetUrl(VideoSources::LocalPathOf(*result->videoPath));
    }
    // The track count is asked only of a clip; a path with an audio target gets one track routed
    // whatever the file holds.
    const bool silentClip = result->videoClip && player->AudioTrackCount() == 0;
    Engine::AudioSource* target = audioSource.Get();
    if (silentClip || !target) {
      player->audioOutputMode = Engine::VideoAudioOutputMode::None;
    } else {
      player->audioOutputMode = Engine::VideoAudioOutputMode::AudioSource;
      player->SetControlledAudioTrackCount(1);
      player->EnableAudioTrack(0, true);
      player->SetTargetAudioSource(0, target);
    }
    _syncedVideoPlayerHandler = std::make_shared<SyncedVideoPlayerHandler>(player, ObjectRecord);
    playStateToken_ = _syncedVideoPlayerHandler->OnPlayStateChanged.Subscribe(
        [self = Weak<VideoPrefabBehaviour>()](PlayState state) {
          if (VideoPrefabBehaviour* me = self.Get()) me->OnPlayStateChanged(state);
        });
    // An object in the user's hand skips the play and pause of SetFirstFrame; if the player
    // already has a picture, that goes on the surface directly.
    if (!_isPickedUp) {
      SetFirstFrame();
    } else if (player->IsPrepared() && player->Texture()) {
      SwitchToTransparentMaterialIfNeeded();
      ApplyOutputTexture();
      if (IsActiveAndEnabled()) SetAspectRatio();
    }
  }
  if (Engine::Button* button = fullscreenButton.Get())
    button->GetNode().SetActive(ObjectRecord && ObjectRecord->allowFullscreenPlayback);
  if (onComplete) onComplete(Results::Success);
}

// ---- surface ----

Engine::Material* VideoPrefabBehaviour::SurfaceMaterial() const {
  Engine::Renderer* r = frontRenderer.Get();
  return r ? r->OwnMaterial() : nullptr;
}

void VideoPrefabBehaviour::SetSurfaceMaterial(const std::shared_ptr<Engine::Material>& material) {
  Engine::Renderer* r = frontRenderer.Get();
  if (!r || !material) return;
  r->SetSharedMaterial(material);
}

void VideoPrefabBehaviour::SetAlpha(float alpha) {
  Engine::Material* material = SurfaceMaterial();
  if (!material) return;
  // Only the alpha changes; a material without the colour property starts from white.
  glm::vec4 colour = material->HasColor(ColorProp) ? material->GetColor(ColorProp) : glm::vec4(1.0f);
  colour.a = alpha;
  material->SetColor(ColorProp, colour);
}

// Starts from the current alpha, so a fade that replaces another goes on from where that one
// stood. The earlier one is killed because both would write the same alpha. Without a colour
// property the start equals the goal.
void VideoPrefabBehaviour::FadeTo(float alpha, double seconds, bool stopAfter) {
  Engine::Material* material = SurfaceMaterial();
  if (!material) return;
  Engine::TweenManager& tweens = GetWorld().Tweens();
  tweens.Kill(surfaceFade_);
  const float from = material->HasColor(ColorProp) ? material->GetColor(ColorProp).a : alpha;
  auto self = Weak<VideoPrefabBehaviour>();
  auto& tween = tweens
                    .Float(from, alpha, seconds,
                           [self](float a) {
                             if (VideoPrefabBehaviour* me = self.Get()) me->SetAlpha(a);
                           })
                    .SetEase(Engine::Ease::Linear)
                    .SetTarget(Anchor().Flag());
  // Stopping waits for the end of the fade, so the last picture stays on the surface while it
  // pales.
  if (stopAfter)
    tween.OnComplete([self] {
      VideoPrefabBehaviour* me = self.Get();
      if (Engine::VideoPlayer* p = me ? me->videoPlayer.Get() : nullptr) p->Stop();
    });
  surfaceFade_ = tween.Handle();
}

void VideoPrefabBehaviour::FadeIn() { FadeTo(1.0f, kFadeInSeconds, false); }
void VideoPrefabBehaviour::FadeOut() { FadeTo(0.0f, kFadeOutSeconds, true); }

void VideoPrefabBehaviour::ApplyOutputTexture() {
  Engine::VideoPlayer* player = videoPlayer.Get();
  Engine::Material* material = SurfaceMaterial();
  if (player && material && player->Texture()) material->SetMainTexture(player->Texture());
}

void VideoPrefabBehaviour::SwitchToTransparentMaterialIfNeeded() {
  if (!isAlphaPackedVideo || !_transparentVideoMaterial) return;
  Engine::Renderer* r = frontRenderer.Get();
  if (!r) return;
  const std::shared_ptr<Engine::Material>& current = r->SharedMaterial();
  // Compared by name, so a surface that already carries a material of that name keeps it.
  if (!current || current->Name() != _transparentVideoMaterial->Name()) SetSurfaceMaterial(_transparentVideoMaterial);
}

// Gets a still picture by playing until the first frame arrives; OnFirstFrame then pauses. A
// playing or paused player is left alone, since this step would disturb its state.
void VideoPrefabBehaviour::SetFirstFrame() {
  Engine::VideoPlayer* player = videoPlayer.Get();
  if (!player || player->IsPlaying() || player->IsPaused()) return;
  // A player under an inactive root refuses to play; the enable step comes back here.
  if (!player->IsActiveAndEnabled()) return;
  if (!player->Clip() && player->Url().empty()) return;
  // Dropping an earlier subscription keeps a repeated call from leaving two listeners. The new one
  // and the frame events must be in place before Play, or the first frame could pass unnoticed.
  firstFrameToken_.Remove();
  player->sendFrameReadyEvents = true;
  firstFrameToken_ = player->OnFrameReady.Subscribe([self = Weak<VideoPrefabBehaviour>()](std::int64_t) {
    if (VideoPrefabBehaviour* me = self.Get()) me->OnFirstFrame();
  });
  player->Play();
}

void VideoPrefabBehaviour::OnFirstFrame() {
  // Removed first, so later frames do not come here and pause a video that is meant to play.
  firstFrameToken_.Remove();
  Engine::VideoPlayer* player = videoPlayer.Get();
  if (!player) return;
  player->sendFrameReadyEvents = false;
  player->Pause();
  const std::shared_ptr<Engine::Texture2D>& texture = player->Texture();
  if (!frontRenderer || !SurfaceMaterial() || !texture) return;
  // A packed frame of 3840 x 1080 counts as 1920 x 1080. The pixel aspect ratio is not used here;
  // the routine behind SetAspectRatio takes it into account.
  const int width = isAlphaPackedVideo ? texture->Width() / 2 : texture->Width();
  SetAspectRatioImmediately(width, texture->Height());
  ApplyOutputTexture();
  FadeIn();
}

// Turns the texture's size into the size to show. Wide pixels stretch the width and narrow ones
// the height, so the pixel ratio does not make either side smaller: 720 x 576 at 16:15 gives 768 x
// 576, and 720 x 480 at 8:9 gives 720 x 540. A zero numerator or denominator leaves the size as it
// is.
glm::ivec2 VideoPrefabBehaviour::DisplaySize(int textureWidth, int textureHeight, bool alphaPacked,
                                             std::uint32_t parNumerator, std::uint32_t parDenominator) {
  double width = alphaPacked ? textureWidth * 0.5 : textureWidth;
  double height = textureHeight;
  if (parDenominator != 0) {
    const double ratio = static_cast<double>(parNumerator) / parDenominator;
    // The packed half is taken above; halving again for wide pixels would
    // show an alpha-packed video at half its width.
    if (ratio > 1.0)
      width *= ratio;
    else if (ratio > 0.0)
      height /= ratio;
  }
  // std::nearbyint rounds halves to the even neighbour in the default mode.
  return {static_cast<int>(std::nearbyint(width)), static_cast<int>(std::nearbyint(height))};
}

void VideoPrefabBehaviour::SetAspectRatio(const std::shared_ptr<Engine::Texture2D>&) {
  Engine::VideoPlayer* player = videoPlayer.Get();
  // One wait at a time: the flag turns further calls away until the routine has set the size.
  if (!player || (!player->Clip() && player->Url().empty()) || _isSettingAspectRatio) return;
  // Set before the routine starts: if that ran through at once, setting the flag afterwards would
  // undo its reset and block later calls.
  _isSettingAspectRatio = true;
  // On the world's scheduler: the wait outlives a deactivation of the object.
  _aspectRatioWait = GetWorld().GetScheduler().StartRoutine(SetAspectRatioWhenTextureIsAvailable(), Anchor().Flag());
}

Engine::Routine VideoPrefabBehaviour::SetAspectRatioWhenTextureIsAvailable() {
  auto self = Weak<VideoPrefabBehaviour>();
  // Looked up afresh after each wait, because the player or this object can be gone by then.
  auto playerOf = [self]() -> Engine::VideoPlayer* {
    VideoPrefabBehaviour* me = self.Get();
    return me ? me->videoPlayer.Get() : nullptr;
  };
  while (true) {
    Engine::VideoPlayer* p = playerOf();
    if (!p) co_return;
    if (p->Clip() || !p->Url().empty()) break;
    co_await Engine::Wait::Seconds(kWaitStepSeconds);
  }
  if (Engine::VideoPlayer* p = playerOf()) p->Prepare();
  while (true) {
    Engine::VideoPlayer* p = playerOf();
    if (!p) co_return;
    // Either is enough: a texture gives its own size, and for a prepared player without one the
    // player's width and height are used.
    if (p->Texture() || p->IsPrepared()) break;
    co_await Engine::Wait::Seconds(kWaitStepSeconds);
  }
  VideoPrefabBehaviour* me = self.Get();
  Engine::VideoPlayer* p = playerOf();
  if (!me || !p) co_return;
  const int textureWidth = p->Texture() ? p->Texture()->Width() : p->Width();
  const int textureHeight = p->Texture() ? p->Texture()->Height() : p->Height();
  const glm::ivec2 size = DisplaySize(textureWidth, textureHeight, me->isAlphaPackedVideo,
                                      p->PixelAspectRatioNumerator(), p->PixelAspectRatioDenominator());
  me->SetAspectRatioImmediately(size.x, size.y);
  me->_isSettingAspectRatio = false;
}

void VideoPrefabBehaviour::SetAspectRatioImmediately(int width, int height) {
  Engine::Node* surface = front.Get();
  Engine::RectTransform* rect = uiCanvasRectTransform.Get();
  // A height of zero would divide by zero, and both the surface and the canvas rect are needed;
  // otherwise nothing changes, the renderer's state included.
  if (!surface || !rect || height == 0) return;
  // The height keeps its starting scale and the width follows the ratio: 1920 x 1080 with a
  // starting scale of 1 gives about 1.78. The canvas rect gets the same two numbers.
  const float x = static_cast<float>(width) / static_cast<float>(height) * _localScaleAtStart.x;
  surface->SetLocalScale(glm::vec3(x, _localScaleAtStart.y, _localScaleAtStart.z));
  rect->SetSizeDelta(glm::vec2(x, _localScaleAtStart.y));
  if (Engine::Renderer* r = frontRenderer.Get()) r->SetEnabled(true);
}

// ---- scene hooks ----

void VideoPrefabBehaviour::OnSceneActivated() {
  if (Engine::Button* button = fullscreenButton.Get())
    button->GetNode().SetActive(ObjectRecord && ObjectRecord->allowFullscreenPlayback);
  Engine::Scheduler& scheduler = GetWorld().GetScheduler();
  // A second activation within the delay replaces the pending call, so the video is not started
  // twice.
  scheduler.Abort(autoplayCall_);
  autoplayCall_ = scheduler.After(
      kAutoplayDelaySeconds,
      [self = Weak<VideoPrefabBehaviour>()] {
        VideoPrefabBehaviour* me = self.Get();
        if (!me) return;
        // Autoplay goes through PlaySyncedVideo and so raises the media pause for other videos;
        // without it only the still picture is fetched.
        if (me->ObjectRecord && me->ObjectRecord->autoPlay)
          me->PlaySyncedVideo();
        else
          me->SetFirstFrame();
      },
      Anchor().Flag());
}

void VideoPrefabBehaviour::OnSceneDeactivated() {
  // Paused at once but stopped only when the fade ends, so a still picture fades out.
  if (Engine::VideoPlayer* p = videoPlayer.Get()) p->Pause();
  FadeOut();
}

void VideoPrefabBehaviour::OnAddedToScene() {
  // A fade-out still running would overwrite the full alpha set next and stop the player at its
  // end.
  GetWorld().Tweens().Kill(surfaceFade_);
  SetAlpha(1.0f);
  if (!IsActiveAndEnabled()) return;
  StopRoutine(_waitForPreparedRoutine);
  _waitForPreparedRoutine = StartRoutine(WaitForPreparedRoutine());
}

// Polls until the handler's player is prepared, then shows and plays the video. The loop also
// waits while there is no handler, so this may start before OnLoaded has made one.
Engine::Routine VideoPrefabBehaviour::WaitForPreparedRoutine() {
  auto self = Weak<VideoPrefabBehaviour>();
  auto playerOf = [self]() -> Engine::VideoPlayer* {
    VideoPrefabBehaviour* me = self.Get();
    SyncedVideoPlayerHandler* handler = me ? me->_syncedVideoPlayerHandler.get() : nullptr;
    return handler ? handler->GetVideoPlayer() : nullptr;
  };
  if (Engine::VideoPlayer* p = playerOf()) p->Prepare();
  while (true) {
    Engine::VideoPlayer* p = playerOf();
    if (p && p->IsPrepared()) break;
    co_await Engine::Wait::Seconds(kWaitStepSeconds);
  }
  VideoPrefabBehaviour* me = self.Get();
  if (!me) co_return;
  // The material has to be right before the texture goes on, since ApplyOutputTexture writes to
  // the one now on the surface.
  me->SwitchToTransparentMaterialIfNeeded();
  me->ApplyOutputTexture();
  me->SetAspectRatio();
  if (Engine::VideoPlayer* p = playerOf()) p->Play();
}

// ---- controls ----

void VideoPrefabBehaviour::SetUIVisible() {
  Engine::Canvas* canvas = uiCanvas.Get();
  // Edit mode hides the controls even from personas who may use them; the fullscreen button's own
  // switch depends on the record alone.
  if (canvas) canvas->GetNode().SetActive(!EditMode() && HasMediaControls());
  if (ObjectRecord)
    if (Engine::Button* button = fullscreenButton.Get())
      button->GetNode().SetActive(ObjectRecord->allowFullscreenPlayback);
}

void VideoPrefabBehaviour::SetCanvasGroup(float alpha, bool interactive) {
  Engine::CanvasGroup* group = uiCanvasGroup.Get();
  if (!group) return;
  group->SetAlpha(alpha);
  group->SetBlocksRaycasts(interactive);
  group->SetInteractable(interactive);
}

void VideoPrefabBehaviour::SetIcon(const std::shared_ptr<Engine::Texture2D>& sprite) {
  if (Engine::Image* icon = playButtonIcon.Get(); icon && sprite) icon->SetSprite(sprite);
}

void VideoPrefabBehaviour::ShowUI() {
  Engine::CanvasGroup* group = uiCanvasGroup.Get();
  // A running fade turns the call away, so repeated calls neither restart it nor move the hide
  // time.
  if (!HasMediaControls() || !group || _isFading) return;
  // The hide routine reads this time each frame, so showing the controls again prolongs a
  // countdown already running instead of starting a second one.
  _visibilityTime = static_cast<float>(GetWorld().GetClock().Time());
  _isFading = true;
  if (!GetWorld().GetScheduler().IsActive(_hideUIRoutine) && IsActiveAndEnabled())
    _hideUIRoutine = StartRoutine(HideUIRoutine());
  FadeControls(*group, 1.0f, true);
}

// Fades the controls to `alpha`; when the fade ends they take input only if
// `usable`.
void VideoPrefabBehaviour::FadeControls(Engine::CanvasGroup& group, float alpha, bool usable) {
  auto self = Weak<VideoPrefabBehaviour>();
  Engine::WeakPtr<Engine::CanvasGroup> weakGroup = uiCanvasGroup;
  Engine::TweenManager& tweens = GetWorld().Tweens();
  tweens.Kill(controlsFade_);
  controlsFade_ = tweens
                      .Float(group.Alpha(), alpha, kControlsFadeSeconds,
                             [weakGroup](float a) {
                               if (Engine::CanvasGroup* g = weakGroup.Get()) g->SetAlpha(a);
                             })
                      .SetTarget(Anchor().Flag())
                      .OnComplete([self, usable] {
                        VideoPrefabBehaviour* me = self.Get();
                        if (!me) return;
                        // From here on ShowUI is accepted again. The input flags also change only
                        // now, so they keep their old values during the fade.
                        me->_isFading = false;
                        if (Engine::CanvasGroup* g = me->uiCanvasGroup.Get()) {
                          g->SetBlocksRaycasts(usable);
                          g->SetInteractable(usable);
                        }
                      })
                      .Handle();
}

// Polls rather than sleeping for a fixed time, because ShowUI can move _visibilityTime while this
// runs. It calls HideUI once and ends; a later ShowUI starts a new countdown.
Engine::Routine VideoPrefabBehaviour::HideUIRoutine() {
  auto self = Weak<VideoPrefabBehaviour>();
  while (true) {
    VideoPrefabBehaviour* me = self.Get();
    if (!me) co_return;
    if (me->GetWorld().GetClock().Time() - me->_visibilityTime >= kControlsHideAfterSeconds) {
      me->HideUI();
      co_return;
    }
    co_await Engine::Wait::NextFrame();
  }
}

void VideoPrefabBehaviour::HideUI() {
  Engine::CanvasGroup* group = uiCanvasGroup.Get();
  Engine::VideoPlayer* player = videoPlayer.Get();
  // A paused video keeps its controls.
  if (!group || group->Alpha() <= 0.0f || !player || !player->IsPlaying()) return;
  // Set before the fade so that ShowUI does not cut in; the end of the fade clears it.
  _isFading = true;
  FadeControls(*group, 0.0f, false);
}

// Brings icon, surface and controls in line with the player's state. Validating leaves the icon as
// it is, since the outcome is still open, but the controls show for that state too.
void VideoPrefabBehaviour::OnPlayStateChanged(PlayState state) {
  switch (state) {
    case PlayState::Playing:
      SwitchToTransparentMaterialIfNeeded();
      SetIcon(pauseSprite);
      ApplyOutputTexture();
      break;
    case PlayState::Paused:
    case PlayState::Stopped:
      SetIcon(playSprite);
      break;
    case PlayState::Validating:
      break;
  }
  ShowUI();
}

void VideoPrefabBehaviour::OnVideoRePlayButton() {
  SyncedVideoPlayerHandler* handler = _syncedVideoPlayerHandler.get();
  Engine::VideoPlayer* player = videoPlayer.Get();
  if (!ARSceneManager::isInstantiated() || !handler || handler->IsValidating() || !player || !HasMediaControls())
    return;
  if (player->IsPlaying())
    PauseSyncedVideo();
  else
    PlaySyncedVideo();
}

void VideoPrefabBehaviour::PlaySyncedVideo() {
  SyncedVideoPlayerHandler* handler = _syncedVideoPlayerHandler.get();
  // No handler exists until OnLoaded has run, so a call before that does nothing.
  if (!handler) return;
  handler->Play();
  SetIcon(pauseSprite);
  ShowUI();
  // Raised here rather than through the project-limited pause, so every
  // other listener pauses in every project.
  if (IVideoObjectServices* services = Services(GetWorld())) services->MediaPause().Raise(mediaInstanceId_);
}

void VideoPrefabBehaviour::PauseSyncedVideo() {
  SyncedVideoPlayerHandler* handler = _syncedVideoPlayerHandler.get();
  if (!handler || !playButtonIcon || !playSprite || !pauseSprite) return;
  handler->Pause();
  SetIcon(playSprite);
  ShowUI();
}

void VideoPrefabBehaviour::SkipSeconds(float seconds) {
  SyncedVideoPlayerHandler* handler = _syncedVideoPlayerHandler.get();
  Engine::VideoPlayer* player = videoPlayer.Get();
  if (!handler || !player) return;
  // Relative to the current time: 10 at second 12 seeks to 22, and a negative value goes back.
  handler->Seek(static_cast<float>(player->Time()) + seconds);
}

// ---- fullscreen ----

void VideoPrefabBehaviour::EnterFullscreenMode() {
  IVideoObjectServices* services = Services(GetWorld());
  // The flag makes a second call do nothing until ResumeARVideo clears it.
  if (isFullScreen || !IsActiveAndEnabled() || !services) return;
  isFullScreen = true;
  fullscreenClosingToken_.Remove();
  // Subscribed before the viewer is shown, so that an early close is still noticed.
  fullscreenClosingToken_ = services->OnFullscreenWillClose().Subscribe([self = Weak<VideoPrefabBehaviour>()] {
    if (VideoPrefabBehaviour* me = self.Get()) me->ResumeARVideo();
  });
  services->ShowFullscreenViewer();
  Engine::VideoPlayer* player = videoPlayer.Get();
  // Read before the routine starts, because the routine itself calls Play to get the player
  // prepared and must know whether to pause afterwards.
  const bool wasPlaying = player && player->IsPlaying();
  StopRoutine(fullscreenRoutine_);
  fullscreenRoutine_ = StartRoutine(FullscreenPrepareRoutine(wasPlaying));
  // Only a guide sends, and OnShowFullscreenARVideo acts only for a guest, so the command does not
  // echo back.
  if (IsGuide()) SendFullscreenCommand(true);
}

// Calls Play in steps until the player is prepared, restores the earlier pause and then hands the
// handler over. The viewer is thus shown first and gets its media once that is ready.
Engine::Routine VideoPrefabBehaviour::FullscreenPrepareRoutine(bool wasPlaying) {
  auto self = Weak<VideoPrefabBehaviour>();
  while (true) {
    VideoPrefabBehaviour* me = self.Get();
    Engine::VideoPlayer* p = me ? me->videoPlayer.Get() : nullptr;
    if (!p) co_return;
    if (p->IsPrepared()) break;
    p->Play();
    co_await Engine::Wait::Seconds(kWaitStepSeconds);
  }
  VideoPrefabBehaviour* me = self.Get();
  if (!me) co_return;
  if (Engine::VideoPlayer* p = me->videoPlayer.Get(); p && !wasPlaying) p->Pause();
  if (me->_syncedVideoPlayerHandler)
    if (IVideoObjectServices* services = Services(me->GetWorld()))
      services->SetFullscreenMedia(me->_syncedVideoPlayerHandler->Weak());
}

// The object's id tells receivers which video is meant, and numParam is 1 for entering and 0 for
// leaving. Without a record there is no id to send, so nothing goes out.
void VideoPrefabBehaviour::SendFullscreenCommand(bool enter) {
  ISyncedVideoChannel* channel = ISyncedVideoChannel::Registered(GetWorld());
  if (!channel || !ObjectRecord) return;
  SyncedVideoCommand param;
  param.command = SyncedVideoCommandType::showFullscreenARVideo;
  param.stringParam = ObjectRecord->objectID;
  param.numParam = enter ? 1 : 0;
  channel->SendSyncedCommand(SyncedVideoCommandType::showFullscreenARVideo, param, kFullscreenCommandDelay, false, "",
                             true);
}

// Runs when the viewer starts to close. After clearing the fullscreen state it replays the
// player's current state through OnPlayStateChanged, so a playing video gets its texture back on
// the surface and the icon matches again.
void VideoPrefabBehaviour::ResumeARVideo() {
  if (IsGuide()) SendFullscreenCommand(false);
  isFullScreen = false;
  fullscreenClosingToken_.Remove();
  if (!_syncedVideoPlayerHandler) return;
  Engine::VideoPlayer* player = videoPlayer.Get();
  if (player && player->IsPlaying())
    OnPlayStateChanged(PlayState::Playing);
  else if (player && player->IsPaused())
    OnPlayStateChanged(PlayState::Paused);
  else
    OnPlayStateChanged(PlayState::Stopped);
}

void VideoPrefabBehaviour::OnShowFullscreenARVideo(const SyncedVideoCommand& command) {
  // Other video objects can listen to the same command, so the id picks the one it is meant for.
  if (!ObjectRecord || command.stringParam != ObjectRecord->objectID || !IsGuest()) return;
  if (command.numParam == 1) {
    EnterFullscreenMode();
  } else if (IVideoObjectServices* services = Services(GetWorld())) {
    // Leaving only asks the viewer to hide; isFullScreen is cleared in ResumeARVideo, when the
    // viewer reports that it is closing.
    services->HideFullscreenViewer();
  }
}

}  // namespace Mirvel::ARScene
