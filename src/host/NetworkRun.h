// NetworkRun: `mirvel run` on the real network. With any of the peer options
// the run's one device joins other processes or devices over the ENet
// network transport instead of the in-process loopback, and its clock runs
// at real time with the real wall clock, since the guided tour's commands
// meet at agreed moments of every device's wall clock. Such a run is not
// deterministic: it waits on the network.
// Thread rules: main thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace Mirvel::Engine {
class World;
}
namespace Mirvel::General {
struct ProjectConfiguration;
}

namespace Mirvel::App {

struct PeerNetworkOptions {
  std::string peerId;                 // --peer-id; empty: the device's name, else "mirvel-" + process id
  int port = 0;                       // --peer-port: UDP port to listen on
  std::vector<std::string> connect;   // --peer-connect HOST:PORT (repeatable)
  int discoveryPort = 0;              // --peer-discovery PORT: UDP broadcast discovery
  bool Used() const { return port != 0 || !connect.empty() || discoveryPort != 0 || !peerId.empty(); }
};

// One of the peer options at args[i] (advancing i past its value): 0 taken,
// 1 not a peer option, 2 a bad value (said on err).
int ParsePeerOption(const std::vector<std::string>& args, std::size_t& i, PeerNetworkOptions& options,
                    std::ostream& err);

// Registers the network transport for the world and sets its wall clock to
// the real one. Returns the id the device has on the network.
std::string AttachNetworkTransport(Engine::World& world, const PeerNetworkOptions& options,
                                   const General::ProjectConfiguration& settings, const std::string& deviceName);

// Holds each frame until its moment of real time has come.
class RealTimePacer {
 public:
  void Wait(double frameSeconds);

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::int64_t frames_ = 0;
};

}  // namespace Mirvel::App
