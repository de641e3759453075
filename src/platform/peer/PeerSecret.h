// PeerSecret: the secret with which a device proves its id to its peers
// (see PeerHandshake). Made once, kept in the device's data folder in a file
// only its user may read, never logged or sent.
// Thread rules: a blocking file read; call it where the app starts, before
// the main loop runs.
#pragma once

#include <filesystem>
#include <string>

namespace Mirvel::Platform::Peer {

// The file's name in the data folder.
inline constexpr const char* kPeerSecretFileName = "PeerSecret";

// The secret kept in `dataFolder`, made there when it is missing or not
// kPeerSecretBytes long; empty when it can be neither read nor written.
std::string ReadOrCreatePeerSecret(const std::filesystem::path& dataFolder);

}  // namespace Mirvel::Platform::Peer
