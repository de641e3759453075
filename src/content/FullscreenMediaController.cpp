// The fullscreen media viewer.

#include "content/FullscreenMediaController.h"

#include <cmath>
#include <cstdio>
#include <random>
#include <utility>

#include "ar/calibration/ARCalibrationManager.h"
#include "ar/scene/SceneCollaborators.h"
#include "ar/scene/SceneObjectCollaborators.h"
#include "ar/scene/SyncedVideoPlayerHandler.h"
#include "data/AssetDownloadResult.h"
#include "ar/scene/VideoSources.h"
#include "data/Personas.h"
#include "data/SceneObjectRecord.h"
#include "data/SceneRecord.h"
#include "data/UploadDownloadManager.h"
#include "data/UserManager.h"
#include "engine/AspectRatioFitter.h"
#include "engine/Camera.h"
#include "engine/Canvas.h"
#include "engine/CanvasGroup.h"
#include "engine/Material.h"
#include "engine/Node.h"
#include "engine/RawImage.h"
#include "engine/RectTransform.h"
#include "engine/Slider.h"
#include "engine/Text.h"
#include "engine/Texture2D.h"
#include "engine/VideoPlayer.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/AppStatus.h"
#include "frame/IARSwitch.h"
#include "frame/Logger.h"
#include "frame/SceneNodeUtilities.h"
#include "location/ContentManager.h"
#include "platform/localization/LocalizationManager.h"

namespace Mirvel::Content {

namespace {

using ARScene::PlayState;
using ARScene::SyncedVideoPlayerHandler;

// Makes a random identifier in the version 4 UUID form from two 64-bit draws. The masks set the
// version digit, so the third group starts with 4, and the two variant bits, so the fourth starts
// with 8, 9, a or b. The text is 36 characters and its terminator, which fits the buffer. Each
// thread has its own generator, so concurrent calls share no state.
std::string NewGuid() {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  std::uint64_t a = random(), b = random();
  a = (a & 0xFFFFFFFFFFFF0FFFull) | 0x0000000000004000ull;
  b = (b & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;
  char text[40];
  std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(a >> 32),
                static_cast<unsigned>((a >> 16) & 0xFFFF), static_cast<unsigned>(a & 0xFFFF),
                static_cast<unsigned>(b >> 48), static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFull));
  return text;
}

using ARScene::VideoSources::ClipOf;

// Derives the state from the player alone, for a moment when no change has been reported yet. A
// player that is neither playing nor paused counts as Stopped, also when it has not begun;
// Validating does not come from here.
PlayState StateOf(const Engine::VideoPlayer& player) {
  if (player.IsPlaying()) return PlayState::Playing;
  if (player.IsPaused()) return PlayState::Paused;
  return PlayState::Stopped;
}

}  // namespace

// The viewer as its users in lower libraries see it.
class FullscreenMediaController::Links : public ARScene::IIntroVideoViewer, public ARScene::IVistaFullscreenViewer {
 public:
  // The controller owns this object, so the plain reference holds for as long as the links exist.
  // Users get weak handles on the links, not on the controller.
  explicit Links(FullscreenMediaController& owner) : owner_(owner) {}
  // Both handles given out depend on this one anchor, so invalidating it ends them together.
  Engine::WeakAnchor anchor;

  void SetTitle(const std::string& text) override { owner_.SetTitle(text); }
  void Show(std::function<void()> shown) override {
    // OnEnable reads this flag to decide whether AR stays on, so it is set before a show that may
    // enable the node. OnBecomingInvisible and OnDisable clear it again.
    owner_.showsIntroVideo_ = true;
    // A visible view will not report becoming visible again, so the callback runs at once.
    if (owner_.isVisible) {
      if (shown) shown();
      return;
    }
    if (owner_.IsShowing()) {
      // A show already runs and would drop a second callback.
      auto token = std::make_shared<Engine::EventToken>();
      *token = owner_.OnViewDidBecomeVisible.Subscribe([token, shown] {
        // The first report uses the subscription up, before the callback runs. The token is shared
        // because it gets its value only after the lambda holding it has been made.
        token->Remove();
        if (shown) shown();
      });
      return;
    }
    owner_.Show(true, std::move(shown));
  }
  void Hide() override { owner_.Hide(); }
  void PlayVideoClip(std::shared_ptr<Data::VideoClipAsset> clip) override {
    if (clip) owner_.PlayVideoClip(ClipOf(*clip));
  }
  void PlayVideoPath(const std::string& path) override { owner_.PlayVideoClip(path); }
  Engine::Event<>& OnViewWillBecomeInvisible() override { return owner_.OnViewWillBecomeInvisible; }
  Engine::Event<>& OnPlaybackEnded() override { return owner_.OnPlaybackEnded; }

  void SetMedia(std::shared_ptr<Engine::Texture2D> texture) override { owner_.SetMedia(std::move(texture)); }
  void Show() override { owner_.Show(); }

 private:
  FullscreenMediaController& owner_;
};

FullscreenMediaController::FullscreenMediaController() : links_(std::make_unique<Links>(*this)) {}

// The copy gets links bound to itself; with the source's, calls meant for the copy would reach the
// source. The handlers, tokens and running routines of the source stay behind.
FullscreenMediaController::FullscreenMediaController(const FullscreenMediaController& other)
    : UI::AbstractViewController(other),
      stereoMaterial(other.stereoMaterial),
      forceCanvasToARCamera(other.forceCanvasToARCamera),
      links_(std::make_unique<Links>(*this)) {}

