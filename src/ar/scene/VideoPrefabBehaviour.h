// VideoPrefabBehaviour: the scene-object component of a video in an AR
// scene: a flat surface showing the record's video (ordinary, or alpha-packed
// with picture and transparency side by side, shown at half the frame's
// width), with a small controls canvas (play/pause, fullscreen) for personas
// with the MediaControls right. Every play and pause a user, the record's
// autoplay or the media pause asks for goes through the SyncedVideoPlayerHandler
// it makes once the video has loaded, so a guided tour starts the video on
// every device at one moment; first-frame and preparation steps drive the
// player directly.
//
// The surface stays invisible until its aspect ratio is known, fades in over
// 1 s and out over 0.5 s with its scene on the material's "_TintColor" alpha;
// the controls fade in on every play-state change and out 3 s later while
// the video plays. A Guide's fullscreen hand-over is mirrored on Guest
// devices (showFullscreenARVideo). Starting this video raises the media pause
// with its own id, and it pauses when another player raises it.
//
// The template sets front, the materials, the controls and optionally
// videoPlayer, frontRenderer and audioSource before the component wakes.
// Owner: the video's node; the handler is owned here and dies with it.
// Thread rules: main thread only.
#pragma once

#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "ar/scene/AbstractSceneObjectBehaviour.h"
#include "ar/scene/PlayState.h"
#include "engine/Event.h"
#include "engine/Scheduler.h"
#include "engine/Tween.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Data {
class AssetDownloadResult;
}
namespace Mirvel::Engine {
class AudioSource;
class BoxCollider;
class Button;
class Canvas;
class CanvasGroup;
class CloneMap;
class Image;
class Material;
class Node;
class RectTransform;
class Renderer;
class Texture2D;
class VideoPlayer;
}  // namespace Mirvel::Engine

namespace Mirvel::ARScene {

class SyncedVideoPlayerHandler;
struct SyncedVideoCommand;

class VideoPrefabBehaviour : public AbstractSceneObjectBehaviour {
 public:
  static constexpr const char* ColorProp = "_TintColor";
  static constexpr double kFadeInSeconds = 1.0;
  static constexpr double kFadeOutSeconds = 0.5;
  static constexpr double kControlsFadeSeconds = 0.5;
  static constexpr double kControlsHideAfterSeconds = 3.0;
  static constexpr double kAutoplayDelaySeconds = 0.5;
  static constexpr double kWaitStepSeconds = 0.1;
  static constexpr float kFullscreenCommandDelay = 0.6f;

  VideoPrefabBehaviour() = default;
  // A clone keeps the template's settings; run-time state starts fresh.
  VideoPrefabBehaviour(const VideoPrefabBehaviour& other);
  ~VideoPrefabBehaviour() override;

  // ---- set by the template ----
  std::shared_ptr<Engine::Material> _videoMaterial;
  std::shared_ptr<Engine::Material> _transparentVideoMaterial;
  Engine::WeakPtr<Engine::Canvas> uiCanvas;
  Engine::WeakPtr<Engine::Image> playButtonIcon;
  std::shared_ptr<Engine::Texture2D> playSprite;
  std::shared_ptr<Engine::Texture2D> pauseSprite;
  Engine::WeakPtr<Engine::Node> front;
  Engine::WeakPtr<Engine::Renderer> frontRenderer;  // from front when empty
  Engine::WeakPtr<Engine::VideoPlayer> videoPlayer;  // from front when empty
  Engine::WeakPtr<Engine::Button> fullscreenButton;
  Engine::WeakPtr<Engine::AudioSource> audioSource;  // optional

  // ---- run time ----
  bool isAlphaPackedVideo = false;
  bool isFullScreen = false;

  void DownloadContent(OnComplete onComplete, OnProgress onProgress) override;
  void OnAddedToScene() override;
  void OnSceneActivated() override;
  void OnSceneDeactivated() override;

