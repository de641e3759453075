// NetSerializer: the little-endian field writer and reader of the peer
// packet layer. Writing appends to a growable stream (the capacity given at
// construction is a first reservation, no limit); reading takes a received
// byte array and reads at the cursor.
//
// Reads are bounded: a field that does not fit in the bytes left, a string
// length that is negative, larger than what is left or than kMaxStringBytes
// marks the reader failed (Failed()), yields a zero value or the empty text
// and leaves the cursor at the end, so every later read fails too. A caller
// reads its fields and then drops the message when Failed() is set.
//
// One object serves both directions: a component writes and sends a
// message in one go, never across a delivery (which resets it).
// Thread rules: one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Mirvel::Multiuser {

using Bytes = std::vector<std::uint8_t>;

class NetSerializer {
 public:
  // No message of the system carries a longer text; a longer length is a lie.
  static constexpr std::int32_t kMaxStringBytes = 4096;

  explicit NetSerializer(std::size_t capacity = 1024);

  void Add(std::uint8_t value);
  void Add(bool value);
  void Add(float value);
  // Length (4-byte signed) and UTF-8 bytes; empty or blank text is length 0.
  void Add(std::string_view value);
  void Add(const char* value) { Add(std::string_view(value ? value : "")); }
  void Add(const std::string& value) { Add(std::string_view(value)); }

  std::uint8_t GetByte(const Bytes& data);
  bool GetBool(const Bytes& data);
  std::int32_t GetInt(const Bytes& data);
  float GetFloat(const Bytes& data);
  std::string GetString(const Bytes& data);

  // A read ran past the data or met a lying length since the last Reset.
  bool Failed() const { return failed_; }
  std::size_t Index() const { return _index; }

  // Empties the stream, sets the cursor to 0 and clears the failure.
  void Reset();
  // A copy of the written bytes; then Reset.
  Bytes GetBuffer();
  const Bytes& Written() const { return stream_; }

 private:
  bool Take(const Bytes& data, std::size_t count);

  Bytes stream_;
  std::size_t capacity_;
  std::size_t _index = 0;
  bool failed_ = false;
};

}  // namespace Mirvel::Multiuser