// OnDestroy does the same, but handles must also expire when it has not run, since links_ is freed
// with this object.
FullscreenMediaController::~FullscreenMediaController() { links_->anchor.Invalidate(); }

// The cast picks the interface's part of the links object, and the flag comes from that object's
// anchor, so the handle expires when the controller is destroyed.
Engine::WeakPtr<ARScene::IIntroVideoViewer> FullscreenMediaController::IntroVideoViewer() {
  return {static_cast<ARScene::IIntroVideoViewer*>(links_.get()), links_->anchor.Flag()};
}
Engine::WeakPtr<ARScene::IVistaFullscreenViewer> FullscreenMediaController::ImageViewer() {
  return {static_cast<ARScene::IVistaFullscreenViewer*>(links_.get()), links_->anchor.Flag()};
}

std::string FullscreenMediaController::LocalPathOf(const std::string& pathOrAddress) {
  return ARScene::VideoSources::LocalPathOf(pathOrAddress);
}

// ---- life cycle ----

void FullscreenMediaController::Awake() {
  UI::AbstractViewController::Awake();
  if (General::AppStatus* status = General::AppStatus::Instance()) {
    Listen(status->OnARStateUpdated, [this](General::AppStatus::ARState old, General::AppStatus::ARState) {
      // It is the state being left that counts: once the scene stops being visible the viewer
      // closes, whatever state comes next.
      if (old == General::AppStatus::ARState::sceneVisible) Hide();
    });
  }
}

void FullscreenMediaController::Start() {
  if (General::IARSwitch* ar = General::IARSwitch::Registered()) {
    // The reported value is ignored because ApplyCanvasMode asks the switch itself, together with
    // the camera and the setting.
    Listen(ar->OnARChanged(), [this](bool) { ApplyCanvasMode(); });
  }
}

void FullscreenMediaController::ApplyCanvasMode() {
  Engine::Canvas* canvas = GetNode().GetComponentInParent<Engine::Canvas>(true);
  if (!canvas) return;
  General::IARSwitch* ar = General::IARSwitch::Registered();
  IFullscreenHost* h = host.Get();
  Engine::Camera* camera = h ? h->ARCamera() : nullptr;
  // Camera mode needs all of this at once: a registered switch, AR turned on,
  // forceCanvasToARCamera and a camera from the host. If one is missing the canvas falls back to
  // the overlay, which works without a camera.
  if (ar && ar->IsAREnabled() && forceCanvasToARCamera && camera) {
    canvas->renderMode = Engine::CanvasRenderMode::ScreenSpaceCamera;
    canvas->worldCamera = camera->Weak<Engine::Camera>();
  } else {
    canvas->renderMode = Engine::CanvasRenderMode::ScreenSpaceOverlay;
  }
  canvas->UpdateRootRect();
}

bool FullscreenMediaController::HasMediaControls() const {
  // Nobody signed in counts as having no right to the controls.
  auto persona = Data::UserManager::CurrentPersona();
  return persona && persona->Can(Data::Access::MediaControls);
}

void FullscreenMediaController::OnEnable() {
  // A user without media controls gets hidden controls and none of the subscriptions, the timer or
  // the landscape rotation set up below.
  if (!HasMediaControls()) {
    Helpers::SceneNodeUtilities::SetCanvasGroupVisibleInteractable(canvasGroup.Get(), false);
    // A station's intro video belongs to the AR start it plays in; switching
    // AR off for it would end the guest's station before it begins.
    if (showsIntroVideo_) return;
    if (ARCalibration::ARCalibrationManager::isInstantiated())
      if (auto* calibration = ARCalibration::ARCalibrationManager::Instance()) calibration->SetAREnabled(false);
    return;
  }
  // Earlier subscriptions and the earlier timer are ended before new ones are made, so that
  // enabling twice does not handle a report twice.
  sliderToken_.Remove();
  if (Engine::Slider* slider = progressSlider.Get())
    sliderToken_ = slider->OnValueChanged.Subscribe([this](float v) { OnSliderValue(v); });
  visibleToken_.Remove();
  invisibleToken_.Remove();
  visibleToken_ = OnViewWillBecomeVisible.Subscribe([this] { OnBecomingVisible(); });
  invisibleToken_ = OnViewWillBecomeInvisible.Subscribe([this] { OnBecomingInvisible(); });
  W().GetScheduler().Abort(hideTimerRun);
  hideTimerRun = W().GetScheduler().Every(kControlsTimerSeconds, [this] { OnControlsTimer(); }, kControlsTimerSeconds,
                                          Anchor().Flag());
  ShowControls(true);
  if (IFullscreenHost* h = host.Get()) h->AllowLandscapeRotation();
}

void FullscreenMediaController::OnDisable() {
  showsIntroVideo_ = false;
  visibleToken_.Remove();
  invisibleToken_.Remove();
  sliderToken_.Remove();
  if (IFullscreenHost* h = host.Get()) h->RestoreConfiguredOrientations();
  UI::AbstractViewController::OnDisable();
}

void FullscreenMediaController::OnDestroy() {
  // This comes first, so that nobody can reach the controller through the links while the rest is
  // taken apart.
  links_->anchor.Invalidate();
  W().GetScheduler().Abort(hideTimerRun);
  W().Tweens().Kill(controlsTween_);
  UnsubscribeFromHandler();
  // The frame handler set in PlayOwn holds a plain pointer to this controller, so it must not
  // outlive it.
  frameToken_.Remove();
  RemoveClipHooks();
  ownHandler_.reset();
  UI::AbstractViewController::OnDestroy();
}