  // The controls' play/pause toggle; nothing without MediaControls, a
  // handler, a player or while a synchronized start validates.
  void OnVideoRePlayButton();
  void EnterFullscreenMode();
  // Seeks by `seconds` from the current time; nothing before the video loaded.
  void SkipSeconds(float seconds);
  void ShowUI();
  void HideUI();
  void FadeControls(Engine::CanvasGroup& group, float alpha, bool usable);
  void FadeIn();
  void FadeOut();
  // Requests the wait for the player's texture, then sizes the surface.
  void SetAspectRatio(const std::shared_ptr<Engine::Texture2D>& unused = nullptr);
  Engine::VideoPlayer* GetVideoPlayer() const;
  // None before the video loaded.
  SyncedVideoPlayerHandler* GetSyncedHandler() const { return _syncedVideoPlayerHandler.get(); }
  glm::vec3 LocalScaleAtStart() const { return _localScaleAtStart; }

  // The surface's width : height for a picture, alpha-packed halves and the
  // pixel aspect applied, rounded half to even.
  static glm::ivec2 DisplaySize(int textureWidth, int textureHeight, bool alphaPacked, std::uint32_t parNumerator,
                                std::uint32_t parDenominator);

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void OnCloned(const Engine::CloneMap& map) override;

 private:
  bool HasMediaControls() const;
  bool IsGuide() const;
  bool IsGuest() const;
  bool EditMode() const;
  Engine::Material* SurfaceMaterial() const;
  void SetSurfaceMaterial(const std::shared_ptr<Engine::Material>& material);
  void SetAlpha(float alpha);
  void FadeTo(float alpha, double seconds, bool stopAfter);
  void SetUIVisible();
  void SetCanvasGroup(float alpha, bool interactive);
  void SetIcon(const std::shared_ptr<Engine::Texture2D>& sprite);
  void SetFirstFrame();
  void OnFirstFrame();
  void SetAspectRatioImmediately(int width, int height);
  Engine::Routine SetAspectRatioWhenTextureIsAvailable();
  Engine::Routine WaitForPreparedRoutine();
  Engine::Routine HideUIRoutine();
  Engine::Routine FullscreenPrepareRoutine(bool wasPlaying);
  void ApplyOutputTexture();
  void SwitchToTransparentMaterialIfNeeded();
  void OnLoaded(const std::shared_ptr<Data::AssetDownloadResult>& result, const OnComplete& onComplete,
                const OnProgress& onProgress);
  void OnPlayStateChanged(PlayState state);
  void PlaySyncedVideo();
  void PauseSyncedVideo();
  void ResumeARVideo();
  void OnShowFullscreenARVideo(const SyncedVideoCommand& command);
  void SendFullscreenCommand(bool enter);

  Engine::WeakPtr<Engine::RectTransform> uiCanvasRectTransform;
  Engine::WeakPtr<Engine::CanvasGroup> uiCanvasGroup;
  Engine::WeakPtr<Engine::BoxCollider> _boxCollider;
  bool _isPickedUp = false;
  glm::vec3 _localScaleAtStart{1.0f};
  std::shared_ptr<SyncedVideoPlayerHandler> _syncedVideoPlayerHandler;
  bool _isFading = false;
  float _visibilityTime = 0;
  Engine::ScheduleHandle _hideUIRoutine;
  bool _isSettingAspectRatio = false;
  Engine::ScheduleHandle _aspectRatioWait;
  Engine::ScheduleHandle _waitForPreparedRoutine;
  Engine::ScheduleHandle fullscreenRoutine_;
  Engine::ScheduleHandle autoplayCall_;
  Engine::TweenHandle surfaceFade_;
  Engine::TweenHandle controlsFade_;
  Engine::EventToken firstFrameToken_;
  Engine::EventToken playStateToken_;
  Engine::EventToken fullscreenClosingToken_;
  Engine::EventToken toolbarToken_;
  Engine::EventToken fullscreenCommandToken_;
  Engine::EventToken mediaPauseToken_;
  int mediaInstanceId_ = 0;
};

}  // namespace Mirvel::ARScene
