// Content bundles: a bundle that reads writes bytes that read back into a
// bundle that writes the same bytes.
#include "FuzzSupport.h"
#include "platform/media/ContentBundle.h"

using namespace Mirvel::Platform::Media;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Mirvel::Fuzz::ForgetLogLines forget;
  std::string error;
  const auto doc = ContentBundleDocument::Parse({data, size}, &error);
  if (!doc) {
    MIRVEL_FUZZ_CHECK(!error.empty(), "a refusal without a reason");
    return 0;
  }
  const std::vector<std::uint8_t> written = doc->Write();
  const auto again = ContentBundleDocument::Parse(written, &error);
  MIRVEL_FUZZ_CHECK(again.has_value(), "what was written does not read back: " + error);
  MIRVEL_FUZZ_CHECK(again->Write() == written, "written twice, two texts");
  return 0;
}
