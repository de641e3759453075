/*
 * Takes a capture from button press to preview. OnCaptureButton leads, directly or through a
 * countdown, to StartCapture, which takes a photo, starts a recording or does both. Update feeds
 * frames to the recorder until the limit, and the two completion methods then save or upload the
 * file, set the thumbnails and open the preview, which OnBackButton leaves again. cooldown_,
 * countdown_ and inPreview_ decide whether a press counts. opening_ numbers the view's openings,
 * so a result that arrives after a close is dropped with its file. ownMedia_ lists the files the
 * view may delete.
 */
#include "screens/GlimoViewController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "ar/calibration/ARCalibrationManager.h"
#include "data/CloudBackendHandler.h"
#include "engine/Camera.h"
#include "engine/Canvas.h"
#include "engine/CanvasGroup.h"
#include "engine/Clock.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/RawImage.h"
#include "engine/Screen.h"
#include "engine/Text.h"
#include "engine/VideoPlayer.h"
#include "engine/Texture2D.h"
#include "engine/World.h"
#include "frame/PermissionsManager.h"
#include "platform/ar/ARCameraImage.h"
#include "platform/ar/ARCameraManager.h"
#include "platform/device/ShareSheet.h"
#include "platform/gallery/IGallery.h"
#include "platform/media/ImageEncoder.h"
#include "platform/render/ModelPreview.h"
#include "platform/storage/AtomicFile.h"
#include "screens/GlimoModeMenu.h"
#include "ui/DetectDeviceOrientationChange.h"
#include "ui/InfoOverlay.h"

