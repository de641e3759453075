// The capture view's thumbnail strip: picking a photo or video of the
// device gallery into the preview.
#include <cstring>
#include <utility>
#include <vector>

#include "engine/RawImage.h"
#include "engine/Texture2D.h"
#include "engine/World.h"
#include "frame/PermissionsManager.h"
#include "platform/device/GalleryPicker.h"
#include "platform/media/ImageDecoder.h"
#include "platform/video/VideoFileReader.h"
#include "screens/GlimoViewController.h"

namespace Mirvel::Screens {

namespace {

// ActiveSelf looks at the image's own node, so a strip hidden through a parent does not count
// against the thumbnail.
bool ShowsPicture(const Engine::WeakPtr<Engine::RawImage>& image) {
  const Engine::RawImage* i = image.Get();
  return i && i->GetNode().ActiveSelf() && i->Texture();
}

// A video's first frame (top row first) as a texture (bottom row first).
std::shared_ptr<Engine::Texture2D> FrameTexture(const Engine::VideoOpenResult& read) {
  const int w = read.info.width, h = read.info.height;
  // The copy below trusts these sizes: a frame of 4 by 2 must bring exactly 4 * 2 * 4 = 32 bytes.
  // Anything else gives no texture rather than a read past the buffer.
  if (w <= 0 || h <= 0 || read.firstFrameRgba.size() != static_cast<std::size_t>(w) * h * 4) return nullptr;
  std::vector<Engine::Color32> pixels(static_cast<std::size_t>(w) * h);
  // Target row y comes from source row h - 1 - y; with h = 3, rows 0, 1, 2 are filled from 2, 1,
  // 0.
  for (int y = 0; y < h; ++y)
    std::memcpy(&pixels[static_cast<std::size_t>(y) * w], &read.firstFrameRgba[static_cast<std::size_t>(h - 1 - y) * w * 4],
                static_cast<std::size_t>(w) * 4);
  auto texture = std::make_shared<Engine::Texture2D>(w, h, std::move(pixels), Engine::TextureFormat::RGBA32, false);
  texture->Apply();
  return texture;
}

}  // namespace

// Gate in front of PickFromGallery. Most refusals are silent; only a missing permission is
// reported. With the permission the picker opens at once, otherwise after it is granted.
void GlimoViewController::OpenGallery() {
  Platform::Device::IGalleryPicker& picker = Platform::Device::GalleryPickerOf(GetWorld());
  // From the capture state only: a preview's own files are still to be deleted by Back.
  if (picker.IsBusy() || recorder_.IsRecording() || inPreview_ || !isVisible) return;
  // One thumbnail with a picture is enough; with none the press does nothing.
  if (!ShowsPicture(firstThumbnail) && !ShowsPicture(secondThumbnail)) return;
  if (!picker.CanPickImagesAndVideosTogether()) return;
  if (General::PermissionsManager::CheckPermissionIn(GetWorld(), General::Permission::Album)) {
    PickFromGallery();
    return;
  }
  General::PermissionsManager* manager = permissions.Get();
  if (!manager) {
    OnCaptureReport.Raise("gallery: not opened: no permission");
    return;
  }
  // The user may answer the permission request after the view is gone, so both callbacks go
  // through a weak handle.
  auto self = Weak<GlimoViewController>();
  manager->RequestPermission(
      General::Permission::Album,
      [self] {
        if (GlimoViewController* me = self.Get()) me->PickFromGallery();
      },
      [self] {
        if (GlimoViewController* me = self.Get()) me->OnCaptureReport.Raise("gallery: not opened: no permission");
      });
}

void GlimoViewController::PickFromGallery() {
  Platform::Device::IGalleryPicker& picker = Platform::Device::GalleryPickerOf(GetWorld());
  // Asked again because the permission route can arrive here long after OpenGallery looked. The
  // view's own state is judged later, when an item comes back.
  if (picker.IsBusy()) return;
  OnCaptureReport.Raise("gallery: picker opened");
  auto self = Weak<GlimoViewController>();
  picker.Pick(Platform::Device::MediaKinds::Images | Platform::Device::MediaKinds::Videos,
              [self](std::optional<Platform::Device::PickedMedia> item) {
                GlimoViewController* me = self.Get();
                if (!me) return;
                // An item that arrives when the view can no longer take it is dropped and reported
                // just like a cancelled pick.
                if (!item || !me->ReadyForPickedItem()) {
                  me->OnCaptureReport.Raise("gallery: nothing picked");
                  return;
                }
                me->OnGalleryItemPicked(*item);
              });
}

// The view may have closed, or a capture begun, while the picker was open.
bool GlimoViewController::ReadyForPickedItem() const {
  return isVisible && !inPreview_ && !recorder_.IsRecording() && countdown_ == 0;
}

void GlimoViewController::OnGalleryItemPicked(const Platform::Device::PickedMedia& item) {
  auto self = Weak<GlimoViewController>();
  // Copied because the work and its callback outlive the item, which is only a reference to the
  // picker callback's argument.
  const std::filesystem::path path = item.path;
  if (item.type == Platform::Device::MediaType::Image) {
    // Loaded at full size; the decoder's limits bound what a file may cost.
    GetWorld().PostWork([path] { return Platform::Media::DecodeImageFile(path); },
                        [self, path](Platform::Media::DecodedImage image) {
                          GlimoViewController* me = self.Get();
                          // Unlike the check after picking, this one ends without a report.
                          if (!me || !me->ReadyForPickedItem()) return;
                          if (image.status != Platform::Media::ImageDecodeStatus::Ok) {
                            me->OnCaptureReport.Raise("gallery: picked photo not loaded: " + image.error);
                            return;
                          }
                          Data::CapturedPhoto photo;
                          photo.status = Data::CaptureStatus::Success;
                          photo.path = path;
                          // Both fields get the same picture, as a file from the gallery has no
                          // separate corrected version here. The copy must stand before the move,
                          // which empties the source.
                          photo.texture = image.texture;
                          photo.gammaCorrected = std::move(image.texture);
                          me->OnPhotoCaptureComplete(photo, false, true, true);
                        },
                        Anchor().Flag());
    return;
  }
  // The image case has returned by now, so only videos go past this point.
  if (item.type != Platform::Device::MediaType::Video) {
    OnCaptureReport.Raise("gallery: picked item is no photo or video");
    return;
  }
  GetWorld().PostWork([path] { return Platform::Video::ReadVideo(path.string(), true); },
                      [self, path](Engine::VideoOpenResult read) {
                        GlimoViewController* me = self.Get();
                        if (!me || !me->ReadyForPickedItem()) return;
                        if (read.status != Engine::VideoOpenStatus::Ok) {
                          me->OnCaptureReport.Raise("gallery: picked video not readable: " + read.error);
                          return;
                        }
                        // A record built by hand so that a picked video takes the same path as a
                        // recorded one. Just the file and its frame count are filled in here.
                        Platform::Video::RecordedVideo video;
                        video.path = path;
                        video.frames = static_cast<std::int64_t>(read.info.frameCount);
                        // The still picture may be null when the first frame's size does not fit;
                        // the video is passed on all the same.
                        me->OnVideoCaptureComplete(video, false, true, FrameTexture(read));
                      },
                      Anchor().Flag());
}

}  // namespace Mirvel::Screens
