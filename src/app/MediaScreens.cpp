#include "app/MediaScreens.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "app/AppScenes.h"
#include "app/ARPhotoCapture.h"
#include "app/ImageServiceLinks.h"
#include "app/Transcript.h"
#include "ar/calibration/ARCalibrationManager.h"
#include "ar/calibration/ARSetupManager.h"
#include "ar/scene/ARSceneManager.h"
#include "ar/scene/SceneObjectCollaborators.h"
#include "ar/scene/SyncedVideoCollaborators.h"
#include "content/FullscreenCollaborators.h"
#include "content/AudioManager.h"
#include "content/FullscreenMediaController.h"
#include "data/SceneObjectRecord.h"
#include "engine/AspectRatioFitter.h"
#include "engine/Button.h"
#include "engine/Camera.h"
#include "engine/CanvasGroup.h"
#include "engine/Material.h"
#include "engine/Node.h"
#include "engine/RawImage.h"
#include "engine/RectTransform.h"
#include "engine/Slider.h"
#include "engine/Text.h"
#include "engine/VideoPlayer.h"
#include "engine/World.h"
#include "location/ContentManager.h"
#include "location/PreviewPanelController.h"
#include "multiuser/GuidedTourCollaborators.h"
#include "multiuser/TourCommandInterpreter.h"
#include "multiuser/SyncedVideoChannel.h"
#include "ui/PopupWindow.h"

namespace Mirvel::App {

namespace {

std::string Seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", s);
  return text;
}

std::string What(const Engine::VideoPlayer& player) {
  if (player.Source() == Engine::VideoSourceKind::Url) return player.Url();
  return player.Clip() ? player.Clip()->name : std::string("nothing");
}

// What the viewer needs of the app around it.
class FullscreenHost : public Engine::Component, public Content::IFullscreenHost {
 public:
  Engine::WeakPtr<ARCalibration::ARCalibrationManager> ar;
  std::function<void()> showIdleScreen;

  void ShowIdleScreen() override {
    if (showIdleScreen) showIdleScreen();
  }
  // The simulated device has one fixed orientation.
  void AllowLandscapeRotation() override {}
  void RestoreConfiguredOrientations() override {}
  Engine::WeakPtr<Data::ImageManager> images;
  // Without the image service the last frame stays.
  void GetThumbnailForVideo(const std::string& videoPath, ThumbnailDone done) override {
    Data::ImageManager* service = images.Get();
    if (!service) {
      if (done) done(nullptr);
      return;
    }
    service->GetThumbnailForVideo(videoPath, false,
                                  [done](std::shared_ptr<Engine::Texture2D> t, std::shared_ptr<Engine::Sprite>) {
                                    if (done) done(std::move(t));
                                  });
  }
  Engine::Camera* ARCamera() override {
    ARCalibration::ARCalibrationManager* manager = ar.Get();
    if (!manager || !manager->IsAREnabled()) return nullptr;
    ARCalibration::ARSetupManager* rig = manager->ARSetup();
    return rig ? rig->arCamera.Get() : nullptr;
  }
};

// Watches the viewer's own player and writes what a viewer would notice:
// starts, pauses, jumps of the position and the end.
class VideoTranscript : public Engine::Component {
 public:
  Engine::WeakPtr<Engine::VideoPlayer> player;

 protected:
  void Update() override {
    Engine::VideoPlayer* p = player.Get();
    if (!p) return;
    const bool playing = p->IsPlaying();
    const double time = p->Time();
    auto& transcript = Transcript::Of(GetWorld());
    if (playing && !wasPlaying_) {
      transcript.Write("video: playing " + What(*p) + " at " + Seconds(time));
    } else if (!playing && wasPlaying_) {
      transcript.Write(ended_ ? "video: ended" : "video: paused at " + Seconds(time));
    } else if (hasTime_ && std::abs(time - expected_) > 0.5) {
      transcript.Write("video: jumped to " + Seconds(time));
    }
    ended_ = false;
    wasPlaying_ = playing;
    hasTime_ = true;
    expected_ = time;
  }
  void Start() override {
    if (Engine::VideoPlayer* p = player.Get())
      Own(p->OnLoopPointReached.Subscribe([this] { ended_ = !player.Get() || !player.Get()->isLooping; }));
  }