// ---- visibility ----

void FullscreenMediaController::OnBecomingVisible() {
  if (SyncedVideoPlayerHandler* handler = Handler()) {
    // The video may have started before the view came up, and the subscription brings only later
    // changes. Replaying the present state sets the buttons, the picture and the progress routine
    // to match.
    if (Engine::VideoPlayer* player = handler->GetVideoPlayer()) OnHandlerState(StateOf(*player));
    SubscribeToHandler();
  }
  if (Engine::RectTransform* rect = _viewRect.Get()) {
    // Anchors in opposite corners with zero offsets stretch the view over its whole parent. Scale
    // and rotation are reset as well, since they would still distort a stretched rectangle.
    rect->SetAnchorMin({0, 0});
    rect->SetAnchorMax({1, 1});
    rect->SetPivot({0.5f, 0.5f});
    rect->SetOffsetMin({0, 0});
    rect->SetOffsetMax({0, 0});
    rect->SetAnchoredPosition({0, 0});
    GetNode().SetLocalScale({1, 1, 1});
    // The quaternion takes w first, so this is no rotation.
    GetNode().SetLocalRotation(glm::quat(1, 0, 0, 0));
  }
}

void FullscreenMediaController::OnBecomingInvisible() {
  showsIntroVideo_ = false;
  StopProgress();
  // Only the viewer's own player is paused. A video shown through someone else's handler is merely
  // let go, in whatever state it is.
  if (Engine::VideoPlayer* own = videoComponent.Get()) own->Pause();
  UnsubscribeFromHandler();
  syncedVideoPlayerHandler.Reset();
  // Kept to the next frame: the hide may run inside one of its own reports.
  if (ownHandler_) (void)W().GetScheduler().NextFrame([retired = std::move(ownHandler_)] {});
  ownHandler_.reset();
  W().GetScheduler().Abort(hideTimerRun);
  // Drops the viewer's hold on the last frame, which would otherwise still be on the image at the
  // next show.
  if (Engine::RawImage* image = imageComponent.Get()) image->SetTexture(nullptr);
}

void FullscreenMediaController::ShowView(bool show) {
  if (show) {
    Show();
    return;
  }
  // The idle screen is asked for before the hide starts, so that a guest is led over to it while
  // the viewer goes away.
  if (dynamic_cast<const Data::Guest*>(Data::UserManager::CurrentPersona().get()))
    if (IFullscreenHost* h = host.Get()) h->ShowIdleScreen();
  // The hide may finish after the controller is gone, hence the weak handle in the callback.
  Engine::WeakPtr<FullscreenMediaController> self = Weak<FullscreenMediaController>();
  Hide([self] {
    if (FullscreenMediaController* c = self.Get()) c->OnHideFullscreen.Raise();
  });
}

// ---- controls ----

void FullscreenMediaController::ShowControls(bool show) {
  // While the override is on, neither the fade nor the idle time is touched.
  if (_uiVisibilityOverriden) return;
  Engine::CanvasGroup* group = canvasGroup.Get();
  if (!group) return;
  if (!HasMediaControls()) {
    Helpers::SceneNodeUtilities::SetCanvasGroupVisibleInteractable(group, false);
    return;
  }
  SyncedVideoPlayerHandler* handler = Handler();
  Engine::VideoPlayer* player = handler ? handler->GetVideoPlayer() : nullptr;
  // Fading out is for a video that plays or is paused. Without a player, or when asked to hide
  // with the video stopped, the controls are put up at once instead, so that the user is not left
  // without them.
  if (!player || (!show && !player->IsPlaying() && !player->IsPaused())) {
    // A fade still running would go on changing the opacity set on the next line.
    W().Tweens().Kill(controlsTween_);
    Helpers::SceneNodeUtilities::SetCanvasGroupVisibleInteractable(group, true);
    if (show) lastTime = W().GetClock().Time();
    return;
  }
  Engine::WeakPtr<Engine::CanvasGroup> weak = canvasGroup;
  // The tween can outlast the group, so the setter looks it up at each step.
  auto setter = [weak](float a) {
    if (Engine::CanvasGroup* g = weak.Get()) g->SetAlpha(a);
  };
  if (show) {
    // The fade starts from the present opacity, so turning back halfway, say at 0.4, goes on from
    // 0.4 without a jump. From 0.9 up the controls count as shown and no new fade is started.
    if (group->Alpha() < 0.9f) {
      W().Tweens().Kill(controlsTween_);
      controlsTween_ = W().Tweens()
                           .Float(group->Alpha(), 1.0f, kControlsFadeSeconds, setter)
                           .SetTarget(Anchor().Flag())
                           .OnComplete([weak] {
                             // A fade switches input at its end, not at its start: on after fading
                             // in, off after fading out.
                             if (Engine::CanvasGroup* g = weak.Get()) {
                               g->SetInteractable(true);
                               g->SetBlocksRaycasts(true);
                             }
                           })
                           .Handle();
    }
    // Each request to show restarts the idle time, also when no fade was needed.
    lastTime = W().GetClock().Time();
    return;
  }
  if (group->Alpha() > 0.1f) {
    W().Tweens().Kill(controlsTween_);
    controlsTween_ = W().Tweens()
                         .Float(group->Alpha(), 0.0f, kControlsFadeSeconds, setter)
                         .SetTarget(Anchor().Flag())
                         .OnComplete([weak] {
                           if (Engine::CanvasGroup* g = weak.Get()) {
                             g->SetInteractable(false);
                             g->SetBlocksRaycasts(false);
                           }
                         })
                         .Handle();
  }
}

