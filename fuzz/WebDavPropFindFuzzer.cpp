// WebDAV PROPFIND answers: an answer that reads gives a size that is no
// negative number and the path it was asked for.
#include "FuzzSupport.h"
#include "platform/cloud/WebDavCloudBackend.h"

using namespace Mirvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Mirvel::Fuzz::ForgetLogLines forget;
  const auto m = Platform::Cloud::WebDavCloudBackend::ParsePropFind(std::string(Fuzz::Text(data, size)), "tours/a.json");
  if (!m) return 0;
  MIRVEL_FUZZ_CHECK(m->sizeBytes >= 0, "a negative size: " + std::to_string(m->sizeBytes));
  MIRVEL_FUZZ_CHECK(m->path == "tours/a.json" && m->name == "a.json", "the path changed: " + m->path);
  return 0;
}
