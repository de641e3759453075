// The tour database reader: any text parses or is refused with a message;
// what it writes reads back and writes the same bytes again. Its cursor and
// the tree parse (which words the refusals) agree on what is JSON.
#include "FuzzSupport.h"
#include "data/DatabaseJson.h"
#include "data/JsonCursor.h"
#include "data/JsonTree.h"

using namespace Mirvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Mirvel::Fuzz::ForgetLogLines forget;
  const Data::DatabaseReadOptions quiet{.announceSceneObjectChanges = false};
  const std::string_view text = Fuzz::Text(data, size);
  MIRVEL_FUZZ_CHECK(Data::JsonTree::Cursor::Accepts(text) == Data::JsonTree::Parse(text).value.has_value(),
                    "the cursor and the tree parse disagree on whether this is JSON");
  const Data::DatabaseParseResult first = Data::DatabaseJson::Parse(text, quiet);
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
