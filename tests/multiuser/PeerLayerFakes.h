// Fakes for the peer packet layer's tests: a backend whose received queue
// the test fills and whose sends it reads back, and a networked component
// that records what it is told.
#pragma once

#include <deque>
#include <iomanip>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "multiuser/NetworkManagerBase.h"
#include "multiuser/NetworkedComponent.h"
#include "multiuser/PeerPacket.h"

namespace Mirvel::Multiuser::Testing {

// The cast to int is needed because a stream prints a uint8_t as a character. The width applies to
// one output only and is set anew for each byte. No bytes give an empty string.
inline std::string Hex(const Bytes& bytes) {
  std::ostringstream out;
  for (std::size_t i = 0; i < bytes.size(); ++i)
    out << (i ? " " : "") << std::hex << std::setw(2) << std::setfill('0') << static_cast<int>(bytes[i]);
  return out.str();
}

// The reverse of Hex for text separated by white space. An empty string gives no bytes, and
// std::stoi throws on a token that is not hex.
inline Bytes FromHex(const std::string& hex) {
  Bytes out;
  std::istringstream in(hex);
  std::string byte;
  while (in >> byte) out.push_back(static_cast<std::uint8_t>(std::stoi(byte, nullptr, 16)));
  return out;
}

// For valid ids only: the sender needs 1 to 255 bytes and the recipient at most 255. Otherwise
// Frame returns nothing and the dereference is undefined.
inline Bytes Framed(const std::string& from, const std::string& to, const Bytes& payload) {
  return *PeerPacket::Frame(from, to, payload);
}

struct FakeBackend : NetworkManagerBase {
  std::string id = "g";
  // Clear this before StartService, which refuses to start an unsupported backend.
  bool supported = true;
  std::deque<ReceivedData> incoming;
  std::vector<std::pair<Bytes, PacketReliability>> sent;

  bool IsSupported() const override { return supported; }
  int GetPacketQueueSize() override { return static_cast<int>(incoming.size()); }
  // The queue must not be empty here, so callers check GetPacketQueueSize first.
  ReceivedData ReceiveInternal() override {
    ReceivedData next = std::move(incoming.front());
    incoming.pop_front();
    return next;
  }
  void SendToAllInternal(const Bytes& data, PacketReliability reliability) override {
    sent.emplace_back(data, reliability);
  }
  // A packet as the transport hands it over, from `transportSender`.
  void Receive(const Bytes& packet, const std::string& transportSender = "") {
    // An empty transport sender means the transport names nobody, and the header's sender is then
    // accepted as it is.
    ReceivedData data;
    data.success = true;
    data.fromUserId = transportSender;
    data.data = packet;
    incoming.push_back(std::move(data));
  }

 protected:
  std::string DeviceUniqueIdentifier() const override { return id; }
};

// All callbacks append to one list, so a test can check their order across kinds, such as a
// connection before its first data.
struct RecordingComponent : NetworkedComponent, IUserStatusEvents {
  std::vector<std::string> lines;
  void OnDataReceived(const ReceivedData& data) override {
    lines.push_back("data " + data.fromUserId + " " + Hex(data.data));
  }
  void OnUserConnected(const std::string& id) override { lines.push_back("connected " + id); }
  void OnUserDisconnected(const std::string& id) override { lines.push_back("disconnected " + id); }
};

struct StateComponent : RecordingComponent, IState {
  void OnStateRequested(const std::string& id) override { lines.push_back("state requested by " + id); }
  void OnStateReceived(const ReceivedData& data) override { lines.push_back("state from " + data.fromUserId); }
};

}  // namespace Mirvel::Multiuser::Testing
