/*
 * Writes and reads the byte forms of the hello, the challenge and the proof, and computes the
 * keyed hashes that answer a challenge. The challenge's linked flag decides which of two answers
 * it gets. The readers refuse missing or extra bytes and leave their output untouched on failure.
 * Link keys and proofs come from the same hash under different labels, which keeps the two apart.
 */
#include "platform/peer/PeerHandshake.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>

namespace Mirvel::Platform::Peer {

namespace {

constexpr std::string_view kMagic = "MIRVEL-PEER/1";
constexpr char kChallengeTag = 'C';
constexpr char kKeyTag = 'K';
constexpr char kProofTag = 'P';
constexpr std::size_t kChallengeBytes = 2 + sizeof(PeerNonce) + sizeof(PeerSalt);
constexpr std::size_t kProofBytes = 1 + sizeof(PeerSalt) + sizeof(PeerLinkKey);

// sodium_init gives 0 the first time and 1 when already initialized, so both count as ready. The
// static makes the call happen once, even with several threads.
bool SodiumReady() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Writes one length byte, then the text. A longer field is cut to kMaxPeerNameBytes without
// notice; that limit must stay at or below 255 to fit the byte.
void AppendField(std::string& out, std::string_view field) {
  const std::size_t n = std::min(field.size(), kMaxPeerNameBytes);
  out.push_back(static_cast<char>(n));
  out.append(field.substr(0, n));
}

template <std::size_t N>
void AppendBytes(std::string& out, const std::array<std::uint8_t, N>& bytes) {
  out.append(reinterpret_cast<const char*>(bytes.data()), N);
}

template <std::size_t N>
void ReadBytes(const std::uint8_t* data, std::array<std::uint8_t, N>& bytes) {
  std::memcpy(bytes.data(), data, N);
}

// The hashed message: a label, then each part with its length.
PeerLinkKey KeyedHash(const std::uint8_t* key, std::size_t keySize, std::string_view label,
                      std::initializer_list<std::string_view> parts) {
  SodiumReady();
  std::string message(label);
  for (std::string_view part : parts) {
    const auto n = static_cast<std::uint32_t>(part.size());
    // Four length bytes, lowest first: 300 becomes 2C 01 00 00. The lengths keep the parts "ab",
    // "c" and "a", "bc" from giving the same message.
    for (int shift = 0; shift < 32; shift += 8) message.push_back(static_cast<char>((n >> shift) & 0xFF));
    message.append(part);
  }
  PeerLinkKey out{};
  crypto_generichash(out.data(), out.size(), reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                     key, keySize);
  return out;
}

template <std::size_t N>
std::string_view View(const std::array<std::uint8_t, N>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), N};
}

}  // namespace

std::string WritePeerHello(const PeerHello& hello, bool withPort) {
  std::string out;
  AppendField(out, kMagic);
  AppendField(out, hello.project);
  AppendField(out, hello.service);
  AppendField(out, hello.peerId);
  if (withPort) {
    // Low byte first: port 40000 (0x9C40) goes out as 40 9C.
    out.push_back(static_cast<char>(hello.port & 0xFF));
    out.push_back(static_cast<char>(hello.port >> 8));
  }
  return out;
}

bool ReadPeerHello(const std::uint8_t* data, std::size_t size, bool withPort, PeerHello& hello) {
  if (!data || size > kMaxHelloBytes) return false;
  std::size_t at = 0;
  std::string fields[4];
  for (std::string& field : fields) {
    if (at >= size) return false;
    const std::size_t n = data[at++];
    // Checked before the text is read: a length byte of 10 with 4 bytes left is refused.
    if (n > size - at) return false;
    field.assign(reinterpret_cast<const char*>(data + at), n);
    at += n;
  }
  std::uint16_t port = 0;
  if (withPort) {
    // The port must be exactly the last two bytes, and without it the fields must end the data, so
    // a hello read with the wrong withPort fails.
    if (size - at != 2) return false;
    port = static_cast<std::uint16_t>(data[at] | data[at + 1] << 8);
  } else if (at != size) {
    return false;
  }
  // An empty project or service still reads; an empty id does not.
  if (fields[0] != kMagic || fields[3].empty()) return false;
  hello.project = std::move(fields[1]);
  hello.service = std::move(fields[2]);
  hello.peerId = std::move(fields[3]);
  hello.port = port;
  return true;
}

