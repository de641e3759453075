// PeerPacket: the frame of one multi-user packet as the transport carries it:
// sender id length (1 byte) and UTF-8 bytes, recipient id length (1 byte,
// 0 addresses every device) and bytes, then the payload (the message-type
// byte and the message's fields). The transport delimits packets, so there
// is no overall length, checksum or version.
//
// Reading is bounded: a packet shorter than its header, with an empty
// payload, longer than kMaxPacketBytes or with an empty sender id gives an
// error and no packet. Ids are limited to 255 bytes by their length bytes.
// Thread rules: plain functions, any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "multiuser/NetSerializer.h"

namespace Mirvel::Multiuser {

// The message-type numbers (the payload's first byte) of the whole system.
enum class NetMessageType : std::uint8_t {
  Ping = 0,
  UserPose = 1,
  SharedEvent = 3,
  StateRequest = 4,
  StateAnswer = 5,
  ContentSwitch = 6,
  StationAndScene = 9,
  WorldTrigger = 10,
};

enum class PacketReadError { None, TooShort, TooLong, NoSender, EmptyPayload };

struct PeerPacket {
  // Largest packet a peer may send: the messages of the system are a few
  // hundred bytes at most.
  static constexpr std::size_t kMaxPacketBytes = 16 * 1024;
  static constexpr std::size_t kMaxIdBytes = 255;

  std::string fromUserId;
  std::string toUserId;  // empty: every device
  Bytes payload;

  // The frame; nothing when an id is longer than kMaxIdBytes or the sender is empty.
  static std::optional<Bytes> Frame(std::string_view fromUserId, std::string_view toUserId, const Bytes& payload);
  static std::optional<PeerPacket> Read(const Bytes& packet, PacketReadError* error = nullptr);
};

const char* PacketReadErrorText(PacketReadError error);

}  // namespace Mirvel::Multiuser
