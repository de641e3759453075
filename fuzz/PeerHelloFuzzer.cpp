// The network peer transport's hello and announcement, and the challenge and
// proof that follow a hello: bytes that read as one are written again byte
// for byte.
#include "FuzzSupport.h"
#include "platform/peer/PeerHandshake.h"

using namespace Mirvel;
namespace Peer = Platform::Peer;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Mirvel::Fuzz::ForgetLogLines forget;
  const std::string bytes(Fuzz::Text(data, size));
  for (const bool withPort : {false, true}) {
    Peer::PeerHello hello;
    if (!Peer::ReadPeerHello(data, size, withPort, hello)) continue;
    MIRVEL_FUZZ_CHECK(!hello.peerId.empty(), "a hello without a peer id");
    MIRVEL_FUZZ_CHECK(Peer::WritePeerHello(hello, withPort) == bytes, "a hello written again differs");
  }
  Peer::PeerChallenge challenge;
  if (Peer::ReadPeerChallenge(data, size, challenge))
    MIRVEL_FUZZ_CHECK(Peer::WritePeerChallenge(challenge) == bytes, "a challenge written again differs");
  Peer::PeerProof proof;
  if (Peer::ReadPeerProof(data, size, proof))
    MIRVEL_FUZZ_CHECK(Peer::WritePeerProof(proof) == bytes, "a proof written again differs");
  return 0;
}
