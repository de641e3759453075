// The post-processing settings kept by the bloom debug panel: settings that
// read write a text that reads back the same.
#include "FuzzSupport.h"
#include "ar/scene/BloomDebugUIController.h"

using namespace Mirvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Mirvel::Fuzz::ForgetLogLines forget;
  using Settings = ARScene::BloomDebugUIController::PostProcessingSettings;
  const auto settings = Settings::FromJson(Fuzz::Text(data, size));
  if (!settings) return 0;
  const std::string written = settings->ToJson();
  const auto again = Settings::FromJson(written);
  MIRVEL_FUZZ_CHECK(again && again->ToJson() == written, "what was written does not read back:\n" + written);
  return 0;
}
