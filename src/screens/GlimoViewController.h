// GlimoViewController: the capture view, in which a visitor takes photos
// and videos of the AR view. Photos come from MediaCapture; videos are the
// AR camera's view rendered every 1/30 s of the clock and recorded as MP4
// by the VideoRecorder, with the watermark laid over every frame. Results
// are saved to the gallery album "AR Glimos" (after the Album permission
// is granted through the permission manager), can be shared through the
// share sheet, and the files the view made are deleted when the visitor
// leaves the preview.
//
// Loop mode: a press takes a photo and records a clip of kLoopSeconds that
// ends by itself; the result counts as both (sharing sends both files).
//
// The watermark: the artwork set with the view is placed once, each time
// the view opens (and again when the AR camera's size changed), in the
// lower-right corner of a see-through picture of the camera's size; photos
// carry that picture, and a recording turns it once into an overlay of its
// frame size that every frame is blended with. A set override picture marks
// videos instead. Without artwork captures carry no watermark.
//
// While a recording runs the video label shows its running time ("mm:ss"),
// the progress fill grows to 1 over the recording's limit, the photo label
// is hidden (its group alpha), the mode menu takes no input and the app's
// frame rate is 30; a low-memory warning of the platform stops it as a
// second press would, but at once. Afterwards all goes back, the frame
// rate to targetFPS.
//
// Orientation: while the view is open the screen may also turn to both
// landscape sides; on each settled change of the screen the watermark is
// placed anew. Closing gives the app its own orientations back. The preview
// shows a photo at its own width-to-height ratio and a video at the screen's
// ratio when it was recorded.
//
// OnCaptureFinished carries the outcome: a recording that gave no file
// raises it with Failed (the controls are reset, no preview). So does a
// photo or recording whose result comes after the view closed (Back in the
// capture state, AR off): the closed view shows no preview of it and the
// file it left is deleted.
//
// With automatic upload, captures go to the CMS through the GlimoUploader
// instead of the gallery (a photo re-written as JPEG at quality 75 first);
// the QR code of the share address shows in qrCodeImage. Share hands the
// last files to the platform's share sheet. With the countdown setting a
// press first counts 10 down to 1, one second each, in countdownText. The
// thumbnail strip shows square crops of the two latest captures; a tap on
// it, in the capture state, opens the device gallery's picker.
//
// A main-scene component (Global's glimoViewController); main thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/images/MediaCapture.h"
#include "engine/Event.h"
#include "engine/WeakPtr.h"
#include "platform/render/Watermark.h"
#include "platform/video/VideoRecorder.h"
#include "screens/GlimoGroups.h"
#include "screens/GlimoUploader.h"
#include "ui/AbstractViewController.h"

namespace Mirvel::Engine {
class Camera;
class Canvas;
class Image;
class RawImage;
class Text;
class Texture2D;
}  // namespace Mirvel::Engine

namespace Mirvel::General {
class PermissionsManager;
}

namespace Mirvel::Data {
class CloudBackendHandler;
}

namespace Mirvel::ARCalibration {
class IARCalibration;
}

namespace Mirvel::Platform::Device {
struct PickedMedia;
}

namespace Mirvel::Screens {

enum class CaptureOutcome { Success = 0, Failed = 1 };

struct VideoFrameSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const VideoFrameSize&, const VideoFrameSize&) = default;
};

class GlimoModeMenu;

class GlimoViewController : public UI::AbstractViewController {
 public:
  enum class GlimoMode { Photo = 0, Video = 1, Loop = 2 };
  static constexpr const char* kAlbum = "AR Glimos";
  static constexpr double kMaxRecordingSeconds = 60.0;
  static constexpr double kLoopSeconds = 3.0;
  static constexpr int kVideoFramesPerSecond = 30;
  static constexpr double kStopAfterSeconds = 1.0;  // a second press stops a recording from then on
  static constexpr double kCooldownSeconds = 2.0;
  static constexpr int kCountdownFrom = 10;
  static constexpr int kUploadJpegQuality = 75;
  static constexpr int kRecordingFrameRate = 30;  // the app's frame rate while recording