namespace Mirvel::Screens {

namespace {
// Landscape sizes from largest to smallest. The search takes the first one that fits, so a new
// entry must keep this order.
constexpr VideoFrameSize kFrameSizes[] = {{1920, 1080}, {1280, 720}, {960, 540}, {640, 480},
                                          {480, 360},   {320, 240},  {240, 180}, {160, 120}};
constexpr const char* kSavedToGalleryTerm = "GlimoUI.SavedToGallery";
constexpr float kSavedToastSeconds = 2.5f;
// 518,400 pixels, the most a recorded frame is drawn with; RenderedFrameSize scales larger frames
// down to it.
constexpr double kMaxRenderedPixels = 540.0 * 960.0;
}  // namespace

// Returns the largest listed size that fits the screen, with its sides swapped for a portrait one;
// a square screen counts as portrait. A 600 by 1000 screen passes over 1080x1920 and 720x1280 and
// gets 540x960.
VideoFrameSize GlimoViewController::DetermineAppropriateVideoResolution(int screenWidth, int screenHeight) {
  const bool portrait = screenHeight >= screenWidth;
  for (VideoFrameSize s : kFrameSizes) {
    if (portrait) std::swap(s.width, s.height);
    if (s.width <= screenWidth && s.height <= screenHeight) return s;
  }
  // Nothing fits, as on a screen of 100 by 100. RecordingFrameSize recognises this by the zero
  // width.
  return {};
}

// Keeps the short side of the fitting size and derives the long one from the screen's aspect, so
// the video has the screen's shape. A 1280 by 800 screen first gets 1280x720; with an aspect of
// 1.6 the width becomes 720 * 1.6 = 1152.
VideoFrameSize GlimoViewController::RecordingFrameSize(int screenWidth, int screenHeight) {
  VideoFrameSize s = DetermineAppropriateVideoResolution(screenWidth, screenHeight);
  // The height check also protects the division below from a zero height.
  if (s.width == 0 || screenHeight <= 0) return {};
  // Single precision, as a phone's screen maths: 600 by 1000 gives 899, not 900.
  const float aspect = static_cast<float>(screenWidth) / static_cast<float>(screenHeight);
  if (s.width > s.height)
    s.width = static_cast<int>(static_cast<float>(s.height) * aspect);
  else
    s.height = static_cast<int>(static_cast<float>(s.width) / aspect);
  return s;
}

// Rounds down to whole seconds, so 75.9 gives "01:15". Zero and negative times give "00:00".
std::string GlimoViewController::RecordingTimeLabel(double seconds) {
  const long whole = seconds > 0 ? static_cast<long>(std::floor(seconds)) : 0;
  char text[32];
  std::snprintf(text, sizeof text, "%02ld:%02ld", whole / 60, whole % 60);
  return text;
}

// Day, month and two-digit year come first, then the time: 5 March 2024 at 14:07:09 gives
// Glimo_050324140709.jpg.
std::string GlimoViewController::GalleryPhotoName(int day, int month, int year, int hour, int minute, int second) {
  char text[48];
  std::snprintf(text, sizeof text, "Glimo_%02d%02d%02d%02d%02d%02d.jpg", day, month, year % 100, hour, minute, second);
  return text;
}

// Ties the view's set-up and clean-up to its visibility events. What the opening handler changes
// outside the view (other canvases, screen rotation, the dimensions subscription) is undone by the
// two closing handlers, so a change to one side needs its counterpart on the other.
void GlimoViewController::Awake() {
  animationMethod = UI::ViewAnimationMethod::Instant;
  AbstractViewController::Awake();
  Listen(OnViewWillBecomeVisible, [this] {
    DisableUICanvases();
    AllowLandscape();
    // A turned screen gets a watermark of its new size.
    auto* dims = GetWorld().FindComponent<UI::DetectDeviceOrientationChange>(true);
    // The shared instance is a fallback for the current world alone; a view in another world goes
    // without the subscription instead of following a foreign screen.
    if (!dims && Engine::World::Current() == &GetWorld()) dims = UI::DetectDeviceOrientationChange::Instance();
    // Drops the subscription of an earlier opening, so that a turn is not handled twice.
    dimensionsToken_.Remove();
    if (dims) {
      auto self = Weak<GlimoViewController>();
      dimensionsToken_ = dims->OnDimensionsChanged.Subscribe([self] {
        if (GlimoViewController* me = self.Get(); me && me->isVisible) me->CreateWatermark();
      });
    }
    CreateWatermark();
  });
  Listen(OnViewDidBecomeVisible, [this] { captureGroup.Enable(); });
  // The order matters here. The recording is stopped while opening_ still has its old value, which
  // StopRecording's callback copies; the increment that follows is what marks the late result as
  // stale.
  Listen(OnViewWillBecomeInvisible, [this] {
    ResetVideoRecordingState();
    // Results still on their way, the recording just stopped among them,
    // belong to this opening: they come to a closed view and are dropped
    // with their files.
    ++opening_;
    EnableUICanvases();
    // A countdown is abandoned; the next press after reopening starts anew.
    GetWorld().GetScheduler().Abort(countdownTimer_);
    // OnCaptureButton ignores presses while this is above zero, so with the timer aborted a
    // leftover value would block the button after reopening.
    countdown_ = 0;
    if (Engine::Text* text = countdownText.Get()) text->GetNode().SetActive(false);
    inPreview_ = false;
    galleryGroup.StopVideo();
    galleryGroup.Disable();
    captureGroup.Disable();
    if (Engine::Image* fill = recordingProgressIndicator.Get()) fill->SetFillAmount(0.0f);
    ClearQrCode();
  });
  // The rotation settings come back once the view is gone, not while it is still closing.
  Listen(OnViewDidBecomeInvisible, [this] {
    RestoreOrientations();
    dimensionsToken_.Remove();
  });
  if (auto* ar = GetWorld().FindComponent<ARCalibration::ARCalibrationManager>(true))
    Listen(ar->OnARChanged(), [this](bool on) {
      // The view cannot capture without the AR camera, so it closes when AR is switched off.
      if (!on && isVisible) Hide();
    });
}

// The menu's index is cast straight to GlimoMode, so the order of the menu's entries must match
// the enum's values. The clamp keeps a stray index inside the enum: -1 becomes 0 and 7 becomes 2.
void GlimoViewController::UseModeMenu(GlimoModeMenu& menu) {
  modeMenu = menu.Weak<GlimoModeMenu>();
  SetMode(static_cast<GlimoMode>(std::clamp(menu.SelectedIndex(), 0, 2)));
  Listen(menu.OnSelectionChanged, [this](Engine::Node*) {
    if (GlimoModeMenu* m = modeMenu.Get()) SetMode(static_cast<GlimoMode>(std::clamp(m->SelectedIndex(), 0, 2)));
  });
}

void GlimoViewController::UseModeLabels(Engine::Text& photo, Engine::Text& video) {
  photoLabel = photo.Weak<Engine::Text>();
  videoLabel = video.Weak<Engine::Text>();
  // The video label doubles as the recording clock; EndRecordingControls puts this text back
  // afterwards.
  initialVideoLabel_ = video.GetText();
}

// Update calls this once per frame while recording, but the text changes once a second. Leaving
// early on an equal text keeps the reports to one per change.
void GlimoViewController::SetVideoLabel(const std::string& text) {
  Engine::Text* label = videoLabel.Get();
  if (!label || label->GetText() == text) return;
  label->SetText(text);
  if (recorder_.IsRecording()) OnCaptureReport.Raise("video label " + text);
}

void GlimoViewController::SetPhotoLabelAlpha(float alpha) {
  // A group alpha of its own, so the menu's dimming of the label stays as it is.
  Engine::Text* label = photoLabel.Get();
  if (!label) return;
  Engine::Node& node = label->GetNode();
  auto* group = node.GetComponent<Engine::CanvasGroup>();
  if (!group) group = node.AddComponent<Engine::CanvasGroup>();
  group->SetAlpha(alpha);
}

// A label without a group has not been faded, so it counts as fully opaque, as does a missing
// label.
float GlimoViewController::PhotoLabelAlpha() const {
  const Engine::Text* label = photoLabel.Get();
  const auto* group = label ? label->GetNode().GetComponent<Engine::CanvasGroup>() : nullptr;
  return group ? group->Alpha() : 1.0f;
}

void GlimoViewController::AllowLandscape() {
  Engine::Screen& screen = Engine::Screen::Of(GetWorld());
  // Must be read before the two flags are set below, or RestoreOrientations would put back the
  // changed values.
  rotationsBefore_ = {screen.autorotateToLandscapeLeft, screen.autorotateToLandscapeRight};
  screen.autorotateToLandscapeLeft = true;
  screen.autorotateToLandscapeRight = true;
  screen.SetOrientation(Engine::ScreenOrientation::AutoRotation);
}

// When the restoreScreenOrientations hook is set it replaces the default below entirely, and the
// saved flags are not used.
void GlimoViewController::RestoreOrientations() {
  if (restoreScreenOrientations) {
    restoreScreenOrientations();
    return;
  }
  Engine::Screen& screen = Engine::Screen::Of(GetWorld());
  screen.autorotateToLandscapeLeft = rotationsBefore_.left;
  screen.autorotateToLandscapeRight = rotationsBefore_.right;
  // Back upright first when the side it is turned to is no longer allowed.
  if (!screen.AllowsAutoRotationTo(screen.CurrentOrientation())) screen.SetOrientation(Engine::ScreenOrientation::Portrait);
  screen.SetOrientation(Engine::ScreenOrientation::AutoRotation);
}

void GlimoViewController::MenuTakesInput(bool takes) {
  if (GlimoModeMenu* menu = modeMenu.Get()) menu->takesInput = takes;
}

// Looks for the camera on the node that carries the ARCameraManager, and gives nullptr when there
// is none. TakePhoto and StartRecording use the result unchecked, so their callers must have
// tested it first, as StartCapture and RecordVideoFor do.
Engine::Camera* GlimoViewController::ARCamera() const {
  auto* cameras = const_cast<GlimoViewController*>(this)->GetWorld().FindComponent<Platform::AR::ARCameraManager>();
  return cameras ? cameras->GetNode().GetComponent<Engine::Camera>() : nullptr;
}

// Ends a running recording before the mode changes, because the progress indicator and Share read
// mode_.
void GlimoViewController::SetMode(GlimoMode mode) {
  ResetVideoRecordingState();
  mode_ = mode;
  // Scrolling only when the menu stands elsewhere keeps a selection made in the menu, which
  // arrives here through OnSelectionChanged, from scrolling it again.
  if (GlimoModeMenu* menu = modeMenu.Get(); menu && menu->SelectedIndex() != static_cast<int>(mode))
    menu->ScrollTo(static_cast<int>(mode));
}

void GlimoViewController::OnCaptureButton() {
  if (recorder_.IsRecording()) {
    // A press during a recording stops it, once it has run long enough,
    // and never waits for a countdown.
    if (cooldown_) return;
    StopRecording();
    return;
  }
  // A press is ignored during a countdown, so a second one neither restarts nor shortens it.
  if (countdown_ > 0 || cooldown_ || !isVisible || inPreview_ || !ARCamera()) return;
  if (useCountdownBeforeCapture) {
    // CountdownStep lowers the number before it shows it, hence the extra one: with kCountdownFrom
    // at 3 this starts at 4 and the first number shown is 3.
    countdown_ = kCountdownFrom + 1;
    CountdownStep();
    return;
  }
  StartCapture();
}

// Each call shows one number and schedules the next call a second later. The call that reaches
// zero hides the text and starts the capture, so the capture comes kCountdownFrom seconds after
// the press.
void GlimoViewController::CountdownStep() {
  Engine::Text* text = countdownText.Get();
  if (!isVisible) {
    countdown_ = 0;
    return;
  }
  if (--countdown_ > 0) {
    OnCaptureReport.Raise("countdown " + std::to_string(countdown_));
    if (text) {
      text->SetText(std::to_string(countdown_));
      text->GetNode().SetActive(true);
    }
    // The timer can outlast the view, so it goes through a weak handle.
    auto self = Weak<GlimoViewController>();
    countdownTimer_ = GetWorld().GetScheduler().After(1.0, [self] {
      if (GlimoViewController* me = self.Get()) me->CountdownStep();
    });
    Own(countdownTimer_);
    return;
  }
  // The 0 is never shown.
  if (text) text->GetNode().SetActive(false);
  StartCapture();
}

// Composes the artwork for the camera's present pixel size and gives it to the photo renderer;
// recordings take it from cachedWatermark_. Cheap to call again, since an unchanged size returns
// early.
void GlimoViewController::CreateWatermark() {
  Engine::Camera* camera = ARCamera();
  if (!watermarkArtwork || !camera) return;
  if (cachedWatermark_ && cachedWatermark_->Width() == camera->pixelWidth &&
      cachedWatermark_->Height() == camera->pixelHeight)
    return;
  cachedWatermark_ = Platform::Render::ComposeWatermark(*watermarkArtwork, camera->pixelWidth, camera->pixelHeight);
  photoRenderer._watermarkTexture = cachedWatermark_;
  if (cachedWatermark_)
    OnCaptureReport.Raise("watermark placed at " + std::to_string(camera->pixelWidth) + "x" +
                          std::to_string(camera->pixelHeight));
}

void GlimoViewController::StartCapture() {
  // Checked again although OnCaptureButton did so: during a countdown the view may have closed or
  // the camera gone.
  if (cooldown_ || !isVisible || inPreview_ || !ARCamera()) return;
  // Blocks further presses. After a photo ResetRecordingState releases it a while later; during a
  // recording it is lifted after kStopAfterSeconds, so that a press can stop the recording.
  cooldown_ = true;
  // The screen may have turned since the view opened.
  CreateWatermark();
  // The menu has the last word on the mode at the moment of capture, even if mode_ was set
  // differently before.
  if (GlimoModeMenu* menu = modeMenu.Get()) mode_ = static_cast<GlimoMode>(std::clamp(menu->SelectedIndex(), 0, 2));
  OnCaptureStarted.Raise();
  switch (mode_) {
    case GlimoMode::Photo:
      TakePhoto(true);
      break;
    case GlimoMode::Video:
      StartRecording(kMaxRecordingSeconds);
      break;
    case GlimoMode::Loop:
      // Without a preview the photo raises no OnCaptureFinished and leaves the cooldown alone. The
      // recording that follows does both, so a loop finishes once.
      TakePhoto(false);
      StartRecording(kLoopSeconds);
      break;
  }
}

// Starts a recording from code, without a countdown. The length is cut to kMaxRecordingSeconds,
// and the result is false when a guard refuses or the recorder does not start.
bool GlimoViewController::RecordVideoFor(double seconds) {
  if (recorder_.IsRecording() || cooldown_ || !isVisible || inPreview_ || !ARCamera() || seconds <= 0) return false;
  SetMode(GlimoMode::Video);
  cooldown_ = true;
  CreateWatermark();
  OnCaptureStarted.Raise();
  StartRecording(std::min(seconds, kMaxRecordingSeconds));
  return recorder_.IsRecording();
}

void GlimoViewController::TakePhoto(bool showPreview) {
  Engine::Camera* camera = ARCamera();
  const std::shared_ptr<Engine::Texture2D> background = Platform::AR::CameraImageTexture(GetWorld());
  auto self = Weak<GlimoViewController>();
  // Decided now rather than on completion, so a setting changed in between does not affect this
  // photo. A capture is either saved to the gallery or uploaded.
  const bool save = !automaticallyUpload;
  photoRenderer.CapturePhoto(*camera, background.get(),
                             [self, save, showPreview, opening = opening_](const Data::CapturedPhoto& photo) {
                               GlimoViewController* me = self.Get();
                               if (!me) return;
                               // The view was closed, and perhaps reopened, since the shot.
                               if (me->opening_ != opening) return me->DropLateResult(photo.path, showPreview);
                               me->OnPhotoCaptureComplete(photo, save, showPreview);
                             });
}

// Handles the view's own photos and those picked from the gallery. A picked one is not added to
// ownMedia_, so it is not deleted later, and it starts no cooldown, because no capture set one.
void GlimoViewController::OnPhotoCaptureComplete(const Data::CapturedPhoto& photo, bool saveToGallery,
                                                 bool showPreview, bool picked) {
  const bool ok = photo.status == Data::CaptureStatus::Success;
  if (showPreview) OnCaptureFinished.Raise(ok ? CaptureOutcome::Success : CaptureOutcome::Failed);
  // When a loop's photo fails, showPreview is false and the recording in progress goes on
  // undisturbed.
  if (!ok) {
    OnCaptureReport.Raise("photo failed: " + photo.error);
    if (showPreview) ResetRecordingState();
    return;
  }
  lastPhotoPath_ = photo.path;
  if (!picked) ownMedia_.push_back(photo.path);
  OnCaptureReport.Raise(picked ? "gallery: picked " + photo.path.filename().string() : std::string("photo saved"));
  if (saveToGallery) {
    const Engine::DateTime now = GetWorld().GetClock().LocalNow();
    SaveToGallery(photo.path, GalleryPhotoName(now.day, now.month, now.year, now.hour, now.minute, now.second));
  }
  AssignThumbnailGalleryPreview(photo.gammaCorrected ? photo.gammaCorrected : photo.texture);
  if (Data::CloudBackendHandler* cloud = analytics.Get()) cloud->GlimoPhotoCaptureAnalytics();
  // A picked photo is uploaded as it is; rewriting it would change the user's own file.
  if (picked && automaticallyUpload) UploadGlimoAndShowQRCode(photo.path);
  if (!picked && !saveToGallery && photo.texture) {
    // The upload carries the photo at a better quality than the capture's file.
    auto self = Weak<GlimoViewController>();
    // The encoding works on copies of the texture pointer and the path and touches no member of
    // the view; the view is used again in the second function, through the weak handle.
    GetWorld().PostWork(
        [texture = photo.texture, path = photo.path] {
          const std::optional<std::string> jpeg = Platform::Media::EncodeJpeg(*texture, kUploadJpegQuality);
          return jpeg && Platform::Storage::WriteAtomically(path, *jpeg).empty();
        },
        [self, path = photo.path](bool written) {
          GlimoViewController* me = self.Get();
          if (!me) return;
          // A failed rewrite does not stop the upload, which then sends the file at this path as
          // the capture left it.
          if (!written) me->OnCaptureReport.Raise("photo not re-written for the upload");
          me->UploadGlimoAndShowQRCode(path);
        },
        Anchor().Flag());
  }
  if (showPreview) {
    inPreview_ = true;
    captureGroup.Disable();
    galleryGroup.Enable();
    const std::shared_ptr<Engine::Texture2D>& shown = photo.gammaCorrected ? photo.gammaCorrected : photo.texture;
    galleryGroup.SetPreviewImage(shown);
    if (shown && shown->Height() > 0)
      galleryGroup.SetPreviewImageAspectRatio(static_cast<float>(shown->Width()) / static_cast<float>(shown->Height()));
    if (!picked) ResetRecordingState();
  }
}

// Expects an AR camera and cooldown_ already set by the caller. On failure ResetRecordingState
// undoes the frame rate and lets the cooldown run out, so the button works again.
void GlimoViewController::StartRecording(double limitSeconds) {
  Engine::Camera* camera = ARCamera();
  frame_ = RecordingFrameSize(camera->pixelWidth, camera->pixelHeight);
  // Kept for the preview, which needs the shape of the screen as it was when the recording began,
  // even if it turns before the end.
  recordAspect_ = camera->pixelHeight > 0 ? static_cast<float>(camera->pixelWidth) / camera->pixelHeight : 1.0f;
  SetFrameRate(kRecordingFrameRate);
  std::string error;
  if (!recorder_.Start(GetWorld(), GetWorld().DataFolder(), frame_.width, frame_.height, kVideoFramesPerSecond,
                       error)) {
    OnCaptureFinished.Raise(CaptureOutcome::Failed);
    OnCaptureReport.Raise("video failed: " + error);
    ResetRecordingState();
    return;
  }
  recordTime_ = 0.0;
  framesRecorded_ = 0;
  const VideoFrameSize drawn = RenderedFrameSize();
  // The overlay is built once for the whole recording, at the size the frames are drawn in rather
  // than the encoded size, because RecordFrame lays it on the drawn pixels.
  const std::shared_ptr<Engine::Texture2D>& mark = watermarkTextureOverride ? watermarkTextureOverride : cachedWatermark_;
  videoOverlay_ = mark ? Platform::Render::MakeWatermarkOverlay(*mark, drawn.width, drawn.height)
                       : Platform::Render::WatermarkOverlay{};
  MenuTakesInput(false);
  SetVideoLabel(RecordingTimeLabel(0.0));
  SetPhotoLabelAlpha(0.0f);
  if (Engine::Image* fill = recordingProgressIndicator.Get()) fill->SetFillAmount(0.0f);
  // Compared with recordTime_ in Update, which ends the recording.
  recordLimit_ = limitSeconds;
  auto weakSelf = Weak<GlimoViewController>();
  lowMemoryToken_.Remove();
  lowMemoryToken_ = GetWorld().OnLowMemoryEvent.Subscribe([weakSelf] {
    // Unlike a press, it does not wait out the first second: memory will not.
    GlimoViewController* me = weakSelf.Get();
    if (!me || !me->recorder_.IsRecording()) return;
    me->OnCaptureReport.Raise("low memory: recording stopped");
    me->StopRecording();
  });
  OnCaptureReport.Raise("recording");
  // The first frame belongs to time zero and is taken at once; Update goes on with the second, due
  // 1/30 s later.
  RecordFrame();
  auto self = Weak<GlimoViewController>();
  Own(GetWorld().GetScheduler().After(kStopAfterSeconds, [self] {
    if (GlimoViewController* me = self.Get(); me && me->recorder_.IsRecording()) me->cooldown_ = false;
  }));
}

VideoFrameSize GlimoViewController::RenderedFrameSize() const {
  // The software renderer is the cost of a recording: large frames are
  // drawn at a bounded size and scaled to the frame size by the encoder.
  VideoFrameSize s = frame_;
  const double pixels = static_cast<double>(s.width) * s.height;
  if (pixels > kMaxRenderedPixels) {
    // Both sides shrink by the square root of the pixel ratio, which keeps the shape. For
    // 1080x1920 the ratio is 518,400 / 2,073,600 = 0.25, so the factor is 0.5 and the frame is
    // drawn at 540x960.
    const double f = std::sqrt(kMaxRenderedPixels / pixels);
    s.width = std::max(2, static_cast<int>(s.width * f));
    s.height = std::max(2, static_cast<int>(s.height * f));
  }
  return s;
}

void GlimoViewController::RecordFrame() {
  ++framesRecorded_;  // counted also when nothing could be drawn, so the clock moves on
  Engine::Camera* camera = ARCamera();
  if (!camera) return;
  const std::shared_ptr<Engine::Texture2D> background = Platform::AR::CameraImageTexture(GetWorld());
  const VideoFrameSize drawn = RenderedFrameSize();
  Platform::Render::CameraViewPicture picture =
      Platform::Render::RenderCameraView(GetWorld(), *camera, drawn.width, drawn.height, background.get());
  if (!picture.texture) return;
  std::vector<Engine::Color32> pixels = picture.texture->GpuPixels();
  // The marked pixels also go back into the texture, because the last frame becomes the video's
  // thumbnail.
  if (!videoOverlay_.dots.empty()) {
    Platform::Render::LayOverlay(pixels, videoOverlay_);
    picture.texture->SetPixels32(pixels);
    picture.texture->Apply(false, false);
  }
  // Moves the pixels away, so this has to come after their last use above.
  recorder_.AddFrame(std::move(pixels), picture.texture->Width(), picture.texture->Height());
  // Replaced with every drawn frame; OnVideoCaptureComplete takes the final one as the thumbnail.
  lastFrame_ = picture.texture;
}

// Advances the recording by the time passed since the last update, adds the frames that have
// fallen due and stops at the limit.
void GlimoViewController::Update() {
  if (!recorder_.IsRecording()) return;
  // Unscaled time, so a slowed or paused game clock does not stretch the recording.
  recordTime_ += GetWorld().GetClock().UnscaledDeltaTime();
  // Frames follow the clock, not the frame rate: one per 1/30 s passed.
  const long limit = std::lround(recordLimit_ * kVideoFramesPerSecond);
  // Gives the time at which the next frame is due. If one frame is recorded and a slow update
  // brings recordTime_ to 0.1 s, frames are due at 1/30, 2/30 and 3/30 s, so three are added and
  // the next waits for 4/30. The 1e-9 below absorbs rounding at such exact hits.
  auto due = [this] { return static_cast<double>(framesRecorded_) / kVideoFramesPerSecond; };
  while (recorder_.IsRecording() && framesRecorded_ < limit && due() <= recordTime_ + 1e-9) RecordFrame();
  AdvanceProgressIndicator();
  // Checked after the frames are added, so those due in the last update still get into the video.
  if (recordTime_ >= recordLimit_) StopRecording();
}

void GlimoViewController::AdvanceProgressIndicator() {
  // A loop fills over its own length; a video over the recording limit.
  const double span = mode_ == GlimoMode::Loop ? kLoopSeconds : kMaxRecordingSeconds;
  // The clamp is needed because the last update can run past the span. A video started by
  // RecordVideoFor with a shorter limit ends with the indicator partly filled.
  if (Engine::Image* fill = recordingProgressIndicator.Get())
    fill->SetFillAmount(static_cast<float>(std::clamp(recordTime_ / span, 0.0, 1.0)));
  SetVideoLabel(RecordingTimeLabel(recordTime_));
}

// Puts back what StartRecording changed on screen. It also runs after photos and failed starts,
// and twice for one recording (at the stop and on completion), so each step here must do no harm
// when repeated.
void GlimoViewController::EndRecordingControls() {
  lowMemoryToken_.Remove();
  MenuTakesInput(true);
  SetPhotoLabelAlpha(1.0f);
  if (Engine::Text* label = videoLabel.Get()) label->SetText(initialVideoLabel_);
  if (Engine::Image* fill = recordingProgressIndicator.Get()) fill->SetFillAmount(0.0f);
  SetFrameRate(targetFPS);
}

void GlimoViewController::SetFrameRate(int fps) {
  Engine::World& world = GetWorld();
  // Leaving early on an equal rate keeps the repeated calls from EndRecordingControls out of the
  // reports.
  if (world.targetFrameRate == fps) return;
  world.targetFrameRate = fps;
  OnCaptureReport.Raise("frame rate " + std::to_string(fps));
}

// The controls return at once, while the finished file arrives later in the callback. The opening
// number is copied here, so a stop caused by closing must come before opening_ is raised.
void GlimoViewController::StopRecording() {
  if (!recorder_.IsRecording()) return;
  auto self = Weak<GlimoViewController>();
  const bool save = !automaticallyUpload;
  recorder_.Stop([self, save, opening = opening_](const Platform::Video::RecordedVideo& video) {
    GlimoViewController* me = self.Get();
    if (!me) return;
    // A recording is what finishes a video or a loop, so a dropped one still raises
    // OnCaptureFinished.
    if (me->opening_ != opening) return me->DropLateResult(video.path, true);
    me->OnVideoCaptureComplete(video, save);
  });
  EndRecordingControls();
}

// Takes recorded and picked videos. The thumbnail argument counts for picked ones only; for a
// recording it is replaced by the last drawn frame.
void GlimoViewController::OnVideoCaptureComplete(const Platform::Video::RecordedVideo& video, bool saveToGallery,
                                                 bool picked, std::shared_ptr<Engine::Texture2D> thumbnail) {
  // An empty path is the recorder's sign of failure, and the reason is in error.
  if (video.path.empty()) {
    OnCaptureFinished.Raise(CaptureOutcome::Failed);
    OnCaptureReport.Raise("video failed: " + video.error);
    ResetRecordingState();
    return;
  }
  OnCaptureFinished.Raise(CaptureOutcome::Success);
  lastVideoPath_ = video.path;
  if (!picked) ownMedia_.push_back(video.path);
  OnCaptureReport.Raise(picked ? "gallery: picked " + video.path.filename().string()
                               : "video saved, " + std::to_string(video.frames) + " frames");
  // Each video keeps its own name in the gallery too.
  if (saveToGallery) SaveToGallery(video.path, video.path.filename().string());
  if (!picked) {
    thumbnail = std::move(lastFrame_);
    // Lets go of the frame, so the view does not hold on to its texture until the next recording.
    lastFrame_.reset();
  }
  // A picked video was not recorded here: its own first frame gives its shape.
  float aspect = recordAspect_;
  if (picked && thumbnail && thumbnail->Height() > 0)
    aspect = static_cast<float>(thumbnail->Width()) / static_cast<float>(thumbnail->Height());
  AssignThumbnailGalleryPreview(thumbnail);
  if (Data::CloudBackendHandler* cloud = analytics.Get()) cloud->GlimoVideoCaptureAnalytics();
  // A recording is uploaded exactly when it was not saved to the gallery; a picked video is
  // already there, so the setting alone decides.
  if (picked ? automaticallyUpload : !saveToGallery) UploadGlimoAndShowQRCode(video.path);
  inPreview_ = true;
  captureGroup.Disable();
  galleryGroup.Enable();
  // Removes the still of an earlier photo before the video is set.
  galleryGroup.ClearPreviewImage();
  galleryGroup.SetVideo(video.path.string());
  galleryGroup.SetVideoAspectRatio(aspect);
  galleryGroup.PlayVideo();
  if (!picked) ResetRecordingState();
}

// Clears up after a result from an earlier opening. A loop delivers two such results; its photo
// passes false and its video true, so listeners hear of one failed capture.
void GlimoViewController::DropLateResult(const std::filesystem::path& file, bool finishesCapture) {
  // The closed view shows no preview; what the capture left is removed,
  // as leaving a preview would have removed it.
  if (finishesCapture) OnCaptureFinished.Raise(CaptureOutcome::Failed);
  lastFrame_.reset();
  // A photo held the cooldown; a closing already let go of a recording's.
  if (cooldown_ && !recorder_.IsRecording()) ResetRecordingState();
  // A capture that failed by itself left no file to remove.
  if (file.empty()) return;
  OnCaptureReport.Raise("capture abandoned: " + file.filename().string() + " removed");
  GetWorld().PostWork(
      [file] {
        // With an error code the removal does not throw, and a file that is already gone is no
        // error.
        std::error_code ec;
        std::filesystem::remove(file, ec);
      },
      [] {});
}

// Saves at once when album access is granted, otherwise asks first and saves on consent. A refusal
// or a missing permissions manager ends in a report.
void GlimoViewController::SaveToGallery(const std::filesystem::path& file, const std::string& name) {
  Engine::World& world = GetWorld();
  auto self = Weak<GlimoViewController>();
  // May run much later, after the user has answered the permission request, so it holds copies of
  // the path and name and finds the view through a weak handle.
  auto save = [self, file, name] {
    GlimoViewController* me = self.Get();
    if (!me) return;
    Platform::Gallery::GalleryOf(me->GetWorld())
        .SaveToAlbum(me->GetWorld(), file, kAlbum, name, [self](const Platform::Gallery::GallerySaveResult& r) {
          GlimoViewController* me = self.Get();
          if (!me) return;
          if (r.status != Platform::Gallery::GallerySaveStatus::Saved) {
            me->OnCaptureReport.Raise("gallery: not saved: " + r.error);
            return;
          }
          me->gallerySaves_.push_back(r.savedAs);
          me->OnCaptureReport.Raise("gallery: saved " + r.savedAs.filename().string());
          if (auto* toasts = me->GetWorld().FindComponent<UI::InfoOverlay>())
            toasts->ShowTerm(kSavedToGalleryTerm, nullptr, {}, kSavedToastSeconds);
        });
  };
  if (General::PermissionsManager::CheckPermissionIn(world, General::Permission::Album)) {
    save();
    return;
  }
  General::PermissionsManager* manager = permissions.Get();
  if (!manager) {
    OnCaptureReport.Raise("gallery: not saved: no permission");
    return;
  }
  manager->RequestPermission(General::Permission::Album, save, [self] {
    if (GlimoViewController* me = self.Get()) me->OnCaptureReport.Raise("gallery: not saved: no permission");
  });
}

// Restores the controls and keeps the button blocked for kCooldownSeconds more.
void GlimoViewController::ResetRecordingState() {
  EndRecordingControls();
  cooldown_ = true;
  auto self = Weak<GlimoViewController>();
  // The number lets only the newest timer lift the cooldown. If resets 4 and 5 follow closely,
  // timer 4 finds captureNumber_ at 5 and does nothing, so the wait runs in full from reset 5. A
  // recording is left alone, because it has its own release in StartRecording.
  Own(GetWorld().GetScheduler().After(kCooldownSeconds, [self, n = ++captureNumber_] {
    if (GlimoViewController* me = self.Get(); me && me->captureNumber_ == n && !me->recorder_.IsRecording())
      me->cooldown_ = false;
  }));
}

// Cuts a recording short when the mode changes or the view closes. Unlike ResetRecordingState it
// frees the button at once, and it does nothing when no recording runs.
void GlimoViewController::ResetVideoRecordingState() {
  if (!recorder_.IsRecording()) return;
  StopRecording();
  cooldown_ = false;
}

// Goes back one level: from the preview to the capture controls, or from those out of the view.
// Both ways delete the media of the last capture.
void GlimoViewController::OnBackButton() {
  if (inPreview_) {
    inPreview_ = false;
    galleryGroup.StopVideo();
    galleryGroup.Disable();
    captureGroup.Enable();
    // The preview's player lets go of the file before it is deleted.
    if (Engine::VideoPlayer* player = galleryGroup.videoPlayer.Get()) player->SetUrl({});
    DeleteUnusedMedia();
    ClearQrCode();
    // A video paused in the preview leaves its play icon showing.
    if (Engine::Node* icon = playButtonSprite.Get()) icon->SetActive(false);
    return;
  }
  Hide();
  // The next opening starts in photo mode.
  SetMode(GlimoMode::Photo);
  DeleteUnusedMedia();
}

// Shares what the current mode produced, which for a loop is the photo and then the video. The
// analytics call counts the press, even when there was no file to share.
void GlimoViewController::Share() {
  Platform::Device::ShareSheet& sheet = Platform::Device::ShareSheet::Of(GetWorld());
  auto share = [this, &sheet](const std::filesystem::path& file) {
    // A file that is gone or unreadable ends the share quietly.
    std::error_code ec;
    if (file.empty() || !std::filesystem::is_regular_file(file, ec)) return;
    sheet.ShareFile(file.string());
    OnCaptureReport.Raise("shared " + file.filename().string());
  };
  if (mode_ == GlimoMode::Photo || mode_ == GlimoMode::Loop) share(lastPhotoPath_);
  if (mode_ == GlimoMode::Video || mode_ == GlimoMode::Loop) share(lastVideoPath_);
  if (Data::CloudBackendHandler* cloud = analytics.Get()) cloud->GlimoShareButtonAnalytics();
}

// The play icon is visible just while the video is paused, so it changes together with the player.
void GlimoViewController::ToggleVideo() {
  Engine::Node* icon = playButtonSprite.Get();
  if (galleryGroup.IsVideoPlaying()) {
    if (icon) icon->SetActive(true);
    galleryGroup.PauseVideo();
    return;
  }
  if (icon) icon->SetActive(false);
  galleryGroup.PlayVideo();
}

void GlimoViewController::UploadGlimoAndShowQRCode(const std::filesystem::path& path) {
  // Removes the code of an earlier upload first, so it cannot be taken for that of the new file,
  // even if this upload fails.
  ClearQrCode();
  if (!uploader) {
    OnCaptureReport.Raise("upload failed: no uploader");
    return;
  }
  OnCaptureReport.Raise("uploading " + path.filename().string());
  auto self = Weak<GlimoViewController>();
  // Each upload sets the QR image when it ends, also after the view closed.
  uploader->Upload(path, [self](const GlimoUploadResult& result) {
    GlimoViewController* me = self.Get();
    if (!me) return;
    // Kept for failures too. Its share address carries the read-only token, so it must not be
    // written to a report as it is.
    me->lastUpload_ = result;
    if (result.status == GlimoUploadStatus::Failed) return;
    if (Engine::RawImage* image = me->qrCodeImage.Get()) {
      // Without a usable file record the texture is null: the image is switched on but empty, and
      // QrCodeShown stays false.
      image->SetTexture(result.qrCode);
      image->GetNode().SetActive(true);
    }
    me->OnCaptureReport.Raise(result.qrCode ? "QR code shown" : "QR code shown empty");
  });
}

void GlimoViewController::ClearQrCode() {
  if (Engine::RawImage* image = qrCodeImage.Get()) {
    image->SetTexture(nullptr);
    image->GetNode().SetActive(false);
  }
}

bool GlimoViewController::QrCodeShown() const {
  const Engine::RawImage* image = qrCodeImage.Get();
  return image && image->GetNode().ActiveSelf() && image->Texture();
}

// Puts the newest capture in the first thumbnail and moves the former one to the second. Does
// nothing when the previews may not open the gallery.
void GlimoViewController::AssignThumbnailGalleryPreview(const std::shared_ptr<Engine::Texture2D>& texture) {
  if (!texture || !allowOpeningGalleryFromPreview) return;
  Engine::RawImage* first = firstThumbnail.Get();
  Engine::RawImage* second = secondThumbnail.Get();
  if (!first) return;
  // A square from the texture's lower-left corner, its smaller side long.
  const int side = std::min(texture->Width(), texture->Height());
  std::vector<Engine::Color32> square;
  // A texture without area or readable pixels leaves both thumbnails as they were. Of a 1080 by
  // 1920 picture, the lowest 1080 rows are taken.
  if (side <= 0 || !texture->GetPixels32(0, 0, side, side, square)) return;
  auto crop = std::make_shared<Engine::Texture2D>(side, side, std::move(square), Engine::TextureFormat::RGBA32, false);
  crop->Apply();
  if (second) {
    // Shown from the second capture on.
    second->GetNode().SetActive(first->GetNode().ActiveSelf() && first->Texture());
    // Has to happen before the first thumbnail gets its new texture, or both would show the same
    // picture.
    second->SetTexture(first->Texture());
  }
  first->SetTexture(std::move(crop));
  first->GetNode().SetActive(true);
}

void GlimoViewController::DeleteUnusedMedia() {
  // Only files this view's own captures made; picked or gallery files stay.
  for (const std::filesystem::path* p : {&lastVideoPath_, &lastPhotoPath_}) {
    if (p->empty()) continue;
    const auto own = std::find(ownMedia_.begin(), ownMedia_.end(), *p);
    // A picked file is not in the list and stays on disk; the view merely forgets its path below.
    if (own == ownMedia_.end()) continue;
    // A copy, because p points at a member that is cleared below, while the removal may run later.
    const std::filesystem::path file = *p;
    ownMedia_.erase(own);
    GetWorld().PostWork(
        [file] {
          std::error_code ec;
          std::filesystem::remove(file, ec);
        },
        [] {});
  }
  // Also keeps Share from offering a file that has been deleted.
  lastVideoPath_.clear();
  lastPhotoPath_.clear();
}

// Hides the rest of the interface while the view is open by switching off the enabled canvases on
// the UI and POI layers.
void GlimoViewController::DisableUICanvases() {
  if (!sceneCanvases) return;
  Engine::World& world = GetWorld();
  const int ui = world.NameToLayer("UI");
  const int poi = world.NameToLayer("POI");
  for (const Engine::WeakPtr<Engine::Canvas>& weak : sceneCanvases()) {
    Engine::Canvas* canvas = weak.Get();
    // A canvas that is already off is not recorded, so EnableUICanvases will not switch on
    // something that was hidden before.
    if (!canvas || !canvas->IsActiveAndEnabled()) continue;
    const int layer = canvas->GetNode().Layer();
    if (layer != ui && layer != poi) continue;
    // The view's own canvases lie beneath its node and must stay on.
    if (canvas->GetNode().GetComponentInParent<GlimoViewController>(true) == this) continue;
    canvas->SetEnabled(false);
    disabledCanvases_.push_back(weak);
  }
}

// Canvases destroyed in the meantime are skipped through their weak pointers. Emptying the list
// makes a second call harmless.
void GlimoViewController::EnableUICanvases() {
  for (const Engine::WeakPtr<Engine::Canvas>& weak : disabledCanvases_)
    if (Engine::Canvas* canvas = weak.Get()) canvas->SetEnabled(true);
  disabledCanvases_.clear();
}

}  // namespace Mirvel::Screens
