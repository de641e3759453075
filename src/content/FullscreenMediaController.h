// FullscreenMediaController: the fullscreen viewer, a screen that shows a
// still image or plays a video over the whole screen, with a title line, a
// play/pause button, a seek slider with the elapsed and total time and a
// controls layer that fades out 4 to 5 s after the last reason to show it.
// Videos always go through a SyncedVideoPlayerHandler, so a guide's play,
// pause and seek reach the guests' devices: one the viewer makes for its own
// player, or the handler of a video another component hands over.
//
// It plays a station's intro video for scene building (IntroVideoViewer())
// and shows image scene objects' pictures (ImageViewer()). A guest (no
// MediaControls right) sees no controls, and AR is switched off while the
// viewer shows a guest other media than a station's intro video. The view closes when the AR state leaves
// sceneVisible.
//
// Guarantees: the pixel aspect never divides by zero (an unknown numerator
// or denominator counts as square); a SetMedia with a record whose video no
// source delivers hides the view 0.25 s later and never calls back.
// Owner: a single component of the main scene; the layout sets every
// reference. Thread rules: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ar/scene/PlayState.h"
#include "content/FullscreenCollaborators.h"
#include "content/MediaManager.h"
#include "engine/Event.h"
#include "engine/Routine.h"
#include "engine/Scheduler.h"
#include "engine/Tween.h"
#include "engine/VideoClip.h"
#include "engine/WeakPtr.h"
#include "ui/AbstractViewController.h"

namespace Mirvel::ARScene {
class IIntroVideoViewer;
class IVistaFullscreenViewer;
class SyncedVideoPlayerHandler;
}  // namespace Mirvel::ARScene
namespace Mirvel::Data {
class SceneObjectRecord;
}
namespace Mirvel::Engine {
class AspectRatioFitter;
class CanvasGroup;
class Material;
class Node;
class RawImage;
class Slider;
class Text;
class Texture2D;
class VideoPlayer;
}  // namespace Mirvel::Engine
namespace Mirvel::Location {
class ContentManager;
}

namespace Mirvel::Content {

class FullscreenMediaController : public UI::AbstractViewController {
 public:
  static constexpr double kControlsTimerSeconds = 1.0;
  static constexpr double kControlsIdleSeconds = 4.0;
  static constexpr double kControlsFadeSeconds = 1.0;
  static constexpr double kFailedLoadHideSeconds = 0.25;
  static constexpr double kPlayRetrySeconds = 0.25;
  static constexpr double kClipStartCheckSeconds = 0.5;
  static constexpr const char* kStereoKeyword = "STEREO_LEFT_RIGHT";
  static constexpr const char* kForceEyeKeyword = "FORCEEYE_LEFT";
  static constexpr const char* kKeepOpenProject = "Kelverdune";

  FullscreenMediaController();
  FullscreenMediaController(const FullscreenMediaController& other);
  ~FullscreenMediaController() override;

  // ---- set by the layout ----
  Engine::WeakPtr<Engine::RawImage> imageComponent;
  Engine::WeakPtr<Engine::AspectRatioFitter> aspectFitter;
  Engine::WeakPtr<Engine::Text> mediaTitleText;
  Engine::WeakPtr<Engine::Text> playbackTimeText;
  Engine::WeakPtr<Engine::CanvasGroup> playbackUICanvasGroup;
  Engine::WeakPtr<Engine::Node> playButtonSprite;
  Engine::WeakPtr<Engine::Node> pauseButtonSprite;
  Engine::WeakPtr<Engine::Slider> progressSlider;
  Engine::WeakPtr<Engine::CanvasGroup> canvasGroup;
  Engine::WeakPtr<Engine::VideoPlayer> videoComponent;
  std::shared_ptr<Engine::Material> stereoMaterial;
  bool forceCanvasToARCamera = true;
  // ---- set by the scene builder ----
  Engine::WeakPtr<IFullscreenHost> host;
  Engine::WeakPtr<Location::ContentManager> contentManager;

  // The material the picture is drawn with: stereoMaterial for an
  // alpha-packed video, none (the plain UI material) otherwise.
  std::shared_ptr<Engine::Material> imageMaterial;

  // The shown video stopped at its end.
  Engine::Event<> OnPlaybackEnded;
  // Its subscribers complete a hide through ShowView(false).
  Engine::Event<> OnHideFullscreen;