void FullscreenMediaController::OnControlsTimer() {
  const double now = W().GetClock().Time();
  // The check runs at timer ticks, so the controls go at the first tick after the idle time has
  // passed, not at the exact moment.
  if (now - lastTime <= kControlsIdleSeconds) return;
  // Restarting the count here makes the next attempt to hide wait a full idle time instead of
  // coming at every tick.
  lastTime = now;
  ShowControls(false);
}

void FullscreenMediaController::EnableUIActiveOverride(bool active) {
  // The argument only picks shown or hidden. Either way the playback part then keeps that state,
  // since ShowControls and the SetMedia methods respect the override until
  // DisableUIActiveOverride.
  SetPlaybackPartVisible(active);
  _uiVisibilityOverriden = true;
}

void FullscreenMediaController::DisableUIActiveOverride() {
  SetPlaybackPartVisible(true);
  _uiVisibilityOverriden = false;
}

void FullscreenMediaController::SetPlaybackPartVisible(bool visible) {
  Helpers::SceneNodeUtilities::SetCanvasGroupVisibleInteractable(playbackUICanvasGroup.Get(), visible);
}

// ---- play state ----

bool FullscreenMediaController::IsPlaying() const {
  // This asks the viewer's own player, so a video playing on another player through a borrowed
  // handler does not count.
  Engine::VideoPlayer* own = videoComponent.Get();
  return own && own->IsPlaying();
}

void FullscreenMediaController::SubscribeToHandler() {
  // One subscription at most, and on the handler current at this moment: whoever swaps
  // syncedVideoPlayerHandler has to call this afterwards.
  handlerStateToken_.Remove();
  if (SyncedVideoPlayerHandler* handler = Handler())
    handlerStateToken_ = handler->OnPlayStateChanged.Subscribe([this](PlayState s) { OnHandlerState(s); });
}

void FullscreenMediaController::UnsubscribeFromHandler() { handlerStateToken_.Remove(); }

void FullscreenMediaController::SyncedPlay() {
  SyncedVideoPlayerHandler* handler = Handler();
  if (!handler) return;
  if (MediaManager* media = MediaManager::Instance()) media->TriggerGlobalPause(instanceId_.Value());
  // The global pause runs other code, which may have dropped the handler, so it is looked up again
  // before playing.
  if ((handler = Handler())) handler->Play();
}

void FullscreenMediaController::PlayPauseButton() {
  SyncedVideoPlayerHandler* handler = Handler();
  if (!handler || !handler->GetVideoPlayer()) return;
  if (handler->IsPlaying()) {
    handler->Pause();
  } else {
    SyncedPlay();
    // The subscription is missing after a hide, for one, and without it the buttons and the
    // progress would not follow the video.
    if (!handlerStateToken_.IsSet()) SubscribeToHandler();
  }
  ShowControls(true);
}

void FullscreenMediaController::OnHandlerState(PlayState state) {
  if (!GetNode().ActiveInHierarchy()) return;
  const bool playing = state == PlayState::Playing;
  // Validating says neither playing nor stopped, so the buttons keep what they showed.
  if (state != PlayState::Validating) {
    if (Engine::Node* n = pauseButtonSprite.Get()) n->SetActive(playing);
    if (Engine::Node* n = playButtonSprite.Get()) n->SetActive(!playing);
  }
  SyncedVideoPlayerHandler* handler = Handler();
  switch (state) {
    case PlayState::Playing: {
      const bool packed = handler && handler->GetObjectRecord()->isAlphaPackedVideo;
      // An alpha packed video is drawn with the stereo material, an ordinary one without a
      // material.
      UseStereo(packed, false);
      if (Engine::VideoPlayer* player = handler ? handler->GetVideoPlayer() : nullptr) ShowPicture(player->Texture());
      // The progress routine ends by itself when playing stops, so each change to Playing starts a
      // new one.
      StartProgress();
      break;
    }
    case PlayState::Paused:
      StopProgress();
      break;
    case PlayState::Stopped: {
      StopProgress();
      // The path is read before the event is raised: a listener may hide the viewer, and that
      // drops the handler. For the same reason the host is fetched only afterwards.
      const std::string path = handler ? handler->GetObjectRecord()->videoPath.Text() : std::string();
      OnPlaybackEnded.Raise();
      IFullscreenHost* h = host.Get();
      if (path.empty() || !h) break;
      Engine::WeakPtr<FullscreenMediaController> self = Weak<FullscreenMediaController>();
      h->GetThumbnailForVideo(path, [self](std::shared_ptr<Engine::Texture2D> texture) {
        FullscreenMediaController* c = self.Get();
        if (!c || !texture || !c->imageComponent) return;
        // The thumbnail is an ordinary picture, so the material of an alpha packed video must not
        // be applied to it.
        c->imageMaterial.reset();
        c->ShowPicture(texture);
      });
      break;
    }
    case PlayState::Validating:
      break;
  }
}

// ---- progress and seeking ----

std::string FullscreenMediaController::FormatPlaybackTime(double position, double length) {
  auto parts = [](double seconds, long long& minutes, long long& secs) {
    // Negative, infinite and NaN times count as 0, and fractions are cut, so 75.9 gives 01:15.
    // Minutes are taken modulo 60, so whole hours do not show: 3725 s is 62 minutes and 5 seconds
    // and reads 02:05.
    const long long total = seconds > 0 && std::isfinite(seconds) ? static_cast<long long>(seconds) : 0;
    minutes = (total / 60) % 60;
    secs = total % 60;
  };
  long long pm, ps, lm, ls;
  parts(position, pm, ps);
  parts(length, lm, ls);
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld / %02lld:%02lld", pm, ps, lm, ls);
  return text;
}

