// The camera-image presets of the editor's camera look: presets that read
// write a text that reads back the same.
#include "FuzzSupport.h"
#include "editor/CameraAdjustmentController.h"

using namespace Mirvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Mirvel::Fuzz::ForgetLogLines forget;
  Fuzz::TheWorld();
  using Editor::CameraAdjustmentController;
  const auto presets = CameraAdjustmentController::ParsePresets(std::string(Fuzz::Text(data, size)));
  if (!presets) return 0;
  const std::string written = CameraAdjustmentController::SerializePresets(*presets);
  const auto again = CameraAdjustmentController::ParsePresets(written);
  MIRVEL_FUZZ_CHECK(again && CameraAdjustmentController::SerializePresets(*again) == written,
                    "what was written does not read back:\n" + written);
  return 0;
}
