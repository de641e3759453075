// DeviceMediaPicker: the simulated device's gallery and file pickers. The
// visitor's choice is queued beforehand (ChooseNext, by a test or the
// scenario's editor act); a pick without a queued choice is cancelled.
// Answers in the next frame; busy until then.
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
  // The file the next pick returns.
  void ChooseNext(std::string path) { queued_.push_back(std::move(path)); }

  bool IsBusy() const override { return busy_; }
  void PickFromGallery(Picked done) override { Pick(std::move(done)); }
  void PickFromFiles(const std::vector<std::string>& mimeTypes, Picked done) override;

 private:
  void Pick(Picked done);
  std::deque<std::string> queued_;
  bool busy_ = false;
  Engine::ScheduleHandle answer_;
};

}  // namespace Mirvel::App
