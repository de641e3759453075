// The network peer transport's hello and announcement: bytes that read as
// one are written again byte for byte. (The hello parser is the
// transport's; when it changes, only the two calls below follow it.)
#include "FuzzSupport.h"
#include "platform/peer/EnetPeerTransport.h"

using namespace Mirvel;
using Platform::Peer::internal::PeerHello;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Mirvel::Fuzz::ForgetLogLines forget;
  for (const bool withPort : {false, true}) {
    PeerHello hello;
    if (!Platform::Peer::internal::ReadPeerHello(data, size, withPort, hello)) continue;
    MIRVEL_FUZZ_CHECK(!hello.peerId.empty(), "a hello without a peer id");
    MIRVEL_FUZZ_CHECK(Platform::Peer::internal::WritePeerHello(hello, withPort) == std::string(Fuzz::Text(data, size)),
                      "a hello written again differs");
  }
  return 0;
}
