// A real HTTP server for the tests of the capture uploads: lighttpd (Debian's
// lighttpd, with its mod_cgi) on a free loopback port, where each route is a
// small shell CGI that records the request (its environment, so the headers
// as HTTP_*, and its body byte for byte) and answers with the status and body
// the test set for it. Without the server binary, Start says why and the
// tests skip. Stopped, and its folder removed, when the object goes.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/cloud/WebDavServer.h"

namespace Mirvel::Screens::Testing {

class CgiAnswerServer {
 public:
  using Helpers = Platform::Cloud::Testing::WebDavServer;

  ~CgiAnswerServer() { Stop(); }

  // Each route is one path segment under the server's root.
  bool Start(const std::vector<std::string>& routes, std::string& why) {
    namespace fs = std::filesystem;
    if (!fs::exists(Helpers::kBinary) || !fs::exists("/usr/lib/lighttpd/mod_cgi.so")) {
      why = std::string("the HTTP server ") + Helpers::kBinary + " with mod_cgi is not installed (apt package lighttpd)";
      return false;
    }
    folder_ = fs::temp_directory_path() / ("mirvel-cgi-" + std::to_string(::getpid()) + "-" + std::to_string(++count_));
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "root");
    std::string assign;
    for (const std::string& route : routes) {
      const fs::path state = folder_ / route;
      fs::create_directories(state);
      SetAnswer(route, 200, "{}");
      std::ofstream(folder_ / "root" / route)
          << "d='" << state.string() << "'\n"
          << "env > \"$d/env\"\n"
          << "head -c \"${CONTENT_LENGTH:-0}\" > \"$d/body\"\n"
          << "echo x >> \"$d/count\"\n"
          << "printf 'Status: %s\\r\\nContent-Type: application/json\\r\\n\\r\\n' \"$(cat \"$d/status\")\"\n"
          << "cat \"$d/answer\"\n";
      assign += (assign.empty() ? "" : ", ") + std::string("\"/") + route + "\" => \"/bin/sh\"";
    }
    port_ = Helpers::FreePort();
    std::ofstream(folder_ / "lighttpd.conf")
        << "server.document-root = \"" << (folder_ / "root").string() << "\"\n"
        << "server.port = " << port_ << "\nserver.bind = \"127.0.0.1\"\n"
        << "server.modules = (\"mod_cgi\")\n"
        << "server.errorlog = \"" << (folder_ / "error.log").string() << "\"\n"
        << "cgi.assign = ( " << assign << " )\n";
    return Helpers::Launch(folder_, port_, "the HTTP server", pid_, why);
  }

  void Stop() { Helpers::Halt(pid_, folder_); }

  std::string Address() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

  void SetAnswer(const std::string& route, int status, const std::string& body) {
    std::ofstream(folder_ / route / "status") << status;
    std::ofstream(folder_ / route / "answer", std::ios::binary) << body;
  }
  // Requests the route has answered so far.
  int Count(const std::string& route) const {
    std::ifstream in(folder_ / route / "count");
    int n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  }
  std::string Body(const std::string& route) const { return Read(folder_ / route / "body"); }
  // One variable of the last request's CGI environment ("" when absent).
  std::string Env(const std::string& route, const std::string& name) const {
    std::istringstream in(Read(folder_ / route / "env"));
    for (std::string line; std::getline(in, line);)
      if (line.rfind(name + "=", 0) == 0) return line.substr(name.size() + 1);
    return {};
  }

 private:
  static std::string Read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  inline static int count_ = 0;
  std::filesystem::path folder_;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace Mirvel::Screens::Testing
