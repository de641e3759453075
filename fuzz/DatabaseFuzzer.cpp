// The tour database reader: any text parses or is refused with a message;
// what it writes reads back and writes the same bytes again.
#include "FuzzSupport.h"
#include "data/DatabaseJson.h"

using namespace Mirvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Mirvel::Fuzz::ForgetLogLines forget;
  const Data::DatabaseReadOptions quiet{.announceSceneObjectChanges = false};
  const Data::DatabaseParseResult first = Data::DatabaseJson::Parse(Fuzz::Text(data, size), quiet);
  if (!first.Succeeded()) {
    MIRVEL_FUZZ_CHECK(!first.message.empty(), "a refusal without a message");
    return 0;
  }
  const std::string written = Data::DatabaseJson::Serialize(*first.root);
  const Data::DatabaseParseResult again = Data::DatabaseJson::Parse(written, quiet);
  MIRVEL_FUZZ_CHECK(again.Succeeded(), "what was written does not read back: " + again.message + "\n" + written);
  const std::string rewritten = Data::DatabaseJson::Serialize(*again.root);
  MIRVEL_FUZZ_CHECK(rewritten == written, "written twice, two texts:\n" + written + "\n---\n" + rewritten);
  return 0;
}