  Engine::Event<> OnCaptureStarted;
  Engine::Event<CaptureOutcome> OnCaptureFinished;
  // Reports for the app's transcript: "photo saved", "video saved", ...
  Engine::Event<const std::string&> OnCaptureReport;

  // Collaborators set when the view is built.
  Engine::WeakPtr<General::PermissionsManager> permissions;
  Engine::WeakPtr<Data::CloudBackendHandler> analytics;
  // Set when the view is built; without one automatic uploads fail.
  std::unique_ptr<GlimoUploader> uploader;
  Engine::WeakPtr<Engine::RawImage> qrCodeImage;
  Engine::WeakPtr<Engine::RawImage> firstThumbnail, secondThumbnail;
  Engine::WeakPtr<Engine::Text> countdownText;
  // The capture state (live view, mode menu, capture button) and the
  // preview state; the play icon over a paused preview video.
  UIGroup captureGroup;
  Gallery galleryGroup;
  Engine::WeakPtr<Engine::Node> playButtonSprite;
  // Its selected index is the capture mode; it takes no input while recording.
  Engine::WeakPtr<GlimoModeMenu> modeMenu;
  // Sets modeMenu and follows its selection.
  void UseModeMenu(GlimoModeMenu& menu);
  // The mode labels of the photo and video modes; remembers the video
  // label's text to give it back after each recording.
  void UseModeLabels(Engine::Text& photo, Engine::Text& video);
  Engine::WeakPtr<Engine::Text> photoLabel, videoLabel;
  // A filled image: the share of the recording's limit that has passed.
  Engine::WeakPtr<Engine::Image> recordingProgressIndicator;
  int targetFPS = 120;  // the app's frame rate outside recordings
  // Gives the app its own screen orientations back when the view closed;
  // unset, the rotations allowed before it opened are restored.
  std::function<void()> restoreScreenOrientations;
  // The overlay canvases of the scene; those on "UI" and "POI" are switched
  // off while the view is open.
  std::function<std::vector<Engine::WeakPtr<Engine::Canvas>>()> sceneCanvases;
  bool automaticallyUpload = false;  // uploads replace gallery saves
  bool useCountdownBeforeCapture = false;
  bool allowOpeningGalleryFromPreview = true;  // the thumbnail strip is filled

  Data::MediaCapture photoRenderer;
  // The watermark layer's artwork; none: captures carry no watermark.
  std::shared_ptr<Engine::Texture2D> watermarkArtwork;
  // Laid over videos (stretched to the frame) instead of the artwork.
  std::shared_ptr<Engine::Texture2D> watermarkTextureOverride;
  // The last placed watermark, the AR camera's size; null before the first.
  const std::shared_ptr<Engine::Texture2D>& CachedWatermark() const { return cachedWatermark_; }

  GlimoMode Mode() const { return mode_; }
  void SetMode(GlimoMode mode);
  void OnCaptureButton();
  // A video press that ends by itself after `seconds` (at most the 60-s
  // limit); false when no recording could start.
  bool RecordVideoFor(double seconds);
  void OnBackButton();
  void Share();
  // The thumbnail strip: the device gallery's picker (after the Album
  // permission); a picked photo or video shows in the preview as a capture
  // does, and the view never saves, rewrites or deletes the picked file.
  void OpenGallery();
  // A tap on the preview video: pause with the play icon, or play.
  void ToggleVideo();
  bool IsRecording() const { return recorder_.IsRecording(); }
  // A stopped recording's file is still being written on a worker.
  bool VideoBeingWritten() const { return !recorder_.StopFinished(); }
  bool InPreview() const { return inPreview_; }
  bool CooldownSet() const { return cooldown_; }
  double RecordingSeconds() const { return recordTime_; }
  const std::filesystem::path& LastPhotoPath() const { return lastPhotoPath_; }
  const std::filesystem::path& LastVideoPath() const { return lastVideoPath_; }
  const std::vector<std::filesystem::path>& GallerySaves() const { return gallerySaves_; }
  bool IsDoingCountdown() const { return countdown_ > 0; }
  // The last upload's result, once it came.
  const GlimoUploadResult& LastUpload() const { return lastUpload_; }
  bool QrCodeShown() const;
  // The photo label's group alpha (1 without a label).
  float PhotoLabelAlpha() const;