 private:
  bool wasPlaying_ = false;
  bool ended_ = false;
  bool hasTime_ = false;
  double expected_ = 0;
};

// The viewer as the guided-tour interpreter and the preview panel's tiles use it.
class GuideFullscreenMedia : public Engine::Component,
                             public Multiuser::IGuideFullscreenMedia,
                             public Location::IFullscreenMediaTitle {
 public:
  Engine::WeakPtr<Content::FullscreenMediaController> viewer;

  void ShowView(bool show) override {
    if (Content::FullscreenMediaController* v = viewer.Get()) v->ShowView(show);
  }
  void SetMedia(const std::shared_ptr<Data::SceneObjectRecord>& object) override {
    if (Content::FullscreenMediaController* v = viewer.Get()) v->SetMedia(object, {});
  }
  void SetMediaTexture(const std::shared_ptr<Engine::Texture2D>& texture) override {
    Content::FullscreenMediaController* v = viewer.Get();
    if (!v) return;
    // The picture arrives after the title was set; it keeps that title.
    Engine::Text* title = v->mediaTitleText.Get();
    const std::string kept = title ? title->GetText() : std::string();
    v->SetMedia(texture);
    if (title = v->mediaTitleText.Get(); title && !kept.empty()) title->SetText(kept);
  }
  void SetTitle(const std::string& text) override { SetMediaTitleText(text); }
  void SetMediaTitleText(const std::string& text) override {
    Content::FullscreenMediaController* v = viewer.Get();
    if (Engine::Text* title = v ? v->mediaTitleText.Get() : nullptr) title->SetText(text);
  }
};

// What AR calibration asks of media: whether the viewer is up (AR waits for
// it to close), and stopping the scene audio. No calibration sound ships.
class ARMedia : public Engine::Component, public ARCalibration::IARMedia {
 public:
  Engine::WeakPtr<Content::FullscreenMediaController> viewer;
  Engine::WeakPtr<Content::AudioManager> audio;

  bool IsFullscreenMediaVisible() const override {
    const Content::FullscreenMediaController* v = viewer.Get();
    return v && v->isVisible;
  }
  void StopAllAudio() override {
    if (Content::AudioManager* a = audio.Get()) a->StopAllAudio();
  }
  void PlayCalibrationSound() override {}
};

}  // namespace