  // True shows the view; false hides it (a guest gets the idle screen first).
  void ShowView(bool show);
  // A still image. None of the SetMedia forms shows the view.
  void SetMedia(std::shared_ptr<Engine::Texture2D> texture);
  // Loads and plays the record's video on the viewer's own player.
  // onComplete runs once the video plays or the view is not visible; never
  // when the video cannot be loaded.
  void SetMedia(std::shared_ptr<Data::SceneObjectRecord> record, std::function<void()> onComplete);
  // The frames of a player another component drives through `handler`.
  void SetMedia(Engine::WeakPtr<ARScene::SyncedVideoPlayerHandler> handler);
  // Shows the view and plays the clip or the address (a path that does not
  // begin with "http" is read as a file URI). The view hides at the end
  // (for a clip not in the keep-open project).
  void PlayVideoClip(std::shared_ptr<const Engine::VideoClip> clip);
  void PlayVideoClip(const std::string& pathOrAddress);

  void PlayPauseButton();
  void IsDraggingSlider(bool state);
  void ShowControls(bool show);
  void EnableUIActiveOverride(bool active);
  void DisableUIActiveOverride();
  // The viewer's own player exists and plays.
  bool IsPlaying() const;
  // The handler of the video shown; none for an image or nothing.
  ARScene::SyncedVideoPlayerHandler* Handler() const { return syncedVideoPlayerHandler.Get(); }

  // Where a path or address plays from: one beginning with "http" as it is;
  // anything else read as a file URI: without "file://" and its host, with
  // percent escapes decoded ("file:///v/a%20b.mp4" plays "/v/a b.mp4"). An
  // escape that is no escape, or one of NUL, stays as written.
  static std::string LocalPathOf(const std::string& pathOrAddress);
  // "mm:ss / mm:ss"; hours are not shown.
  static std::string FormatPlaybackTime(double position, double length);
  // Width and height of the picture after the pixel aspect (halving the
  // width when asked), each taken to the nearest integer, halves to even.
  static void PictureSize(int width, int height, std::uint32_t parNumerator, std::uint32_t parDenominator,
                          bool halveWidth, float& outWidth, float& outHeight);

  // The viewer as scene building and image objects use it; valid as long as
  // the viewer.
  Engine::WeakPtr<ARScene::IIntroVideoViewer> IntroVideoViewer();
  Engine::WeakPtr<ARScene::IVistaFullscreenViewer> ImageViewer();

 protected:
  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void Update() override;

 private:
  class Links;

  bool HasMediaControls() const;
  Engine::World& W() const { return GetWorld(); }
  std::string CurrentSceneTitle() const;
  void SetTitle(const std::string& text);
  void SetPlaybackPartVisible(bool visible);
  void ShowPicture(const std::shared_ptr<Engine::Texture2D>& texture);
  void SetAspect(float width, float height);
  void SetImageColor(float rgb);
  void UseStereo(bool stereo, bool forceLeftEye);
  void AdoptOwnHandler(std::shared_ptr<Data::SceneObjectRecord> record);
  void SubscribeToHandler();
  void UnsubscribeFromHandler();
  void OnHandlerState(ARScene::PlayState state);
  void SyncedPlay();
  void StartProgress();
  void StopProgress();
  Engine::Routine ProgressRoutine();
  Engine::Routine PrepareRecordVideoRoutine(std::shared_ptr<Data::SceneObjectRecord> record,
                                            std::function<void()> onComplete);
  void WriteTimeText(double position, double length);
  void OnSliderValue(float value);
  void OnBecomingVisible();
  void OnBecomingInvisible();
  void OnControlsTimer();
  void ApplyCanvasMode();
  void PlayOwn(std::shared_ptr<Data::SceneObjectRecord> record, bool hooksInEveryProject);
  void OnOwnFirstFrame(bool hooksInEveryProject);
  void RemoveClipHooks();

  Engine::WeakPtr<ARScene::SyncedVideoPlayerHandler> syncedVideoPlayerHandler;
  std::shared_ptr<ARScene::SyncedVideoPlayerHandler> ownHandler_;
  Engine::ScheduleHandle hideTimerRun;
  double lastTime = 0;
  bool isSeeking = false;
  bool wasVideoPlaying = false;
  bool _uiVisibilityOverriden = false;

  MediaInstanceId instanceId_;
  std::unique_ptr<Links> links_;
  Engine::TweenHandle controlsTween_;
  Engine::ScheduleHandle progressRun_;
  Engine::EventToken handlerStateToken_;
  Engine::EventToken frameToken_;
  Engine::EventToken sliderToken_;
  Engine::EventToken visibleToken_;
  Engine::EventToken invisibleToken_;
  Engine::EventToken clipEndHook_;
  Engine::EventToken clipHideHook_;
  std::uint64_t loadGeneration_ = 0;
  // Shown for a station's intro video (through IntroVideoViewer()) until it hides.
  bool showsIntroVideo_ = false;
};

}  // namespace Mirvel::Content
