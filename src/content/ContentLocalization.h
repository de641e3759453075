// ContentLocalization: a video surface of a content template whose clip and
// companion objects are chosen by the app's current language. It shows the
// clip on a plane (first frame, thumbnail or live video, scaled to the
// video's aspect ratio), offers on-surface play and pause controls that fade
// out while the video plays, hands the video to the fullscreen viewer, plays
// through a synchronized video player so a guide's devices stay in step,
// follows the app-wide media pause, and applies another variant when the
// language changes while it runs.
//
// A language change is applied in the notification itself, so the frame
// after the change shows the new variant. The old variant's objects stay on.
// Owner: its node in a content template; it owns its synchronized player.
// Thread rules: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "ar/scene/AbstractSceneObjectBehaviour.h"
#include "ar/scene/PlayState.h"
#include "ar/scene/WorldUIUpdater.h"
#include "content/InteractivePrefab.h"
#include "engine/Event.h"
#include "engine/Scheduler.h"
#include "engine/Tween.h"
#include "engine/WeakPtr.h"

namespace Mirvel::ARScene {
class SyncedVideoPlayerHandler;
}
namespace Mirvel::Engine {
class Canvas;
class CanvasGroup;
class CloneMap;
class Node;
class Renderer;
class Texture2D;
struct VideoClip;
class VideoPlayer;
}  // namespace Mirvel::Engine

namespace Mirvel::Content {

struct ContentLocalizationData {
  std::string languageCode;
  std::shared_ptr<const Engine::VideoClip> videoClip;
  std::vector<Engine::WeakPtr<Engine::Node>> prefabs;
};

class ContentLocalization : public ARScene::AbstractSceneObjectBehaviour,
                            public IInteractivePrefab,
                            public ARScene::IFullscreenOnlyVideo {
 public:
  static constexpr const char* kTintColor = "_TintColor";
  static constexpr double kFadeInSeconds = 1.0;
  static constexpr double kFadeOutSeconds = 0.5;
  static constexpr double kControlsFadeSeconds = 0.5;
  static constexpr double kControlsHideAfterSeconds = 3.0;
  static constexpr double kWaitStepSeconds = 0.1;
  static constexpr float kFullscreenCommandDelay = 0.6f;

  ContentLocalization() = default;
  // A clone keeps the template's settings; run-time state starts fresh.
  ContentLocalization(const ContentLocalization& other);
  ~ContentLocalization() override;

  // ---- set by the template ----
  Engine::WeakPtr<Engine::VideoPlayer> videoPlayer;
  bool playOnActivation = false;
  bool videoLoop = false;
  bool canFade = false;
  bool onlyFullscreen = false;
  bool ignoreGlobalPause = false;
  Engine::WeakPtr<Engine::Node> videoControls;
  Engine::WeakPtr<Engine::Node> playButton;
  Engine::WeakPtr<Engine::Node> pauseButton;
  Engine::WeakPtr<Engine::Renderer> videoPlane;
  Engine::WeakPtr<Engine::Canvas> uiCanvas;
  std::vector<ContentLocalizationData> localizedContent;
  std::shared_ptr<Engine::Texture2D> videoThumbnail;
  InteractivePrefabBoolEvent EnterFullScreen;
  InteractivePrefabBoolEvent ExitFullScreen;

  // The world-label updater's fullscreen-only option.
  void SetOnlyFullscreen(bool only) override { onlyFullscreen = only; }

  void DownloadContent(OnComplete onComplete, OnProgress onProgress) override;
  void OnAddedToScene() override;
  void OnSceneActivated() override;
  void OnSceneDeactivated() override;

  void PreparePrefab() override {}
  void ResetPrefab();
  void StartPrefab();
  void StopPrefab();

  void PlayVideo();
  void PauseVideo();
  void StopVideo();
  void EnterFullscreenMode();
  void PlayVideoInFullscreen();
  void ShowUI();
  void HideUI();
  void ForceHideUI();
  void FadeIn();
  void FadeOut();
  void SetAspectRatioImmediately(int width, int height);

  // The language code last applied; none before the first and after a stop or reset.
  const std::optional<std::string>& AppliedLanguage() const { return lastLanguage_; }
  ARScene::SyncedVideoPlayerHandler* SyncedPlayer() const { return syncedPlayer_.get(); }
  bool IsFullscreen() const { return isFullscreen_; }
  bool IsMeasuringAspectRatio() const { return measuring_; }

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void OnCloned(const Engine::CloneMap& map) override;

 private:
  void OnLocalize();
  void OnGlobalPauseTriggered(int objectInstanceID);
  void OnPlayStateChanged(ARScene::PlayState state);
  void SetIsPlaying(bool playing);
  void PlaySyncedVideo();
  void SetFirstFrame();
  void ShowOnPlane(const std::shared_ptr<Engine::Texture2D>& texture);
  void ShowThumbnail();
  void SetTintAlpha(float alpha);
  void FadeTint(float to, double seconds);
  void FadeControls(float to, bool usableAfter);
  void RestartAspectRatio();
  void AbortAspectRatio();
  void ResumeARVideo();
  void Unsubscribe();
  Engine::CanvasGroup* ControlsGroup() const;
  Engine::Routine SetAspectRatioWhenTextureIsAvailable();
  Engine::Routine HideControlsRoutine();
  Engine::Routine TextureWatch();
  Engine::Routine FullscreenRoutine(bool wasPlaying);

  glm::vec3 startScale_{1.0f};
  Engine::WeakPtr<Engine::CanvasGroup> controlsGroup_;
  std::shared_ptr<ARScene::SyncedVideoPlayerHandler> syncedPlayer_;
  std::optional<std::string> lastLanguage_;
  bool isFullscreen_ = false;
  bool isFading_ = false;
  bool measuring_ = false;
  double controlsShownAt_ = 0;
  int mediaInstanceId_ = 0;
  Engine::ScheduleHandle hideControls_;
  Engine::ScheduleHandle aspectRatio_;
  Engine::ScheduleHandle textureWatch_;
  Engine::ScheduleHandle fullscreen_;
  Engine::ScheduleHandle firstFrameRetry_;
  Engine::TweenHandle tintFade_;
  Engine::TweenHandle controlsFade_;
  Engine::EventToken languageToken_;
  Engine::EventToken pauseToken_;
  Engine::EventToken playStateToken_;
  Engine::EventToken frameToken_;
  Engine::EventToken calibrationToken_;
  Engine::EventToken fullscreenClosingToken_;
  Engine::EventToken captureShownToken_;
  Engine::EventToken captureHiddenToken_;
};

}  // namespace Mirvel::Content