void FullscreenMediaController::WriteTimeText(double position, double length) {
  if (Engine::Text* text = playbackTimeText.Get()) text->SetText(FormatPlaybackTime(position, length));
}

void FullscreenMediaController::StartProgress() {
  // Ends the previous run first, so that two routines never write the slider and the text side by
  // side.
  StopProgress();
  progressRun_ = StartRoutine(ProgressRoutine());
}

void FullscreenMediaController::StopProgress() { StopRoutine(progressRun_); }

Engine::Routine FullscreenMediaController::ProgressRoutine() {
  for (;;) {
    co_await Engine::Wait::EndOfFrame();
    // Handler and player are looked up in every frame, because either can be replaced or destroyed
    // during the wait.
    SyncedVideoPlayerHandler* handler = Handler();
    Engine::VideoPlayer* player = handler ? handler->GetVideoPlayer() : nullptr;
    if (!player || !GetNode().ActiveInHierarchy() || !player->IsPlaying()) co_return;
    WriteTimeText(player->Time(), player->Length());
    if (isSeeking) {
      // During a drag the video is held, and the loop then ends at its next round because the
      // player no longer plays. The slider is not written, so it stays under the user's finger.
      handler->Pause();
    } else if (Engine::Slider* slider = progressSlider.Get()) {
      slider->SetValueWithoutNotify(static_cast<float>(player->Time()));
    }
  }
}

void FullscreenMediaController::Update() {
  SyncedVideoPlayerHandler* handler = Handler();
  Engine::VideoPlayer* player = handler ? handler->GetVideoPlayer() : nullptr;
  // A length of 0 means there is no usable range yet, so the slider keeps its old one.
  if (!player || !player->IsPlaying() || player->Length() <= 0) return;
  if (Engine::Slider* slider = progressSlider.Get()) {
    // The slider runs in seconds, so its value can go to Seek unchanged. The range is set before
    // the position, as a position beyond the previous video's length would not fit the old range.
    slider->SetMaxValue(static_cast<float>(player->Length()));
    slider->SetValueWithoutNotify(static_cast<float>(player->Time()));
  }
  WriteTimeText(player->Time(), player->Length());
}

void FullscreenMediaController::OnSliderValue(float value) {
  // Only a change made during a drag is a seek; this keeps other changes of the slider from moving
  // the video.
  if (!isSeeking) return;
  if (SyncedVideoPlayerHandler* handler = Handler()) handler->Seek(value);
  if (Engine::VideoPlayer* own = videoComponent.Get()) WriteTimeText(own->Time(), own->Length());
}

void FullscreenMediaController::IsDraggingSlider(bool state) {
  SyncedVideoPlayerHandler* handler = Handler();
  // Set before the handler is checked, so that a handler lost during a drag cannot leave the flag
  // on.
  isSeeking = state;
  if (!handler) return;
  Engine::Slider* slider = progressSlider.Get();
  const float value = slider ? slider->Value() : 0.0f;
  if (state) {
    // Taken before the pause, which would otherwise make every drag look like one on a paused
    // video.
    wasVideoPlaying = handler->IsPlaying();
    handler->Pause();
    if (Engine::VideoPlayer* own = videoComponent.Get()) own->SetTime(value);
    return;
  }
  // On release the video jumps to the slider's value, and a frame later it plays on or stays
  // paused, as it was when the drag began. The handler is looked up again then, since it may have
  // changed in between.
  handler->Seek(value);
  Engine::WeakPtr<FullscreenMediaController> self = Weak<FullscreenMediaController>();
  (void)W().GetScheduler().NextFrame([self] {
    FullscreenMediaController* c = self.Get();
    if (!c) return;
    if (c->wasVideoPlaying) {
      c->SyncedPlay();
    } else if (SyncedVideoPlayerHandler* h = c->Handler()) {
      h->Pause();
    }
  });
}

// ---- what is shown ----

std::string FullscreenMediaController::CurrentSceneTitle() const {
  Location::ContentManager* content = contentManager.Get();
  // Without a current scene the title is empty, and SetTitle then clears the text of the previous
  // one.
  if (!content || !content->currentScene) return {};
  return Platform::Localization::LocalizationManager::Of(W()).GetTranslationOrTerm(content->currentScene->titleTerm);
}

void FullscreenMediaController::SetTitle(const std::string& text) {
  if (Engine::Text* title = mediaTitleText.Get()) title->SetText(text);
}

void FullscreenMediaController::ShowPicture(const std::shared_ptr<Engine::Texture2D>& texture) {
  if (Engine::RawImage* image = imageComponent.Get()) image->SetTexture(texture);
}

void FullscreenMediaController::SetAspect(float width, float height) {
  // A height of 0 would divide by zero; the previous ratio stays instead.
  if (height <= 0) return;
  if (Engine::AspectRatioFitter* fitter = aspectFitter.Get()) fitter->SetAspectRatio(width / height);
}

// The colour multiplies the picture, so 0 makes it black whatever texture is set and 1 shows it
// unchanged. The loading paths use this to cover the image until a new frame is there.
void FullscreenMediaController::SetImageColor(float rgb) {
  if (Engine::RawImage* image = imageComponent.Get()) image->SetColor({rgb, rgb, rgb, 1.0f});
}

