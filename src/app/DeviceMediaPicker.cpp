#include "app/DeviceMediaPicker.h"

#include "engine/World.h"

namespace Mirvel::App {

void DeviceMediaPicker::PickFromFiles(const std::vector<std::string>& /*mimeTypes*/, Picked done) { Pick(std::move(done)); }

void DeviceMediaPicker::Pick(Picked done) {
  if (busy_) return;
  busy_ = true;
  std::optional<std::string> choice;
  if (!queued_.empty()) {
    choice = queued_.front();
    queued_.pop_front();
  }
  auto weak = Weak<DeviceMediaPicker>();
  answer_ = GetWorld().GetScheduler().NextFrame(
      [weak, done = std::move(done), choice] {
        if (DeviceMediaPicker* self = weak.Get()) self->busy_ = false;
        if (done) done(choice);
      },
      Anchor().Flag());
}

}  // namespace Mirvel::App
