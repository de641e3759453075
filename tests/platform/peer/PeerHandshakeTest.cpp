// The handshake's bytes and keyed hashes, and the device secret kept in the
// data folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/peer/PeerHandshake.h"
#include "platform/peer/PeerSecret.h"

namespace Mirvel::Platform::Peer {
namespace {

const std::uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

// Each message is checked against its exact size or bytes and then read back. In the hello every
// text follows a byte with its length, and the port ends it low byte first: 47810 is 0xBAC2, so
// the bytes are c2 ba.
TEST(PeerHandshakeTest, MessagesAreByteExactAndReadBackWhole) {
  const std::string hello = WritePeerHello({"CityTour", "city-tour", "guide", 47810}, true);
  // The literals are split after \x08 and \x09 because C++ would take the following C or c as one
  // more hex digit of the escape.
  EXPECT_EQ(hello, std::string("\x0dMIRVEL-PEER/1\x08" "CityTour\x09" "city-tour\x05guide\xc2\xba", 41));
  PeerHello read;
  ASSERT_TRUE(ReadPeerHello(Bytes(hello), hello.size(), true, read));
  EXPECT_EQ(read.peerId, "guide");
  EXPECT_EQ(read.port, 47810);
  // The flag has to match the writer's: the same bytes written with true are refused with false.
  EXPECT_FALSE(ReadPeerHello(Bytes(hello), hello.size(), false, read));

  PeerChallenge challenge;
  challenge.linked = true;
  challenge.nonce.fill(7);
  challenge.salt.fill(9);
  const std::string c = WritePeerChallenge(challenge);
  // One type byte, one linked byte and 48 bytes for nonce and salt, the nonce first.
  ASSERT_EQ(c.size(), 50u);
  EXPECT_EQ(c.substr(0, 3), std::string("C\x01\x07", 3));
  PeerChallenge back;
  ASSERT_TRUE(ReadPeerChallenge(Bytes(c), c.size(), back));
  EXPECT_TRUE(back.linked);
  EXPECT_EQ(back.nonce, challenge.nonce);
  EXPECT_EQ(back.salt, challenge.salt);
  // One byte short, one byte long, a wrong type byte, and a linked byte that is neither 0 nor 1.
  for (std::string bad : {c.substr(0, 49), c + "x", "X" + c.substr(1), c.substr(0, 1) + "\x02" + c.substr(2)})
    EXPECT_FALSE(ReadPeerChallenge(Bytes(bad), bad.size(), back));

  PeerProof proof = AnswerPeerChallenge(challenge, std::string(kPeerSecretBytes, 's'), "guest", "guide");
  const std::string p = WritePeerProof(proof);
  ASSERT_EQ(p.size(), 49u);
  EXPECT_EQ(p[0], 'P');
  PeerProof proofBack;
  ASSERT_TRUE(ReadPeerProof(Bytes(p), p.size(), proofBack));
  EXPECT_FALSE(proofBack.isKey);
  EXPECT_TRUE(SamePeerKey(proofBack.value, proof.value));
  EXPECT_FALSE(ReadPeerProof(Bytes(p), p.size() - 1, proofBack));
}

// A link key given on the first link checks the device's later proofs, and
// only its: another secret, another pair of ids or another nonce differ.
TEST(PeerHandshakeTest, OnlyTheSecretsHolderAnswersForItsLink) {
  const std::string secret(kPeerSecretBytes, 's');
  PeerChallenge first;
  // An unlinked challenge is answered with the link key itself and the salt it was derived with.
  const PeerProof given = AnswerPeerChallenge(first, secret, "guest", "guide");
  ASSERT_TRUE(given.isKey);
  EXPECT_TRUE(SamePeerKey(given.value, DerivePeerLinkKey(secret, given.salt, "guest", "guide")));

  PeerChallenge again;
  again.linked = true;
  // The salt goes back with the later challenge, so the same key can be derived again from the
  // secret and the two ids.
  again.salt = given.salt;
  FillRandom(again.nonce.data(), again.nonce.size());
  const PeerLinkKey expected = PeerProofHash(given.value, again.nonce, "guest", "guide");
  EXPECT_TRUE(SamePeerKey(AnswerPeerChallenge(again, secret, "guest", "guide").value, expected));
  EXPECT_FALSE(
      SamePeerKey(AnswerPeerChallenge(again, std::string(kPeerSecretBytes, 't'), "guest", "guide").value, expected));
  EXPECT_FALSE(SamePeerKey(AnswerPeerChallenge(again, secret, "guest", "guide2").value, expected));
  // The joined letters are the same as in guest and guide, so this pair differs only if the hash
  // keeps the border between the ids.
  EXPECT_FALSE(SamePeerKey(AnswerPeerChallenge(again, secret, "gues", "tguide").value, expected));
  PeerChallenge otherNonce = again;
  otherNonce.nonce[0] ^= 1;
  EXPECT_FALSE(SamePeerKey(AnswerPeerChallenge(otherNonce, secret, "guest", "guide").value, expected));
  // A fresh key each first link.
  EXPECT_FALSE(SamePeerKey(AnswerPeerChallenge(first, secret, "guest", "guide").value, given.value));
}

TEST(PeerSecretTest, MadeOnceKeptPrivateAndRemadeWhenDamaged) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("mirvel-peer-secret-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  const std::string made = ReadOrCreatePeerSecret(folder / "data");
  ASSERT_EQ(made.size(), kPeerSecretBytes);
  EXPECT_EQ(ReadOrCreatePeerSecret(folder / "data"), made);
  struct stat info{};
  ASSERT_EQ(::stat((folder / "data" / kPeerSecretFileName).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // The temporary stream closes at the end of this statement, so the five bytes are in the file
  // before the next call reads it.
  std::ofstream(folder / "data" / kPeerSecretFileName, std::ios::trunc) << "short";
  const std::string remade = ReadOrCreatePeerSecret(folder / "data");
  EXPECT_EQ(remade.size(), kPeerSecretBytes);
  EXPECT_NE(remade, made);
  EXPECT_NE(ReadOrCreatePeerSecret(folder / "other"), remade);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace Mirvel::Platform::Peer