void FullscreenMediaController::UseStereo(bool stereo, bool forceLeftEye) {
  // A missing stereo material leads here too, and the image is then drawn without one. The force
  // eye keyword is touched only when forceLeftEye is passed; with false it keeps its last setting,
  // in both branches.
  if (!stereo || !stereoMaterial) {
    if (stereoMaterial) {
      stereoMaterial->DisableKeyword(kStereoKeyword);
      if (forceLeftEye) stereoMaterial->DisableKeyword(kForceEyeKeyword);
    }
    imageMaterial.reset();
    return;
  }
  imageMaterial = stereoMaterial;
  stereoMaterial->EnableKeyword(kStereoKeyword);
  if (forceLeftEye) stereoMaterial->EnableKeyword(kForceEyeKeyword);
}

void FullscreenMediaController::PictureSize(int width, int height, std::uint32_t parNumerator,
                                            std::uint32_t parDenominator, bool halveWidth, float& outWidth,
                                            float& outHeight) {
  double w = width;
  double h = height;
  // An unknown part (0) counts as square pixels: a 0 numerator would
  // otherwise divide the height by zero.
  if (parNumerator != 0 && parDenominator != 0) {
    // The correction only enlarges, so no picture detail is given up. For 1440 x 1080 with 4:3
    // pixels the width becomes 1920; for 720 x 576 with 8:9 pixels the height becomes 648.
    const double r = static_cast<double>(parNumerator) / parDenominator;
    if (r > 1)
      w *= r;
    else
      h /= r;
  }
  // Callers pass the alpha packed flag here, since such a video shows only half of its frame's
  // width: 3840 x 1080 counts as 1920 x 1080.
  if (halveWidth) w *= 0.5;
  outWidth = static_cast<float>(std::nearbyint(w));
  outHeight = static_cast<float>(std::nearbyint(h));
}

void FullscreenMediaController::SetMedia(std::shared_ptr<Engine::Texture2D> texture) {
  if (Engine::RawImage* image = imageComponent.Get()) {
    image->SetTexture(texture);
    image->SetEnabled(true);
  }
  // A null texture empties the image but leaves the aspect ratio as it was.
  if (texture) SetAspect(static_cast<float>(texture->Width()), static_cast<float>(texture->Height()));
  if (Engine::VideoPlayer* own = videoComponent.Get()) own->SetEnabled(false);
  SetTitle(CurrentSceneTitle());
  if (!_uiVisibilityOverriden) SetPlaybackPartVisible(false);
}

void FullscreenMediaController::AdoptOwnHandler(std::shared_ptr<Data::SceneObjectRecord> record) {
  // The old subscription goes before the handler is replaced, so nothing the old one still reports
  // reaches the viewer. Callers subscribe to the new one themselves.
  UnsubscribeFromHandler();
  // The old handler may be the one whose report led here, so it too lives on until the next frame.
  if (ownHandler_) (void)W().GetScheduler().NextFrame([retired = std::move(ownHandler_)] {});
  ownHandler_ = std::make_shared<SyncedVideoPlayerHandler>(videoComponent.Get(), std::move(record));
  // The rest of the code goes through this weak handle and so treats own and borrowed handlers
  // alike; ownHandler_ only keeps the own one alive.
  syncedVideoPlayerHandler = ownHandler_->Weak();
}

// Loads the record's video, prepares it and starts it. onComplete runs once the handler reports
// playing, or when the view or the handler has gone in the meantime; it does not run after a
// failed load or one overtaken by a newer call.
void FullscreenMediaController::SetMedia(std::shared_ptr<Data::SceneObjectRecord> record,
                                         std::function<void()> onComplete) {
  if (!record) return;
  if (Engine::VideoPlayer* own = videoComponent.Get()) own->SetEnabled(true);
  SetImageColor(0.0f);
  if (Engine::RawImage* image = imageComponent.Get()) image->SetEnabled(true);
  AdoptOwnHandler(record);
  SetTitle(CurrentSceneTitle());
  if (!_uiVisibilityOverriden) SetPlaybackPartVisible(true);

  // Each call takes a new number, and the callbacks compare it. If load 3 finishes after load 4
  // was started, the numbers differ and its result is dropped instead of replacing the newer
  // video.
  const std::uint64_t load = ++loadGeneration_;
  Engine::WeakPtr<FullscreenMediaController> self = Weak<FullscreenMediaController>();
  Data::UploadDownloadManager::LoadAsset(
      Data::AssetKind::VideoClip, record->videoPath,
      [self, load, record, onComplete](std::shared_ptr<Data::AssetDownloadResult> result) mutable {
        FullscreenMediaController* c = self.Get();
        if (!c || c->loadGeneration_ != load || !result) return;
        Engine::VideoPlayer* own = c->videoComponent.Get();
        const bool hasPath = result->videoPath && !result->videoPath->empty();
        if (!own || (!result->videoClip && !hasPath)) return;
        // A clip wins when the result holds both a clip and a path; a result with neither was
        // dropped above.
        if (result->videoClip) {
          own->SetSource(Engine::VideoSourceKind::Clip);
          own->SetClip(ClipOf(*result->videoClip));
        } else {
          own->SetSource(Engine::VideoSourceKind::Url);
          own->SetUrl(FullscreenMediaController::LocalPathOf(*result->videoPath));
        }
        own->Prepare();
        // The scheduler's, not the component's: a hide in between does not end it.
        (void)c->W().GetScheduler().StartRoutine(c->PrepareRecordVideoRoutine(record, std::move(onComplete)),
                                                 c->Anchor().Flag());
      },
      [self, load, path = record->videoPath](Data::UploadDownloadHandlerStatus, const Data::UploadDownloadError&) {
        General::Logger::LogToUI(General::Logger::LogType::Logic, "Fullscreen video could not be loaded: " + path);
        FullscreenMediaController* c = self.Get();
        // The failure is logged in any case, but a load that was overtaken must not close the
        // viewer its successor is using.
        if (!c || c->loadGeneration_ != load) return;
        (void)c->W().GetScheduler().After(
            kFailedLoadHideSeconds,
            [self] {
              if (FullscreenMediaController* v = self.Get()) v->Hide();
            },
            c->Anchor().Flag());
      },
      {}, Anchor().Flag());
}