Content::FullscreenMediaController* BuildFullscreenMedia(Engine::World& world, Engine::Node& canvas,
                                                         Engine::Node& managers, const MediaParts& parts) {
  Engine::Node* view = UiNode(world, canvas, "FullscreenMedia");
  view->AddComponent<Engine::CanvasGroup>();
  auto child = [&](const char* name) { return UiNode(world, *view, name); };
  auto* image = child("Picture")->AddComponent<Engine::RawImage>();
  auto* fitter = image->GetNode().AddComponent<Engine::AspectRatioFitter>();
  auto* title = child("Title")->AddComponent<Engine::Text>();
  auto* time = child("Time")->AddComponent<Engine::Text>();
  auto* controls = child("Controls")->AddComponent<Engine::CanvasGroup>();
  auto* playback = child("Playback")->AddComponent<Engine::CanvasGroup>();
  Engine::Node* playSprite = world.CreateNode("PlayIcon", &playback->GetNode());
  Engine::Node* pauseSprite = world.CreateNode("PauseIcon", &playback->GetNode());
  auto* playPauseButton = UiNode(world, playback->GetNode(), "PlayPause")->AddComponent<Engine::Button>();
  auto* slider = child("Slider")->AddComponent<Engine::Slider>();
  auto* player = child("Player")->AddComponent<Engine::VideoPlayer>();
  player->playOnAwake = false;

  auto* viewer = view->AddComponent<Content::FullscreenMediaController>();
  viewer->imageComponent = image->Weak<Engine::RawImage>();
  viewer->aspectFitter = fitter->Weak<Engine::AspectRatioFitter>();
  viewer->mediaTitleText = title->Weak<Engine::Text>();
  viewer->playbackTimeText = time->Weak<Engine::Text>();
  viewer->canvasGroup = controls->Weak<Engine::CanvasGroup>();
  viewer->playbackUICanvasGroup = playback->Weak<Engine::CanvasGroup>();
  viewer->playButtonSprite = playSprite->Weak();
  viewer->pauseButtonSprite = pauseSprite->Weak();
  viewer->progressSlider = slider->Weak<Engine::Slider>();
  viewer->videoComponent = player->Weak<Engine::VideoPlayer>();
  viewer->stereoMaterial = std::make_shared<Engine::Material>();
  viewer->Listen(playPauseButton->OnClick(), [weak = viewer->Weak<Content::FullscreenMediaController>()] {
    if (Content::FullscreenMediaController* v = weak.Get()) v->PlayPauseButton();
  });
  // The viewer's close control: without it a shown picture or a finished video stays over the screen.
  auto* closeButton = UiNode(world, *view, "FullscreenClose")->AddComponent<Engine::Button>();
  viewer->Listen(closeButton->OnClick(), [weak = viewer->Weak<Content::FullscreenMediaController>()] {
    if (Content::FullscreenMediaController* v = weak.Get()) v->ShowView(false);
  });

  auto* host = world.CreateNode("FullscreenHost", &managers)->AddComponent<FullscreenHost>();
  if (parts.ar) host->ar = parts.ar->Weak<ARCalibration::ARCalibrationManager>();
  host->showIdleScreen = parts.showIdleScreen;
  viewer->host = host->Weak<Content::IFullscreenHost>();
  if (parts.content) viewer->contentManager = parts.content->Weak<Location::ContentManager>();
  if (parts.scenes) parts.scenes->introVideoViewer = viewer->IntroVideoViewer();
  ARScene::IVistaFullscreenViewer::Register(world, viewer->ImageViewer());

  auto* transcript = world.CreateNode("VideoTranscript", &managers)->AddComponent<VideoTranscript>();
  transcript->player = player->Weak<Engine::VideoPlayer>();

  Engine::Node* imageNode = world.CreateNode("ImageManager", &managers);
  auto* imageManager = imageNode->AddComponent<Data::ImageManager>();
  imageManager->loginState = parts.loginState;
  imageManager->projectName = parts.projectName;
  auto* images = imageNode->AddComponent<ImageServiceLinks>();
  images->images = imageManager->Weak<Data::ImageManager>();
  host->images = imageManager->Weak<Data::ImageManager>();
  auto* tourMedia = world.CreateNode("GuideFullscreenMedia", &managers)->AddComponent<GuideFullscreenMedia>();
  tourMedia->viewer = viewer->Weak<Content::FullscreenMediaController>();
  if (parts.interpreter) {
    parts.interpreter->fullscreenMedia = tourMedia->Weak<Multiuser::IGuideFullscreenMedia>();
    parts.interpreter->images = images->Weak<Location::IPreviewImages>();
  }
  if (parts.preview) {
    parts.preview->images = images->Weak<Location::IPreviewImages>();
    parts.preview->fullscreenMedia = tourMedia->Weak<Location::IFullscreenMediaTitle>();
  }
  if (parts.ar) {
    auto* arMedia = world.CreateNode("ARMedia", &managers)->AddComponent<ARMedia>();
    arMedia->viewer = viewer->Weak<Content::FullscreenMediaController>();
    if (parts.audio) arMedia->audio = parts.audio->Weak<Content::AudioManager>();
    parts.ar->media = arMedia->Weak<ARCalibration::IARMedia>();
    parts.ar->imageCaches = images->Weak<ARCalibration::IARImageCaches>();
    world.CreateNode("ARPhotoCapture", &managers)->AddComponent<ARPhotoCapture>();
  }

  if (parts.channel) {
    auto* videoChannel = world.CreateNode("SyncedVideoChannel", &managers)->AddComponent<Multiuser::SyncedVideoChannel>();
    videoChannel->Connect(*parts.channel);
  }
  if (parts.popup) ARScene::SyncedVideoPopup::Register(world, parts.popup->Weak<General::IPopupWindow>());
  return viewer;
}

}  // namespace Mirvel::App