  // "mm:ss" of the whole minutes and the remaining whole seconds.
  static std::string RecordingTimeLabel(double seconds);

  // The first table size that fits the screen (swapped in portrait), else 0 by 0.
  static VideoFrameSize DetermineAppropriateVideoResolution(int screenWidth, int screenHeight);
  // That size given the screen's shape, keeping its shorter side.
  static VideoFrameSize RecordingFrameSize(int screenWidth, int screenHeight);
  // "Glimo_ddMMyyHHmmss.jpg", the gallery name of a photo.
  static std::string GalleryPhotoName(int day, int month, int year, int hour, int minute, int second);

 protected:
  void Awake() override;
  void Update() override;

 private:
  Engine::Camera* ARCamera() const;
  void StartRecording(double limitSeconds);
  void StopRecording();
  void TakePhoto(bool showPreview);
  void OnPhotoCaptureComplete(const Data::CapturedPhoto& photo, bool saveToGallery, bool showPreview,
                              bool picked = false);
  // A picked video brings its own thumbnail; a recording's is its last frame.
  void OnVideoCaptureComplete(const Platform::Video::RecordedVideo& video, bool saveToGallery, bool picked = false,
                              std::shared_ptr<Engine::Texture2D> thumbnail = {});
  void PickFromGallery();
  void OnGalleryItemPicked(const Platform::Device::PickedMedia& item);
  bool ReadyForPickedItem() const;
  // A photo or recording that ends after its view closed: no preview, and
  // its file is deleted.
  void DropLateResult(const std::filesystem::path& file, bool finishesCapture);
  void SaveToGallery(const std::filesystem::path& file, const std::string& name);
  void ResetRecordingState();
  void ResetVideoRecordingState();
  void DeleteUnusedMedia();
  void DisableUICanvases();
  void EnableUICanvases();
  void RecordFrame();
  void CreateWatermark();
  void AdvanceProgressIndicator();
  // The recording's controls back to rest: menu, labels, fill, frame rate.
  void EndRecordingControls();
  void SetPhotoLabelAlpha(float alpha);
  void SetFrameRate(int fps);
  void SetVideoLabel(const std::string& text);
  void AllowLandscape();
  void RestoreOrientations();
  VideoFrameSize RenderedFrameSize() const;
  void StartCapture();
  void MenuTakesInput(bool takes);
  void CountdownStep();
  void UploadGlimoAndShowQRCode(const std::filesystem::path& path);
  void ClearQrCode();
  void AssignThumbnailGalleryPreview(const std::shared_ptr<Engine::Texture2D>& texture);

  GlimoMode mode_ = GlimoMode::Photo;
  Platform::Video::VideoRecorder recorder_;
  bool cooldown_ = false;
  bool inPreview_ = false;
  double recordTime_ = 0.0;
  long framesRecorded_ = 0;  // frame n is due n / 30 s after the start
  double recordLimit_ = kMaxRecordingSeconds;
  VideoFrameSize frame_;
  std::filesystem::path lastPhotoPath_;
  std::filesystem::path lastVideoPath_;
  std::vector<std::filesystem::path> ownMedia_;  // files the view's own captures made
  std::vector<std::filesystem::path> gallerySaves_;
  std::vector<Engine::WeakPtr<Engine::Canvas>> disabledCanvases_;
  Engine::ScheduleHandle cooldownTimer_;
  std::uint64_t captureNumber_ = 0;
  std::uint64_t opening_ = 0;  // counts closings; a result of an earlier opening is late
  int countdown_ = 0;  // the digit shown; 0: no countdown runs
  Engine::ScheduleHandle countdownTimer_;
  GlimoUploadResult lastUpload_;
  std::shared_ptr<Engine::Texture2D> lastFrame_;  // the video's thumbnail
  std::shared_ptr<Engine::Texture2D> cachedWatermark_;
  Platform::Render::WatermarkOverlay videoOverlay_;  // the running recording's
  float recordAspect_ = 1.0f;  // the screen's width over height when recording began
  std::string initialVideoLabel_;
  Engine::EventToken lowMemoryToken_;
  Engine::EventToken dimensionsToken_;
  struct Rotations {
    bool left = false, right = false;
  } rotationsBefore_;
};

}  // namespace Mirvel::Screens