Engine::Routine FullscreenMediaController::PrepareRecordVideoRoutine(std::shared_ptr<Data::SceneObjectRecord> record,
                                                                     std::function<void()> onComplete) {
  Engine::WeakPtr<Engine::VideoPlayer> weak = videoComponent;
  // Being prepared is not enough, since the size is read from the texture. A destroyed player also
  // ends the wait, and the routine then stops without calling onComplete.
  co_await Engine::Wait::Until([weak] { return !weak || (weak->IsPrepared() && weak->Texture()); });
  Engine::VideoPlayer* own = weak.Get();
  if (!own) co_return;
  const std::shared_ptr<Engine::Texture2D> texture = own->Texture();
  float w = 0, h = 0;
  PictureSize(texture->Width(), texture->Height(), own->PixelAspectRatioNumerator(),
              own->PixelAspectRatioDenominator(), record->isAlphaPackedVideo, w, h);
  UseStereo(record->isAlphaPackedVideo, false);
  SetAspect(w, h);
  ShowPicture(texture);
  // The black cover comes off one frame later, when the material, ratio and texture set above have
  // taken effect.
  Engine::WeakPtr<FullscreenMediaController> self = Weak<FullscreenMediaController>();
  (void)W().GetScheduler().NextFrame(
      [self] {
        if (FullscreenMediaController* c = self.Get()) c->SetImageColor(1.0f);
      },
      Anchor().Flag());
  for (;;) {
    SyncedVideoPlayerHandler* handler = Handler();
    // A view still coming up counts as visible: the guided-tour command shows
    // the view only after it asked for the video, which may be ready first.
    if ((handler && handler->IsPlaying()) || (!isVisible && !IsShowing()) || !handler) break;
    // One request may not be enough to get the video going, so it is repeated at a fixed interval
    // until the handler reports playing.
    SyncedPlay();
    co_await Engine::Wait::Seconds(kPlayRetrySeconds);
  }
  if (onComplete) onComplete();
}

// Shows a video that belongs to another handler. The picture is taken from the next frame its
// player delivers; a player at rest is started for that one frame and paused again, so the video
// ends up in the state it was found in.
void FullscreenMediaController::SetMedia(Engine::WeakPtr<SyncedVideoPlayerHandler> handlerHandle) {
  SyncedVideoPlayerHandler* handler = handlerHandle.Get();
  if (!handler) return;
  Engine::VideoPlayer* player = handler->GetVideoPlayer();
  if (player) {
    // Read before the player is started below, because the frame handler needs the state from
    // before.
    const bool wasPlaying = handler->IsPlaying();
    player->sendFrameReadyEvents = true;
    frameToken_.Remove();
    Engine::WeakPtr<FullscreenMediaController> self = Weak<FullscreenMediaController>();
    Engine::WeakPtr<Engine::VideoPlayer> weakPlayer = player->Weak<Engine::VideoPlayer>();
    frameToken_ = player->OnFrameReady.Subscribe([self, weakPlayer, handlerHandle, wasPlaying](std::int64_t) {
      FullscreenMediaController* c = self.Get();
      Engine::VideoPlayer* p = weakPlayer.Get();
      if (!c || !p) return;
      // One frame is enough, so the subscription and the player's frame reports are switched off
      // at the first.
      c->frameToken_.Remove();
      p->sendFrameReadyEvents = false;
      if (!wasPlaying) p->Pause();
      if (Engine::VideoPlayer* own = c->videoComponent.Get()) own->SetEnabled(true);
      if (Engine::RawImage* image = c->imageComponent.Get()) image->SetEnabled(true);
      const std::shared_ptr<Engine::Texture2D> texture = p->Texture();
      c->ShowPicture(texture);
      SyncedVideoPlayerHandler* h = handlerHandle.Get();
      // The handler can go while the frame is awaited. The picture is shown by then, but the
      // packing flag needed for its size is out of reach.
      if (!texture || !h) return;
      const bool packed = h->GetObjectRecord()->isAlphaPackedVideo;
      float w = 0, ht = 0;
      PictureSize(texture->Width(), texture->Height(), p->PixelAspectRatioNumerator(),
                  p->PixelAspectRatioDenominator(), packed, w, ht);
      c->UseStereo(packed, true);
      c->SetAspect(w, ht);
      c->SetImageColor(1.0f);
    });
    // Started only after the subscription is in place, so that the first frame is not missed.
    if (!wasPlaying) player->Play();
  }
  // For the same handler the existing subscription is kept. A different one takes its place only
  // after the old subscription is gone, which makes the check below subscribe anew.
  if (handlerHandle.Get() != Handler()) {
    UnsubscribeFromHandler();
    syncedVideoPlayerHandler = handlerHandle;
  }
  if (!handlerStateToken_.IsSet()) SubscribeToHandler();
  SetTitle(CurrentSceneTitle());
  if (!_uiVisibilityOverriden) SetPlaybackPartVisible(true);
}

