// The shared spreadsheet's terms: a text that parses writes the canonical
// text, which parses to the same table and writes itself again.
#include "FuzzSupport.h"
#include "platform/localization/TermCsv.h"

using namespace Mirvel::Platform::Localization;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Mirvel::Fuzz::ForgetLogLines forget;
  TermTable table;
  std::string error;
  if (!TermCsv::Parse(Mirvel::Fuzz::Text(data, size), table, error)) {
    MIRVEL_FUZZ_CHECK(!error.empty(), "a refusal without a message");
    return 0;
  }
  const std::string written = TermCsv::Write(table);
  TermTable again;
  MIRVEL_FUZZ_CHECK(TermCsv::Parse(written, again, error), "what was written does not parse: " + error + "\n" + written);
  MIRVEL_FUZZ_CHECK(TermCsv::Write(again) == written, "written twice, two texts:\n" + written);
  return 0;
}
