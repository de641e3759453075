// Text commands from a host application: a command that parses, written
// back in its canonical form, parses to the same name and arguments.
#include "FuzzSupport.h"
#include "frame/CoreMessage.h"

using namespace Mirvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Mirvel::Fuzz::ForgetLogLines forget;
  const Core::CoreMessage message(Fuzz::Text(data, size));
  if (!message.IsValid()) {
    MIRVEL_FUZZ_CHECK(!message.ParseError().empty(), "an invalid command without a reason");
    return 0;
  }
  std::string canonical = message.Message;
  bool first = true;
  for (const auto& [key, value] : message.Data) {
    canonical += first ? "?" : "&";
    canonical += key + "=" + value;
    first = false;
  }
  const Core::CoreMessage again(canonical);
  MIRVEL_FUZZ_CHECK(again.IsValid(), "the canonical form does not parse: " + canonical + ": " + again.ParseError());
  MIRVEL_FUZZ_CHECK(again.Message == message.Message && again.Data == message.Data,
                    "the canonical form parses to another command: " + canonical);
  return 0;
}
