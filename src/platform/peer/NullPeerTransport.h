// NullPeerTransport: our default, for a platform without device-to-device
// transport. It reports "not supported" and never starts a session, so no
// peer ever connects and nothing is sent.
// Thread rules: stateless; any thread.
#pragma once

#include "platform/peer/IPeerTransport.h"

namespace Mirvel::Platform::Peer {

class NullPeerTransport final : public IPeerTransport {
 public:
  bool IsSupported() const override { return false; }
  std::unique_ptr<IPeerSession> Start(const std::string& serviceName, PeerSessionEvents events) override;
};

}  // namespace Mirvel::Platform::Peer