// ---- the viewer's own clips ----

void FullscreenMediaController::PlayVideoClip(std::shared_ptr<const Engine::VideoClip> clip) {
  if (!clip) return;
  if (!isVisible) Show();
  // The handler works on a scene object record and a bare clip has none, so one is made up with a
  // fresh identifier.
  auto record = std::make_shared<Data::SceneObjectRecord>();
  record->videoPath = clip->name;
  record->titleTerm = clip->name;
  record->objectID = NewGuid();
  if (Engine::VideoPlayer* own = videoComponent.Get()) {
    own->SetEnabled(true);
    own->SetClip(clip);
    own->SetSource(Engine::VideoSourceKind::Clip);
  }
  PlayOwn(record, false);
  SetTitle(Platform::Localization::LocalizationManager::Of(W()).GetTranslationOrTerm(clip->name));
}

void FullscreenMediaController::PlayVideoClip(const std::string& pathOrAddress) {
  if (!isVisible) Show();
  auto record = std::make_shared<Data::SceneObjectRecord>();
  record->videoPath = pathOrAddress;
  record->objectID = NewGuid();
  if (Engine::VideoPlayer* own = videoComponent.Get()) {
    own->SetEnabled(true);
    own->SetSource(Engine::VideoSourceKind::Url);
    // The record keeps the address as it was given; only the player gets the local path.
    own->SetUrl(FullscreenMediaController::LocalPathOf(pathOrAddress));
  }
  PlayOwn(record, true);
  SetTitle("");
}

void FullscreenMediaController::PlayOwn(std::shared_ptr<Data::SceneObjectRecord> record, bool hooksInEveryProject) {
  AdoptOwnHandler(std::move(record));
  if (Engine::RawImage* image = imageComponent.Get()) image->SetEnabled(true);
  SetImageColor(0.0f);
  // The hooks of the previous clip must go, or its hide hook would also act on this one.
  RemoveClipHooks();
  frameToken_.Remove();
  if (Engine::VideoPlayer* own = videoComponent.Get()) {
    own->sendFrameReadyEvents = true;
    frameToken_ =
        own->OnFrameReady.Subscribe([this, hooksInEveryProject](std::int64_t) { OnOwnFirstFrame(hooksInEveryProject); });
  }
  // Subscribed before playing starts, so that the change to Playing reaches the buttons and the
  // progress routine.
  SubscribeToHandler();
  PlayPauseButton();
}

void FullscreenMediaController::OnOwnFirstFrame(bool hooksInEveryProject) {
  // Used once per clip; later frames would only repeat the setup.
  frameToken_.Remove();
  Engine::VideoPlayer* own = videoComponent.Get();
  if (!own) return;
  own->sendFrameReadyEvents = false;
  if (const std::shared_ptr<Engine::Texture2D>& texture = own->Texture()) {
    SetAspect(static_cast<float>(texture->Width()), static_cast<float>(texture->Height()));
    ShowPicture(texture);
  }
  SetImageColor(1.0f);
  Engine::WeakPtr<FullscreenMediaController> self = Weak<FullscreenMediaController>();
  (void)W().GetScheduler().After(
      kClipStartCheckSeconds,
      [self, hooksInEveryProject] {
        FullscreenMediaController* c = self.Get();
        if (!c) return;
        // A second attempt for a clip that is not running by the time of this check.
        if (!c->IsPlaying()) c->PlayPauseButton();
        auto settings = General::ActiveProjectConfiguration::Current();
        const bool keepOpen = settings && settings->projectName == kKeepOpenProject;
        // In the project named by kKeepOpenProject a clip passed as an asset gets no hooks, so the
        // viewer stays open at its end. One played from a path or address closes in every project.
        if (keepOpen && !hooksInEveryProject) return;
        Engine::VideoPlayer* player = c->videoComponent.Get();
        if (!player) return;
        c->RemoveClipHooks();
        c->clipEndHook_ = player->OnLoopPointReached.Subscribe([self] {
          FullscreenMediaController* v = self.Get();
          if (!v) return;
          // Removed before the hide, so that a player that loops on while the view goes away does
          // not ask for it again.
          v->clipEndHook_.Remove();
          General::Logger::LogToConsole("Loop point reached");
          v->Hide();
        });
        // This hook pauses the player and clears the picture itself, because OnBecomingInvisible
        // is subscribed only for users with media controls.
        c->clipHideHook_ = c->OnViewWillBecomeInvisible.Subscribe([self] {
          FullscreenMediaController* v = self.Get();
          if (!v) return;
          v->RemoveClipHooks();
          if (Engine::VideoPlayer* p = v->videoComponent.Get()) {
            p->sendFrameReadyEvents = false;
            p->Pause();
          }
          v->frameToken_.Remove();
          v->ShowPicture(nullptr);
          v->SetTitle("");
        });
      },
      Anchor().Flag());
}

// Both hooks go together when another clip starts, when the view hides and when the controller is
// destroyed. At the clip's end only the end hook removes itself; the hide hook must stay, as it
// cleans up during the hide that follows.
void FullscreenMediaController::RemoveClipHooks() {
  clipEndHook_.Remove();
  clipHideHook_.Remove();
}

}  // namespace Mirvel::Content
