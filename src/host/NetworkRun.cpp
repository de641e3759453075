/*
 * Turns the peer options of the command line into an ENet transport for one world, and paces
 * frames on real time. ParsePeerOption checks each value as it gathers it in a PeerNetworkOptions,
 * which AttachNetworkTransport later copies into the transport's own options before registering
 * the transport with the world. RealTimePacer shares no state with either and holds frames back by
 * the steady clock, which does not jump when the system time is set.
 */
#include "host/NetworkRun.h"

#include <unistd.h>

#include <charconv>
#include <memory>
#include <ostream>
#include <thread>

#include "engine/World.h"
#include "frame/ProjectConfiguration.h"
#include "engine/Log.h"
#include "platform/peer/EnetPeerTransport.h"
#include "platform/peer/PeerSecret.h"

namespace Mirvel::App {

namespace {

// from_chars takes neither a leading blank nor a plus sign, and the end check refuses leftovers:
// "80a" stops at the a. "70000" parses but is out of range. On failure port keeps its old value.
bool ParsePort(const std::string& text, int& port) {
  int value = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || value < 1 || value > 65535) return false;
  port = value;
  return true;
}

}  // namespace

int ParsePeerOption(const std::vector<std::string>& args, std::size_t& i, PeerNetworkOptions& options,
                    std::ostream& err) {
  const std::string& a = args[i];
  if (a != "--peer-id" && a != "--peer-port" && a != "--peer-connect" && a != "--peer-discovery") return 1;
  if (i + 1 >= args.size()) {
    err << "mirvel: " << a << " needs a value\n";
    return 2;
  }
  const std::string& v = args[++i];
  if (a == "--peer-id") {
    if (v.empty() || v.size() > 255 || v.find_first_of(" \t\r\n") != std::string::npos) {
      err << "mirvel: --peer-id takes a name of 1 to 255 bytes without blanks, not \"" << v << "\"\n";
      return 2;
    }
    options.peerId = v;
  } else if (a == "--peer-connect") {
    std::string host;
    std::uint16_t port = 0;
    // Host and port are parsed only to check the value; the list keeps the text as given.
    if (!Platform::Peer::EnetPeerTransport::ParseAddress(v, host, port)) {
      err << "mirvel: --peer-connect takes HOST:PORT (a port from 1 to 65535), not \"" << v << "\"\n";
      return 2;
    }
    options.connect.push_back(v);
  } else {
    int port = 0;
    if (!ParsePort(v, port)) {
      err << "mirvel: " << a << " takes a UDP port from 1 to 65535, not \"" << v << "\"\n";
      return 2;
    }
    (a == "--peer-port" ? options.port : options.discoveryPort) = port;
  }
  return 0;
}

std::string AttachNetworkTransport(Engine::World& world, const PeerNetworkOptions& options,
                                   const General::ProjectConfiguration& settings, const std::string& deviceName) {
  Platform::Peer::EnetTransportOptions transport;
  transport.localPeerId = !options.peerId.empty() ? options.peerId
                          : !deviceName.empty()   ? deviceName
                                                  : "mirvel-" + std::to_string(::getpid());
  transport.project = settings.projectName;
  transport.port = static_cast<std::uint16_t>(options.port);
  transport.discoveryPort = static_cast<std::uint16_t>(options.discoveryPort);
  transport.connectTo = options.connect;
  // An empty secret only brings a warning, and the transport is registered all the same. The test
  // has to stand before the options are moved into the transport below.
  transport.secret = Platform::Peer::ReadOrCreatePeerSecret(world.DataFolder());
  if (transport.secret.empty())
    Engine::Log::Warning("Peer transport: cannot keep this device's secret in its data folder; "
                         "after a restart it cannot take back its links until they time out");
  Platform::Peer::IPeerTransport::Register(
      world, std::make_shared<Platform::Peer::EnetPeerTransport>(world, std::move(transport)));
  world.GetClock().SetWallClockStart(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::system_clock::now().time_since_epoch())
                                         .count());
  return options.peerId.empty() ? deviceName : options.peerId;
}

// Each deadline counts from start_, not from the last call, so oversleeping does not add up: at
// 0.02 seconds a frame, the 50th call waits until start_ plus 1 second. A late call returns at
// once and later ones catch up. The product assumes the same frameSeconds on every call.
void RealTimePacer::Wait(double frameSeconds) {
  ++frames_;
  std::this_thread::sleep_until(start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                             std::chrono::duration<double>(frameSeconds * frames_)));
}

}  // namespace Mirvel::App
