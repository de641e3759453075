// DeviceMediaPicker: the editor's pickers on the device. A gallery pick is
// the device gallery's picker (platform/device GalleryPicker, images,
// videos and audio); the file picker is simulated here: the visitor's
// choice is queued beforehand (ChooseNext, by a test), a pick without a
// queued choice is cancelled. Answers in a later frame; busy until then.
//
// Owner: a node of the main scene's managers, set on the content screen by
// BuildContentScreen. Thread rules: main thread only.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "editor/IMediaPicker.h"
#include "engine/Component.h"
#include "engine/Scheduler.h"

namespace Mirvel::App {

class DeviceMediaPicker : public Engine::Component, public Editor::IMediaPicker {
 public:
  // The file the next file-picker pick returns.
  void ChooseNext(std::string path) { queued_.push_back(std::move(path)); }

  bool IsBusy() const override;
  void PickFromGallery(Picked done) override;
  void PickFromFiles(const std::vector<std::string>& mimeTypes, Picked done) override;

 private:
  std::deque<std::string> queued_;
  bool busy_ = false;
  Engine::ScheduleHandle answer_;
};

}  // namespace Mirvel::App
