/*
 * The events are dropped unheard, so callers must check the returned session for nullptr.
 */
#include "platform/peer/NullPeerTransport.h"

namespace Mirvel::Platform::Peer {

std::unique_ptr<IPeerSession> NullPeerTransport::Start(const std::string& /*serviceName*/,
                                                       PeerSessionEvents /*events*/) {
  return nullptr;
}

}  // namespace Mirvel::Platform::Peer
