/*
 * Loads the device's secret from its data folder or, when no file of the right length is there,
 * draws a new one and hands it back only after it has been written whole and synced.
 */
#include "platform/peer/PeerSecret.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/peer/PeerHandshake.h"

namespace Mirvel::Platform::Peer {

namespace fs = std::filesystem;

std::string ReadOrCreatePeerSecret(const fs::path& dataFolder) {
  const fs::path file = dataFolder / kPeerSecretFileName;
  {
    std::ifstream in(file, std::ios::binary);
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (kept.size() == kPeerSecretBytes) {
      ::chmod(file.c_str(), S_IRUSR | S_IWUSR);
      return kept;
    }
  }
  std::error_code ec;
  fs::create_directories(dataFolder, ec);
  // O_EXCL below refuses an existing file, so a leftover of the wrong length has to go first; a
  // missing file is no error here.
  fs::remove(file, ec);
  std::string secret(kPeerSecretBytes, '\0');
  FillRandom(reinterpret_cast<std::uint8_t*>(secret.data()), secret.size());
  // O_EXCL and mode 0600: never readable by others, not even for a moment.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return {};
  const bool written =
      ::write(fd, secret.data(), secret.size()) == static_cast<ssize_t>(secret.size()) && ::fsync(fd) == 0;
  ::close(fd);
  // A secret that is not whole on disk would not be found again at the next start, so none is
  // given out.
  if (!written) {
    fs::remove(file, ec);
    return {};
  }
  return secret;
}

}  // namespace Mirvel::Platform::Peer
