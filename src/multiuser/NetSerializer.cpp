/*
 * Packs values into a byte buffer and reads them back in the same order; the bytes carry no type
 * marks, so both sides must agree on the sequence. The Add overloads append to stream_, while the
 * Get methods walk a buffer passed in by the caller, using _index and the sticky failed_ flag.
 * Reset clears both sides at once.
 */
#include "multiuser/NetSerializer.h"

#include <cstring>

namespace Mirvel::Multiuser {

namespace {

bool IsBlank(std::string_view text) { return text.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos; }

// Lowest byte first, whatever the machine's own order: 2C 01 00 00 reads as 300. Callers must have
// checked for four bytes with Take.
std::uint32_t ReadU32(const Bytes& data, std::size_t at) {
  return static_cast<std::uint32_t>(data[at]) | static_cast<std::uint32_t>(data[at + 1]) << 8 |
         static_cast<std::uint32_t>(data[at + 2]) << 16 | static_cast<std::uint32_t>(data[at + 3]) << 24;
}

void WriteU32(Bytes& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

NetSerializer::NetSerializer(std::size_t capacity) : capacity_(capacity) { stream_.reserve(capacity_); }

void NetSerializer::Add(std::uint8_t value) { stream_.push_back(value); }

void NetSerializer::Add(bool value) { stream_.push_back(value ? 1 : 0); }

void NetSerializer::Add(float value) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  WriteU32(stream_, bits);
}

void NetSerializer::Add(std::string_view value) {
  // Text of only white space is written as length 0 and comes back empty. Other text is its byte
  // length followed by the bytes: "ab" takes 6 bytes, 02 00 00 00 61 62.
  if (IsBlank(value)) {
    WriteU32(stream_, 0);
    return;
  }
  WriteU32(stream_, static_cast<std::uint32_t>(value.size()));
  stream_.insert(stream_.end(), value.begin(), value.end());
}

bool NetSerializer::Take(const Bytes& data, std::size_t count) {
  // The index is compared first, so the unsigned subtraction cannot wrap. On success the index
  // stays put and the caller advances it; after a failure reads give zero or empty values until
  // Reset.
  if (failed_ || _index > data.size() || data.size() - _index < count) {
    failed_ = true;
    _index = data.size();
    return false;
  }
  return true;
}

std::uint8_t NetSerializer::GetByte(const Bytes& data) {
  if (!Take(data, 1)) return 0;
  return data[_index++];
}

bool NetSerializer::GetBool(const Bytes& data) { return GetByte(data) != 0; }

std::int32_t NetSerializer::GetInt(const Bytes& data) {
  if (!Take(data, 4)) return 0;
  const std::uint32_t bits = ReadU32(data, _index);
  _index += 4;
  return static_cast<std::int32_t>(bits);
}

float NetSerializer::GetFloat(const Bytes& data) {
  if (!Take(data, 4)) return 0;
  const std::uint32_t bits = ReadU32(data, _index);
  _index += 4;
  float value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

std::string NetSerializer::GetString(const Bytes& data) {
  const std::int32_t length = GetInt(data);
  if (failed_ || length == 0) return {};
  // The length comes from the message, so its sign and limit are tested before the conversion to
  // size_t and before memory is taken for the text.
  if (length < 0 || length > kMaxStringBytes || !Take(data, static_cast<std::size_t>(length))) {
    failed_ = true;
    _index = data.size();
    return {};
  }
  std::string text(reinterpret_cast<const char*>(data.data() + _index), static_cast<std::size_t>(length));
  _index += static_cast<std::size_t>(length);
  return text;
}

void NetSerializer::Reset() {
  stream_.clear();
  _index = 0;
  failed_ = false;
}

Bytes NetSerializer::GetBuffer() {
  Bytes copy = stream_;
  // Leaves the serializer empty for the next message, so a second call in a row returns no bytes.
  Reset();
  return copy;
}

}  // namespace Mirvel::Multiuser