std::string WritePeerChallenge(const PeerChallenge& challenge) {
  std::string out;
  out.push_back(kChallengeTag);
  out.push_back(challenge.linked ? 1 : 0);
  AppendBytes(out, challenge.nonce);
  AppendBytes(out, challenge.salt);
  return out;
}

bool ReadPeerChallenge(const std::uint8_t* data, std::size_t size, PeerChallenge& challenge) {
  if (!data || size != kChallengeBytes || data[0] != kChallengeTag || data[1] > 1) return false;
  challenge.linked = data[1] == 1;
  ReadBytes(data + 2, challenge.nonce);
  ReadBytes(data + 2 + sizeof(PeerNonce), challenge.salt);
  return true;
}

std::string WritePeerProof(const PeerProof& proof) {
  std::string out;
  out.push_back(proof.isKey ? kKeyTag : kProofTag);
  AppendBytes(out, proof.salt);
  AppendBytes(out, proof.value);
  return out;
}

bool ReadPeerProof(const std::uint8_t* data, std::size_t size, PeerProof& proof) {
  if (!data || size != kProofBytes || (data[0] != kKeyTag && data[0] != kProofTag)) return false;
  proof.isKey = data[0] == kKeyTag;
  ReadBytes(data + 1, proof.salt);
  ReadBytes(data + 1 + sizeof(PeerSalt), proof.value);
  return true;
}

// The secret is the hash's key and not part of the message. The same secret, salt and ids in the
// same order give the same key again.
PeerLinkKey DerivePeerLinkKey(std::string_view secret, const PeerSalt& salt, std::string_view ownId,
                              std::string_view peerId) {
  return KeyedHash(reinterpret_cast<const std::uint8_t*>(secret.data()), secret.size(), "mirvel-peer-link-key",
                   {View(salt), ownId, peerId});
}

// The nonce makes the proof differ from one challenge to the next under the same key. Swapped ids
// give another hash, so a check must pass them in the order the answer used.
PeerLinkKey PeerProofHash(const PeerLinkKey& key, const PeerNonce& nonce, std::string_view ownId,
                          std::string_view peerId) {
  return KeyedHash(key.data(), key.size(), "mirvel-peer-proof", {View(nonce), ownId, peerId});
}

// For a linked challenge the key is derived again from the challenge's salt and only a hash of it
// with the nonce goes out. Otherwise the answer carries the key itself with a fresh salt, and the
// nonce is not used.
PeerProof AnswerPeerChallenge(const PeerChallenge& challenge, std::string_view secret, std::string_view ownId,
                              std::string_view peerId) {
  PeerProof proof;
  if (challenge.linked) {
    proof.salt = challenge.salt;
    proof.value = PeerProofHash(DerivePeerLinkKey(secret, challenge.salt, ownId, peerId), challenge.nonce, ownId,
                                peerId);
  } else {
    proof.isKey = true;
    FillRandom(proof.salt.data(), proof.salt.size());
    proof.value = DerivePeerLinkKey(secret, proof.salt, ownId, peerId);
  }
  return proof;
}

// sodium_memcmp takes the same time wherever the bytes differ, unlike memcmp, so timing does not
// show how much of a key matched.
bool SamePeerKey(const PeerLinkKey& a, const PeerLinkKey& b) { return sodium_memcmp(a.data(), b.data(), a.size()) == 0; }

void FillRandom(std::uint8_t* data, std::size_t size) {
  SodiumReady();
  randombytes_buf(data, size);
}

}  // namespace Mirvel::Platform::Peer
