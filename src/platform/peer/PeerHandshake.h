// PeerHandshake: what two network sessions say to each other before a link
// counts, as pure functions of bytes (no sockets, no state), so the readers
// can be fuzzed and tests can play a peer.
//
// 1. Hello (both sides, on connecting): four short texts, each a length byte
//    and its bytes (magic, project, service, id); an announcement (UDP
//    broadcast) adds the listening port (2 bytes, little-endian).
// 2. Challenge (each side, once it read the other's hello): 'C', a byte 1
//    when the named id is already linked here (else 0), 32 random bytes
//    (the nonce), 16 bytes of salt (the linked device's salt; zeros when
//    not linked).
// 3. Proof (the answer): for a challenge of an unlinked id, 'K', a fresh
//    salt (16 bytes) and the link key (32 bytes) that the device derives
//    from its secret, the salt and the two ids; for a linked id, 'P', the
//    salt given, and the keyed hash of the nonce and the two ids under the
//    link key of that salt. Only the device holding the secret can answer
//    for its linked id, so a second process naming it cannot take its link.
//
// The keyed hashes are libsodium's generic hash (BLAKE2b) with a key. The
// ids are written with their lengths, so no two pairs of ids hash alike.
// Thread rules: any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Mirvel::Platform::Peer {

inline constexpr std::size_t kPeerSecretBytes = 32;
inline constexpr std::size_t kMaxHelloBytes = 1024;
inline constexpr std::size_t kMaxPeerNameBytes = 255;

using PeerNonce = std::array<std::uint8_t, 32>;
using PeerSalt = std::array<std::uint8_t, 16>;
using PeerLinkKey = std::array<std::uint8_t, 32>;

struct PeerHello {
  std::string project;
  std::string service;
  std::string peerId;
  std::uint16_t port = 0;  // announcements only
};

// Texts longer than kMaxPeerNameBytes are cut.
std::string WritePeerHello(const PeerHello& hello, bool withPort);
// False for anything but a whole hello (or announcement) with the magic and
// a non-empty id, of at most kMaxHelloBytes.
bool ReadPeerHello(const std::uint8_t* data, std::size_t size, bool withPort, PeerHello& hello);

struct PeerChallenge {
  bool linked = false;
  PeerNonce nonce{};
  PeerSalt salt{};
};
std::string WritePeerChallenge(const PeerChallenge& challenge);
bool ReadPeerChallenge(const std::uint8_t* data, std::size_t size, PeerChallenge& challenge);

struct PeerProof {
  bool isKey = false;        // 'K': a new link's key; else 'P': a hash under a known key
  PeerSalt salt{};
  PeerLinkKey value{};       // the key, or the keyed hash
};
std::string WritePeerProof(const PeerProof& proof);
bool ReadPeerProof(const std::uint8_t* data, std::size_t size, PeerProof& proof);

// The key the device with `secret` and id `ownId` uses with `peerId` under `salt`.
PeerLinkKey DerivePeerLinkKey(std::string_view secret, const PeerSalt& salt, std::string_view ownId,
                              std::string_view peerId);
// The answer to `nonce` under `key`, from `ownId` to `peerId`.
PeerLinkKey PeerProofHash(const PeerLinkKey& key, const PeerNonce& nonce, std::string_view ownId,
                          std::string_view peerId);
// What `challenge` from `peerId` asks of the device with `secret` and `ownId`.
PeerProof AnswerPeerChallenge(const PeerChallenge& challenge, std::string_view secret, std::string_view ownId,
                              std::string_view peerId);
// Compares in constant time.
bool SamePeerKey(const PeerLinkKey& a, const PeerLinkKey& b);
// Random bytes from libsodium.
void FillRandom(std::uint8_t* data, std::size_t size);

}  // namespace Mirvel::Platform::Peer
