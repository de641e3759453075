// A real WebDAV server for the tests: lighttpd with mod_webdav (Debian's
// lighttpd and lighttpd-mod-webdav), started on a free loopback port with
// its own folder, Basic authentication over a users file and dead
// properties kept in SQLite; stopped when the object goes. Without the
// server binary, Start says why and the tests skip.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace Mirvel::Platform::Cloud::Testing {

class WebDavServer {
 public:
  static constexpr const char* kBinary = "/usr/sbin/lighttpd";

  ~WebDavServer() { Stop(); }

  // The accounts as user and password (plain: the test's own server).
  bool Start(const std::vector<std::pair<std::string, std::string>>& users, std::string& why) {
    namespace fs = std::filesystem;
    if (!fs::exists(kBinary)) {
      why = std::string("the WebDAV server ") + kBinary + " is not installed (apt packages lighttpd lighttpd-mod-webdav)";
      return false;
    }
    folder_ = fs::temp_directory_path() / ("mirvel-webdav-" + std::to_string(::getpid()) + "-" + std::to_string(++count_));
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "root");
    {
      std::ofstream u(folder_ / "users");
      for (const auto& [user, password] : users) u << user << ":" << password << "\n";
    }
    port_ = FreePort();
    std::ofstream(folder_ / "lighttpd.conf")
        << "server.document-root = \"" << (folder_ / "root").string() << "\"\n"
        << "server.port = " << port_ << "\nserver.bind = \"127.0.0.1\"\n"
        << "server.modules = (\"mod_webdav\", \"mod_auth\", \"mod_authn_file\")\n"
        << "server.errorlog = \"" << (folder_ / "error.log").string() << "\"\n"
        << "webdav.activate = \"enable\"\nwebdav.is-readonly = \"disable\"\n"
        << "webdav.sqlite-db-name = \"" << (folder_ / "props.db").string() << "\"\n"
        << "auth.backend = \"plain\"\nauth.backend.plain.userfile = \"" << (folder_ / "users").string() << "\"\n"
        << "auth.require = ( \"/\" => (\"method\" => \"basic\", \"realm\" => \"mirvel\", \"require\" => \"valid-user\") )\n";
    return Launch(folder_, port_, "the WebDAV server", pid_, why);
  }

  void Stop() { Halt(pid_, folder_); }

  std::string Address() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  const std::filesystem::path& Root() const { return folder_; }

  // Shared with the other lighttpd set-ups of the tests.
  // Runs lighttpd on the folder's lighttpd.conf and waits until its port
  // accepts; `what` names the server in `why`.
  static bool Launch(const std::filesystem::path& folder, int port, const std::string& what, pid_t& pid,
                     std::string& why) {
    pid = ::fork();
    if (pid == 0) {
      const std::string conf = (folder / "lighttpd.conf").string();
      ::execl(kBinary, kBinary, "-D", "-f", conf.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Bounded wait on the condition itself: the port accepting connections.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (Accepts(port)) return true;
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        why = what + " stopped at once (see " + (folder / "error.log").string() + ")";
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    why = what + " did not open its port within 20 s";
    return false;
  }
  // Stops what Launch started and removes its folder.
  static void Halt(pid_t& pid, const std::filesystem::path& folder) {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      int status = 0;
      ::waitpid(pid, &status, 0);
      pid = -1;
    }
    std::error_code ec;
    if (!folder.empty()) std::filesystem::remove_all(folder, ec);
  }
  static int FreePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
  }
  static bool Accepts(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
  }

 private:

  inline static int count_ = 0;
  std::filesystem::path folder_;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace Mirvel::Platform::Cloud::Testing
