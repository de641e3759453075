/*
 * Builds and takes apart the byte frame around one payload. Frame and Read mirror each other and
 * keep no state, so a change to the layout has to be made in both. Read checks every length before
 * it touches the bytes that length covers, and copies nothing into a result until the last check
 * has passed.
 */
#include "multiuser/PeerPacket.h"

namespace Mirvel::Multiuser {

std::optional<Bytes> PeerPacket::Frame(std::string_view fromUserId, std::string_view toUserId, const Bytes& payload) {
  // An id of 256 bytes would be cast to a length byte of 0, so over-long ids are refused before
  // the casts. An empty recipient is valid.
  if (fromUserId.empty() || fromUserId.size() > kMaxIdBytes || toUserId.size() > kMaxIdBytes) return std::nullopt;
  Bytes out;
  out.reserve(2 + fromUserId.size() + toUserId.size() + payload.size());
  out.push_back(static_cast<std::uint8_t>(fromUserId.size()));
  out.insert(out.end(), fromUserId.begin(), fromUserId.end());
  out.push_back(static_cast<std::uint8_t>(toUserId.size()));
  out.insert(out.end(), toUserId.begin(), toUserId.end());
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

std::optional<PeerPacket> PeerPacket::Read(const Bytes& packet, PacketReadError* error) {
  auto fail = [error](PacketReadError e) -> std::optional<PeerPacket> {
    if (error) *error = e;
    return std::nullopt;
  };
  // Cleared first, so a variable reused between calls does not keep an older error.
  if (error) *error = PacketReadError::None;
  if (packet.size() > kMaxPacketBytes) return fail(PacketReadError::TooLong);
  if (packet.empty()) return fail(PacketReadError::TooShort);
  const std::size_t n = packet[0];
  if (n == 0) return fail(PacketReadError::NoSender);
  // Sender bytes and the recipient's length byte must fit.
  if (packet.size() < 2 + n) return fail(PacketReadError::TooShort);
  // With a two-byte sender, n is 2 and this is byte 3; if it holds 0, the payload starts at byte
  // 4.
  const std::size_t m = packet[1 + n];
  if (packet.size() < 2 + n + m) return fail(PacketReadError::TooShort);
  if (packet.size() == 2 + n + m) return fail(PacketReadError::EmptyPayload);
  PeerPacket read;
  read.fromUserId.assign(reinterpret_cast<const char*>(packet.data() + 1), n);
  read.toUserId.assign(reinterpret_cast<const char*>(packet.data() + 2 + n), m);
  read.payload.assign(packet.begin() + static_cast<std::ptrdiff_t>(2 + n + m), packet.end());
  return read;
}

const char* PacketReadErrorText(PacketReadError error) {
  switch (error) {
    case PacketReadError::None:
      return "none";
    case PacketReadError::TooShort:
      return "shorter than its header";
    case PacketReadError::TooLong:
      return "longer than a peer may send";
    case PacketReadError::NoSender:
      return "no sender id";
    case PacketReadError::EmptyPayload:
      return "no payload";
  }
  return "unknown";
}

}  // namespace Mirvel::Multiuser
