// A login's preferences from its cloud folder: what reads writes a text that
// reads back the same, and no allowed path is empty.
#include "FuzzSupport.h"
#include "data/UserPreferences.h"

using namespace Mirvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Mirvel::Fuzz::ForgetLogLines forget;
  const auto prefs = Data::UserPreferences::Parse(Fuzz::Text(data, size));
  if (!prefs) return 0;
  MIRVEL_FUZZ_CHECK(!prefs->AllowsPath(""), "an empty path is allowed");
  const std::string written = prefs->ToJson();
  const auto again = Data::UserPreferences::Parse(written);
  MIRVEL_FUZZ_CHECK(again && again->ToJson() == written, "what was written does not read back:\n" + written);
  return 0;
}
