/*
 * Serves two kinds of pick behind one busy test: gallery picks go to the device's picker, file
 * picks take the oldest queued path and answer through the scheduler. A pick asked for while busy
 * is dropped without calling its callback.
 */
#include "app/DeviceMediaPicker.h"

#include "engine/World.h"
#include "platform/device/GalleryPicker.h"

namespace Mirvel::App {

bool DeviceMediaPicker::IsBusy() const {
  return busy_ || Platform::Device::GalleryPickerOf(GetWorld()).IsBusy();
}

void DeviceMediaPicker::PickFromGallery(Picked done) {
  if (IsBusy()) return;
  using Platform::Device::MediaKinds;
  auto weak = Weak<DeviceMediaPicker>();
  Platform::Device::GalleryPickerOf(GetWorld())
      .Pick(MediaKinds::Images | MediaKinds::Videos | MediaKinds::Audio,
            [weak, done = std::move(done)](std::optional<Platform::Device::PickedMedia> item) {
              // The gallery can answer after this component is gone; the answer is then dropped.
              if (!weak.Get() || !done) return;
              done(item ? std::optional<std::string>(item->path.string()) : std::nullopt);
            });
}

void DeviceMediaPicker::PickFromFiles(const std::vector<std::string>& /*mimeTypes*/, Picked done) {
  if (IsBusy()) return;
  busy_ = true;
  std::optional<std::string> choice;
  if (!queued_.empty()) {
    choice = queued_.front();
    queued_.pop_front();
  }
  auto weak = Weak<DeviceMediaPicker>();
  answer_ = GetWorld().GetScheduler().NextFrame(
      [weak, done = std::move(done), choice] {
        // Cleared before the callback runs, so the callback can start another pick.
        if (DeviceMediaPicker* self = weak.Get()) self->busy_ = false;
        if (done) done(choice);
      },
      Anchor().Flag());
}

}  // namespace Mirvel::App
